#include "base/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

void ReserveWithLargePages(std::string& text, std::size_t size) {
    text.reserve(size);
    // Only whole large pages inside the buffer can be given; what lies at
    // either end keeps small pages.
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data() + text.size());
    const auto end = reinterpret_cast<std::uintptr_t>(text.data() + text.capacity());
    const std::uintptr_t from = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t to = end & ~(kLargePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
