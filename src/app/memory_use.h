#pragma once
// How much memory the process holds, for the console's `dump memory`.
#include <cstdint>

namespace ot {

struct MemoryUse {
    // Resident set size in KiB (VmRSS of /proc/self/status); -1 when unknown.
    std::int64_t residentKiB = -1;
    // Bytes the heap has handed out and not had back: the allocator's own
    // count (under AddressSanitizer its allocator's, so its quarantine of
    // freed blocks is not counted); -1 when unknown.
    std::int64_t heapBytes = -1;
};

MemoryUse memoryUse();

}  // namespace ot
