#pragma once
// Heap bytes in use and their high-water mark, counted by the bench executable's global
// operator new and delete.

#include <cstddef>

namespace qv::bench {

std::size_t heapInUse();
// Restarts the high-water mark at the bytes in use now.
void resetHeapPeak();
std::size_t heapPeak();

} // namespace qv::bench
