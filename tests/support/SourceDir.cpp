/*
 * Finds the source tree's path; an empty PLOM_SOURCE_DIR counts as unset.
 */
#include "support/SourceDir.h"

#include <cstdlib>

namespace PlomTest {

std::filesystem::path SourceDir() {
    const char* source = std::getenv("PLOM_SOURCE_DIR");
    return source != nullptr && *source != '\0' ? std::filesystem::path(source) : std::filesystem::path(PLOM_BUILT_SOURCE_DIR);
}

}  // namespace PlomTest
