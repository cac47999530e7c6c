#pragma once

#include <filesystem>

namespace PlomTest {

// The source tree, where golden pictures and fixture files live: PLOM_SOURCE_DIR when set (ctest
// sets it), else the tree the test program was built from, so a program started by hand finds it.
std::filesystem::path SourceDir();

}  // namespace PlomTest
