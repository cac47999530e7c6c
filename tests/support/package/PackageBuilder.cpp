/*
 * Collects files under src in a temporary folder and has plompack's builder pack that tree. The
 * editing methods change only the source tree and return the builder for chaining, while Build
 * reads the tree as it stands, so one builder can make several packages in turn.
 */
#include "support/package/PackageBuilder.h"

#include <filesystem>

#include "PackBuilder.h"

namespace PlomTest {

PackageBuilder::PackageBuilder() {
    Layout(R"({"resolutionSupport": ["hd", "sd"], "languageSupport": ["zh_CN", "en"],
               "layout": [{"path": "res/ui", "category": "ui"}], "ignore": ["\\.meta$"]})");
}

PackageBuilder& PackageBuilder::Add(const std::string& relative, const std::string& bytes) {
    dir.Write("src/" + relative, bytes);
    return *this;
}

PackageBuilder& PackageBuilder::AddTree(const std::string& folder) {
    // Files from the disk replace those of the same name added earlier, including the default
    // file_layout.json.
    std::filesystem::copy(folder, dir / "src",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return *this;
}

PackageBuilder& PackageBuilder::Remove(const std::string& relative) {
    // Removing a path that does not exist is not an error.
    std::filesystem::remove_all(dir / ("src/" + relative));
    return *this;
}

PackageBuilder& PackageBuilder::Layout(const std::string& fileLayoutJson) {
    return Add("file_layout.json", fileLayoutJson);
}

PackageBuilder& PackageBuilder::Config(const std::string& configJson) {
    return Add("config.json", configJson);
}

std::string PackageBuilder::Build(bool zip) {
    // Each build gets its own name, package0 and then package1, so a new build does not write over
    // an earlier one that may still be mounted.
    std::string name = "package" + std::to_string(builds++);
    PlomPack::BuildOptions options;
    options.source = dir / "src";
    options.out = dir / name;
    options.zip = zip ? dir / (name + ".zip") : "";
    options.encrypt = encrypt;
    tableMd5 = PlomPack::BuildPackage(options).tableMd5;
    return zip ? options.zip : options.out;
}

std::string PackageBuilder::BuildFolder() {
    return Build(false);
}

std::string PackageBuilder::BuildZip() {
    return Build(true);
}

}  // namespace PlomTest
