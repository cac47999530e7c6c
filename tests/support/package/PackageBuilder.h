#pragma once

#include <string>

#include "support/TempDir.h"

namespace PlomTest {

// Writes a small source tree and packs it with plompack's builder, for tests that need a real
// package (folder or zip) to mount through Engine::NativeLibrary::SetPackage.
class PackageBuilder {
public:
    // Default rules: "res/ui" is category "ui", resolution folders hd/sd, language folders zh_CN/en,
    // ".meta" files ignored.
    PackageBuilder();

    // A file of the source tree; ".lua" files become encoded scripts under x64/ and x86/.
    PackageBuilder& Add(const std::string& relative, const std::string& bytes);
    // Every file below a folder of the disk, as a source tree of its own.
    PackageBuilder& AddTree(const std::string& folder);
    // A file or folder of the source tree given before.
    PackageBuilder& Remove(const std::string& relative);
    PackageBuilder& Layout(const std::string& fileLayoutJson);
    PackageBuilder& Config(const std::string& configJson);
    // Scripts encoded under the key of the PLOM_AES_KEY setting, as plompack does.
    PackageBuilder& Encrypted(bool value) {
        encrypt = value;
        return *this;
    }

    // The package folder (holding assets/); throws std::runtime_error when the build fails.
    std::string BuildFolder();
    // The same package as a zip archive.
    std::string BuildZip();
    // MD5 of the table, as the fingerprint names it, of the last build.
    const std::string& TableMd5() const { return tableMd5; }
    const TempDir& Dir() const { return dir; }

private:
    std::string Build(bool zip);

    TempDir dir;
    int builds = 0;
    bool encrypt = false;
    std::string tableMd5;
};

}  // namespace PlomTest
