// Reading Windows bitmap files into surface memory: every layout is decoded here to the 32-bit
// format and fitted to the surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ddraw_types.h"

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

// The same for a file on disk.
bool LoadBitmapFile(const std::string& path, int32_t width, int32_t height, uint8_t* pixels,
                    int32_t stride, BitmapError& error);
