// Reading the picture a show is made from: PNG, JPEG, WebP and GIF (its first frame) through
// Debian's libraries, Windows bitmaps through the show's own decoder. Only tavren-make uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "make/art.h"

namespace make {

// The largest file read (the largest picture is the core's kLargestSide and kLargestPicture).
constexpr int64_t kLargestFile = int64_t{512} << 20;

struct PictureRead {
  Picture picture;     // upright, opaque, in sRGB
  std::string format;  // "JPEG"
  int32_t width = 0;   // as stored, before turning upright and any scaling on decoding
  int32_t height = 0;
  bool converted = false;  // an embedded colour profile was converted to sRGB
};

// Reads `path`, its transparency laid on `bars`. A JPEG much larger than `atLeastWidth` x
// `atLeastHeight` is decoded at a half, a quarter or an eighth of its size, never below twice
// those. False with a one-line reason naming the file.
bool ReadPicture(const std::string& path, Rgb bars, int32_t atLeastWidth, int32_t atLeastHeight,
                 PictureRead& read, std::string& error);

// The format a file's first 12 bytes show it to be ("PNG", "JPEG", "WebP", "GIF", "BMP"), or
// an empty name for none that is read.
std::string_view PictureFormatOf(const std::vector<uint8_t>& head);

// An opaque picture as the bytes of an 8-bit RGB PNG file; empty should libpng fail.
std::vector<uint8_t> EncodePng(const Picture& picture);

}  // namespace make
