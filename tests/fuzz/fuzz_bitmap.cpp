// Fuzz target: any bytes at all, read as a bitmap file into a small surface. Refusing is fine;
// crashing, hanging, reading or writing out of bounds is not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bitmap_file.h"

namespace {
constexpr int32_t kWidth = 64, kHeight = 48, kStride = kWidth * 4 + 16;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> pixels(static_cast<size_t>(kStride) * kHeight);
  BitmapError error;
  DecodeBitmap(data, size, kWidth, kHeight, pixels.data(), kStride, error);
  return 0;
}
