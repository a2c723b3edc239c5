// The only code that computes pixels. Each byte's result depends on its own inputs alone, so
// rows are walked in memory order, which keeps the loops simple enough to vectorise.
#include "show/kernels.h"

namespace {
constexpr int32_t kBytesPerPixel = 4;
constexpr int32_t kColourBytes = 3;
}  // namespace

void DarkenBytes(const ByteArray& bytes, int32_t width, int32_t height, int32_t level) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bytes.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = row + x * kBytesPerPixel;
      for (int32_t c = 0; c < kColourBytes; ++c) {
        const int32_t d = static_cast<int32_t>(pixel[c]) - level;
        pixel[c] = static_cast<uint8_t>(d > 0 ? d : 0);
      }
    }
  }
}

void BlendBytes(const ByteArray& plain, const ByteArray& blend, int32_t width, int32_t height,
                int32_t weight) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = plain.Row(y);
    uint8_t* b = blend.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < kColourBytes; ++c) {
        const int32_t i = x * kBytesPerPixel + c;
        const int32_t mixed = static_cast<int32_t>(p[i]) * (kBlendSteps - weight) +
                              static_cast<int32_t>(b[i]) * weight;
        b[i] = static_cast<uint8_t>(mixed / kBlendSteps);
      }
    }
  }
}
