#pragma once

#include <cstddef>

namespace PlomTest {

// operator new calls so far in this test program; linking plom_test_alloc replaces the global
// operator new and delete to count them.
std::size_t Allocations();

}  // namespace PlomTest
