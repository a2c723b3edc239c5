// Writes small Windows bitmap files of every layout the loader reads, from a picture given as
// 0xRRGGBB values, so tests can check each decodes to exactly the colours put in; and reads the
// project's own 24-bit art without the loader under test.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Picture {
  Picture() = default;
  // Spelled out so that Picture{w, h, rgb} keeps meaning an opaque picture.
  Picture(int32_t w, int32_t h, std::vector<uint32_t> colours, std::vector<uint8_t> bytes3 = {})
      : width(w), height(h), rgb(std::move(colours)), alpha(std::move(bytes3)) {}
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rgb;   // row 0 at the top
  std::vector<uint8_t> alpha;  // byte 3 of each pixel for layouts that carry it; empty: 0xFF
  uint32_t At(int32_t x, int32_t y) const { return rgb[static_cast<size_t>(y) * width + x]; }
  uint8_t AlphaAt(int32_t x, int32_t y) const {
    return alpha.empty() ? 0xFF : alpha[static_cast<size_t>(y) * width + x];
  }
};

enum class BmpLayout {
  Rgb24,
  Rgb24TopDown,
  Rgb24Core,  // the 12-byte header of the oldest files
  Rgb32,      // byte 3 from the picture's alpha
  Rgb32TopDown,
  Rgb555,
  BitFields565,
  BitFields565V2,  // the 52-byte header, masks inside it
  BitFields32,
  BitFields32Bgr,  // blue in the high byte
  BitFields32Odd,  // red, green and blue in no order any standard format uses
  BitFields101010,
  BitFields4444V3,  // the 56-byte header with an alpha mask
  BitFields1555V4,  // the 108-byte header with a one-bit alpha mask
  BitFields32V5Alpha,
  Palette1,
  Palette4,
  Palette8,
  Palette8Core,  // three-byte palette entries
  Rle4,
  Rle8,
  Rgb24V5,  // the 124-byte header
  // Run-length data whose top row ends with an end of line before the end mark, as some
  // writers store it: valid, and read as the plain form.
  Rle4EndOfLineLast,
  Rle8EndOfLineLast,
};

// Every layout above, and its name.
const std::vector<BmpLayout>& AllLayouts();
std::string LayoutName(BmpLayout layout);
// Whether a layout keeps the picture's alpha; the others decode with byte 3 = 0xFF.
bool CarriesAlpha(BmpLayout layout);

std::vector<uint8_t> WriteBmp(const Picture& picture, BmpLayout layout);
// A run-length file of the given data as it stands (bottom row first, end mark included), with
// a palette of the given 0xRRGGBB colours.
std::vector<uint8_t> WriteRunLengths(int32_t width, int32_t height, bool fourBits,
                                     const std::vector<uint32_t>& palette,
                                     const std::vector<uint8_t>& data);
void SaveFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A picture of `width` x `height` whose colours repeat the given list.
Picture PatternPicture(int32_t width, int32_t height, const std::vector<uint32_t>& colours);

// One small file of every layout, named; the fuzzer's seeds and the decoder's comparison cases.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedFiles();

// An uncompressed 24-bit bottom-up file with a 40-byte header, as the project's art is stored;
// throws std::runtime_error naming the path for any other file.
Picture ReadBmp24(const std::string& path);
