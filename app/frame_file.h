// Writes one presented page as a Windows bitmap file: 640 x 480, 32 bits a pixel, uncompressed,
// rows bottom-up, every byte of each pixel as it was presented.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False with a reason when the file cannot be written.
bool WriteFrameFile(const std::string& path, const std::vector<uint8_t>& page, int32_t width,
                    int32_t height, std::string& error);
