/*
 * Samples the process's memory from two independent sources, the kernel's status file and the
 * allocator's own counters. A source that cannot be read leaves its field at the -1 it started
 * with.
 */
#include "app/memory_use.h"

#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVERTAKE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OVERTAKE_ASAN 1
#endif
#if defined(OVERTAKE_ASAN)
// AddressSanitizer's count of the bytes its allocator has handed out.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ot {

MemoryUse memoryUse() {
    MemoryUse use;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) != 0) continue;
        std::istringstream fields(line.substr(6));
        // A failed read stores 0 in kib, so the field is assigned only when extraction succeeds.
        std::int64_t kib = -1;
        if (fields >> kib) use.residentKiB = kib;
        break;
    }
#if defined(OVERTAKE_ASAN)
    use.heapBytes = static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    // glibc counts blocks it maps directly in hblkhd, apart from uordblks, so both are added.
    use.heapBytes = static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
    return use;
}

}  // namespace ot
