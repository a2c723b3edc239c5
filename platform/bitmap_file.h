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
// The size a bitmap file's header states, checked as loading checks it; no pixel is read.
bool BitmapFileSize(const std::string& path, int32_t& width, int32_t& height, BitmapError& error);
