// The page's pixels into planar 4:2:0 for the page's video encoder.
#include "web/wasm/i420.h"

#include <cstddef>

namespace {

// BT.709's weights, Kr = 0.2126 and Kb = 0.0722, scaled to limited range (luma 16..235 over
// 219 steps, chroma 16..240 over 224) and to 16 fraction bits.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr double kLuma = 219.0 / 255, kChroma = 224.0 / 255 / 2;
constexpr int32_t Fixed(double v) {
  return static_cast<int32_t>(v * 65536 + (v < 0 ? -0.5 : 0.5));
}
constexpr int32_t kYr = Fixed(kLuma * kKr), kYg = Fixed(kLuma * kKg), kYb = Fixed(kLuma * kKb);
constexpr int32_t kUr = Fixed(-kChroma * kKr / (1 - kKb)), kUg = Fixed(-kChroma * kKg / (1 - kKb)),
                  kUb = Fixed(kChroma);
constexpr int32_t kVr = Fixed(kChroma), kVg = Fixed(-kChroma * kKg / (1 - kKr)),
                  kVb = Fixed(-kChroma * kKb / (1 - kKr));
constexpr int32_t kHalf = 1 << 15;

uint8_t Clamped(int32_t fixed) {
  const int32_t v = fixed >> 16;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

void PageToI420(const uint8_t* packed, int32_t width, int32_t height, std::vector<uint8_t>& out) {
  const size_t lumaSize = static_cast<size_t>(width) * height;
  out.resize(lumaSize + lumaSize / 2);
  uint8_t* y = out.data();
  for (size_t i = 0; i < lumaSize; ++i) {
    const uint8_t* p = packed + i * 4;
    y[i] = Clamped((16 << 16) + kHalf + kYr * p[2] + kYg * p[1] + kYb * p[0]);
  }
  uint8_t* u = y + lumaSize;
  uint8_t* v = u + lumaSize / 4;
  const size_t row = static_cast<size_t>(width) * 4;
  for (int32_t cy = 0; cy < height / 2; ++cy) {
    const uint8_t* a = packed + static_cast<size_t>(cy) * 2 * row;
    for (int32_t cx = 0; cx < width / 2; ++cx, a += 8, ++u, ++v) {
      const uint8_t* b = a + row;
      // The sums of four pixels: the weights take a quarter of them.
      const int32_t r = a[2] + a[6] + b[2] + b[6];
      const int32_t g = a[1] + a[5] + b[1] + b[5];
      const int32_t bl = a[0] + a[4] + b[0] + b[4];
      *u = Clamped((128 << 16) + kHalf + ((kUr * r + kUg * g + kUb * bl) >> 2));
      *v = Clamped((128 << 16) + kHalf + ((kVr * r + kVg * g + kVb * bl) >> 2));
    }
  }
}
