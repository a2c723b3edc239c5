// Reading Windows bitmap files into surface memory: every layout is decoded here to the 32-bit
// format and fitted to the surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ddraw_types.h"
#include "platform/input_file.h"

struct BitmapError {
  HRESULT status = DD_OK;
  std::string reason;
};

// The show joins its directory and a file's name with a backslash; that one, the last, is read
// as '/', and the directory keeps every character of its own, backslashes too.
std::string NativePath(const std::string& path);

// Decodes a whole bitmap file held in memory into `width` x `height` pixels of 4 bytes (blue,
// green, red, alpha), rows `stride` bytes apart; a picture of another size is scaled to fit.
bool DecodeBitmap(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* pixels,
                  int32_t stride, BitmapError& error);

// The size of the picture a bitmap file held in memory states, its header checked as decoding
// checks it; no pixel is read.
bool BitmapSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height,
                BitmapError& error);

// The same for a file on disk, of which only the headers, the palette and the pixel data the
// header states are read; a file that is not a regular one, or larger than a picture can need,
// is refused before any of it is read.
bool LoadBitmapFile(const std::string& path, int32_t width, int32_t height, uint8_t* pixels,
                    int32_t stride, BitmapError& error);
// The same at the picture's own size, `width` x `height`, into `pixels` (rows packed), for tools
// that look at a file as it is; from a path, or from a file already open.
bool LoadBitmapFile(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
                    int32_t& height, BitmapError& error);
bool LoadBitmapFile(InputFile& file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                    BitmapError& error);
// The 54-byte headers of an uncompressed, bottom-up bitmap file of `width` x `height` at `bits`
// (24 or 32) a pixel, its rows padded to 4 bytes, with `mark` in the file header's two reserved
// words (which readers skip); the rows follow them, bottom first. The one writer of the format.
std::vector<uint8_t> BitmapHeaders(int32_t width, int32_t height, uint16_t bits, uint32_t mark = 0);
// The bytes a row takes in such a file.
uint32_t BitmapRowBytes(int32_t width, uint16_t bits);

// The size a bitmap file's header states, checked as loading checks it; no pixel is read.
bool BitmapFileSize(const std::string& path, int32_t& width, int32_t& height, BitmapError& error);
