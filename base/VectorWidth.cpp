#include "base/VectorWidth.h"

#include <cstdlib>

namespace {

VectorWidth WidestOfProcessor() {
    if (ProcessorHas(VectorWidth::ThirtyTwo))
        return VectorWidth::ThirtyTwo;
    if (ProcessorHas(VectorWidth::Sixteen))
        return VectorWidth::Sixteen;
    return VectorWidth::Scalar;
}

} // namespace

bool ProcessorHas(VectorWidth width) {
    switch (width) {
    case VectorWidth::Scalar:
        return true;
#if defined(__GNUC__) && defined(__x86_64__)
    case VectorWidth::Sixteen:
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
    case VectorWidth::ThirtyTwo:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
               __builtin_cpu_supports("ssse3");
#else
    case VectorWidth::Sixteen:
    case VectorWidth::ThirtyTwo:
        return false;
#endif
    }
    return false;
}

namespace vectorwidth {
// Until this is set, a scan that runs (from another file's start-up code) reads
// Scalar, which is slow but right.
std::atomic<VectorWidth> chosen{WidestOfProcessor()};
} // namespace vectorwidth

ScopedVectorWidth::ScopedVectorWidth(VectorWidth width) : before_(ChosenVectorWidth()) {
    if (!ProcessorHas(width))
        std::abort();
    vectorwidth::chosen.store(width, std::memory_order_relaxed);
}

ScopedVectorWidth::~ScopedVectorWidth() {
    vectorwidth::chosen.store(before_, std::memory_order_relaxed);
}
