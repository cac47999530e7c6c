/*
 * Writes a map of names and bytes as plain files or, through libzip, as an archive. Zip failures
 * are thrown as std::runtime_error after the archive handle is discarded.
 */
#include "support/package/PackageStore.h"

#include <zip.h>

#include <stdexcept>

namespace PlomTest {

std::string BuildPackage(const TempDir& dir, PackageStore store,
                         const std::map<std::string, std::string>& files) {
    if (store == PackageStore::Folder) {
        for (const auto& [name, bytes] : files) {
            dir.Write("package/" + name, bytes);
        }
        return dir / "package";
    }
    std::string path = dir / "package.zip";
    // With the top folder, "assets/a.txt" is stored as "game/assets/a.txt".
    std::string prefix = store == PackageStore::ZipWithTopFolder ? "game/" : "";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("BuildPackage: cannot create " + path);
    }
    for (const auto& [name, bytes] : files) {
        // The source only refers to the caller's bytes, which libzip reads in zip_close, so files
        // must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr ||
            zip_file_add(archive, (prefix + name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds, so it is freed here; a
            // null source is accepted.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("BuildPackage: cannot add " + name);
        }
    }
    // A failed zip_close leaves the archive open, hence the discard.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("BuildPackage: cannot write " + path);
    }
    return path;
}

const char* PackageStoreName(PackageStore store) {
    switch (store) {
        case PackageStore::Folder:
            return "Folder";
        case PackageStore::Zip:
            return "Zip";
        case PackageStore::ZipWithTopFolder:
            return "ZipWithTopFolder";
    }
    return "Unknown";
}

}  // namespace PlomTest
