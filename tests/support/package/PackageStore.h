#pragma once

#include "support/TempDir.h"

#include <map>
#include <string>

namespace PlomTest {

enum class PackageStore { Folder, Zip, ZipWithTopFolder };

// Writes the files as they are (names relative to the package root, e.g. "assets/a.txt") as a
// package of the given store below dir and returns the path to hand to NativeLibrary::SetPackage;
// PackageBuilder packs a source tree instead.
std::string BuildPackage(const TempDir& dir, PackageStore store,
                         const std::map<std::string, std::string>& files);

const char* PackageStoreName(PackageStore store);

}  // namespace PlomTest
