#pragma once

#include <atomic>

// How wide the byte scans read: one byte at a time, 16 bytes (SSE2 and SSSE3)
// or 32 bytes (AVX2). The choice is made once, at start, as the widest this
// processor has; every scan asks here, so that tests can run each scan at each
// width the processor has and hold them all to the same rule.
enum class VectorWidth { Scalar, Sixteen, ThirtyTwo };

// Whether this processor (and this build) can scan at `width`.
bool ProcessorHas(VectorWidth width);

namespace vectorwidth {
// The width in use; read on every scan, so kept where it costs one load.
extern std::atomic<VectorWidth> chosen;
} // namespace vectorwidth

// The width the scans use now.
inline VectorWidth ChosenVectorWidth() {
    return vectorwidth::chosen.load(std::memory_order_relaxed);
}

// For tests: every scan uses `width` (which the processor must have) while one
// of these lives, then the width before it again.
class ScopedVectorWidth {
  public:
    explicit ScopedVectorWidth(VectorWidth width);
    ~ScopedVectorWidth();
    ScopedVectorWidth(const ScopedVectorWidth&) = delete;
    ScopedVectorWidth& operator=(const ScopedVectorWidth&) = delete;

  private:
    VectorWidth before_;
};
