// The only code that computes pixels. Each byte's result depends on its own inputs alone, so
// rows are walked in memory order, sixteen bytes (four pixels) at a time with a per-byte
// pattern that the compiler turns into vector operations. Byte 3 takes part with a level of 0,
// or with the whole weight on its own value, so it comes out exactly as it went in.
#include "show/kernels.h"

#include <algorithm>

#include "show/show_constants.h"

// Each kernel is compiled twice, for the wide vectors of processors that have them and for
// every other x86-64, and the loader picks the one the processor runs.
#if defined(__x86_64__) && defined(__GNUC__)
#define KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define KERNEL
#endif

namespace {

constexpr int32_t kBytesPerPixel = 4;
constexpr int32_t kChunk = 16;  // bytes, four pixels

template <class T>
void Repeat(T (&pattern)[kChunk], T colour, T extra) {
  for (int32_t k = 0; k < kChunk; ++k) pattern[k] = k % kBytesPerPixel == 3 ? extra : colour;
}

}  // namespace

KERNEL void DarkenBytes(const ByteArray& bytes, int32_t width, int32_t height, int32_t level) {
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

KERNEL void BlendBytes(const ByteArray& plain, const ByteArray& blend, int32_t width,
                       int32_t height, int32_t weight) {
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
