// Writes small Windows bitmap files of every layout the loader reads, from a picture given as
// 0xRRGGBB values, so tests can check each decodes to exactly the colours put in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rgb;  // row 0 at the top
  uint32_t At(int32_t x, int32_t y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

enum class BmpLayout {
  Rgb24,
  Rgb24TopDown,
  Rgb24Core,  // the 12-byte header of the oldest files
  Rgb32,
  Rgb555,
  BitFields565,
  BitFields32,
  Palette1,
  Palette4,
  Palette8,
  Rle4,
  Rle8,
  Rgb24V5,  // the 124-byte header
};

std::vector<uint8_t> WriteBmp(const Picture& picture, BmpLayout layout);
void SaveFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A picture of `width` x `height` whose colours repeat the given list.
Picture PatternPicture(int32_t width, int32_t height, const std::vector<uint32_t>& colours);
