// The recorder's frame files: each presented page as a Windows bitmap file of the display's
// size, 32 bits a pixel, uncompressed, rows bottom-up, every byte of each pixel as presented.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The name of the frame file of page `index`: frame-000.bmp.
std::string FrameName(int64_t index);

// The whole file of one page of width x height pixels.
std::vector<uint8_t> FrameFileBytes(const std::vector<uint8_t>& page, int32_t width,
                                    int32_t height);
