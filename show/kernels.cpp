// The only code that computes pixels. Each byte's result depends on its own inputs alone, so
// rows are walked in memory order, sixteen bytes (four pixels) at a time with a per-byte
// pattern that the compiler turns into vector operations. Byte 3 takes part with a level of 0,
// or with the whole weight on its own value, so it comes out exactly as it went in.
#include "show/kernels.h"

#include <algorithm>
#include <array>

#include "show/show_constants.h"

namespace {

constexpr int32_t kBytesPerPixel = 4;
constexpr int32_t kChunk = 16;  // bytes, four pixels

template <class T>
void Repeat(T (&pattern)[kChunk], T colour, T extra) {
  for (int32_t k = 0; k < kChunk; ++k) pattern[k] = k % kBytesPerPixel == 3 ? extra : colour;
}



// Each body is written once and inlined into one function per set of instructions, where the
// vectoriser compiles it for that set's vectors.
[[gnu::always_inline]] inline void Darken(const ByteArray& bytes, int32_t width, int32_t height,
                                          int32_t level) {
  uint8_t levels[kChunk];
  Repeat<uint8_t>(levels, static_cast<uint8_t>(level), 0);
  const int32_t rowBytes = width * kBytesPerPixel;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bytes.Row(y);
    int32_t i = 0;
    // b - min(b, level) is b - level clamped at 0, a form the vectoriser maps to two plain
    // byte operations.
    for (; i + kChunk <= rowBytes; i += kChunk)
      for (int32_t k = 0; k < kChunk; ++k)
        row[i + k] = static_cast<uint8_t>(row[i + k] - std::min(row[i + k], levels[k]));
    for (; i < rowBytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] - std::min(row[i], levels[i % kChunk]));
  }
}

[[gnu::always_inline]] inline void Blend(const ByteArray& plain, const ByteArray& blend,
                                         int32_t width, int32_t height, int32_t weight) {
  uint16_t blendWeights[kChunk], plainWeights[kChunk];
  Repeat<uint16_t>(blendWeights, static_cast<uint16_t>(weight), show::kBlendSteps);
  Repeat<uint16_t>(plainWeights, static_cast<uint16_t>(show::kBlendSteps - weight), 0);
  const int32_t rowBytes = width * kBytesPerPixel;
  auto mix = [&](const uint8_t* p, uint8_t* b, int32_t k) {
    const uint32_t mixed = p[0] * plainWeights[k] + b[0] * blendWeights[k];
    b[0] = static_cast<uint8_t>(mixed / show::kBlendSteps);
  };
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = plain.Row(y);
    uint8_t* b = blend.Row(y);
    int32_t i = 0;
    for (; i + kChunk <= rowBytes; i += kChunk)
      for (int32_t k = 0; k < kChunk; ++k) mix(p + i + k, b + i + k, k);
    for (; i < rowBytes; ++i) mix(p + i, b + i, i % kChunk);
  }
}

void DarkenBaseline(const ByteArray& bytes, int32_t width, int32_t height, int32_t level) {
  Darken(bytes, width, height, level);
}

void BlendBaseline(const ByteArray& plain, const ByteArray& blend, int32_t width,
                   int32_t height, int32_t weight) {
  Blend(plain, blend, width, height, weight);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void DarkenAvx2(const ByteArray& bytes, int32_t width, int32_t height,
                                        int32_t level) {
  Darken(bytes, width, height, level);
}

[[gnu::target("avx2")]] void BlendAvx2(const ByteArray& plain, const ByteArray& blend,
                                       int32_t width, int32_t height, int32_t weight) {
  Blend(plain, blend, width, height, weight);
}

bool RunsAvx2() {
  // The processor's features are read by a constructor of the run-time library; reading them
  // here as well keeps the answer right even for a caller from another constructor.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

std::span<const KernelPath> KernelPaths() {
  static const auto paths = std::to_array<KernelPath>({
      {"baseline", true, DarkenBaseline, BlendBaseline},
#if defined(__x86_64__)
      {"avx2", RunsAvx2(), DarkenAvx2, BlendAvx2},
#endif
  });
  return paths;
}

const KernelPath& KernelPathInUse() {
  static const KernelPath& chosen = []() -> const KernelPath& {
    const std::span<const KernelPath> paths = KernelPaths();
    return *std::find_if(paths.rbegin(), paths.rend(), [](const KernelPath& p) { return p.runs; });
  }();
  return chosen;
}

void DarkenBytes(const ByteArray& bytes, int32_t width, int32_t height, int32_t level) {
  KernelPathInUse().darken(bytes, width, height, level);
}

void BlendBytes(const ByteArray& plain, const ByteArray& blend, int32_t width, int32_t height,
                int32_t weight) {
  KernelPathInUse().blend(plain, blend, width, height, weight);
}
