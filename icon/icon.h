// The program's icon, drawn from the show's own background: the square at its middle, the whole
// height of the picture, made small by averaging. The build makes it at every size a desktop
// looks for, as the PNG files the package installs and as the pixels the window shows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The sizes of the icon theme's folders (16x16 to 256x256), and the one the window is given:
// a window manager scales it for its title bar and switcher, and larger would only weigh more.
inline constexpr std::array<int32_t, 6> kIconSizes{16, 32, 48, 64, 128, 256};
inline constexpr int32_t kWindowIconSize = 64;

// `size` x `size` pixels of red, green, blue and alpha (opaque), rows packed, from a picture of
// `width` x `height` pixels of blue, green, red and a fourth byte, as bitmap loading gives them:
// its middle square, each icon pixel the mean of the picture's area it covers, parts of pixels
// weighed by their share. Empty for a picture or size of no pixels.
std::vector<uint8_t> IconPixels(const std::vector<uint8_t>& bgrx, int32_t width, int32_t height,
                                int32_t size);

// A PNG file of such pixels. Its image data is stored, not compressed: the build needs no
// compression library for a few hundred kilobytes that the package's own compression packs.
std::vector<uint8_t> PngFile(const std::vector<uint8_t>& rgba, int32_t size);
