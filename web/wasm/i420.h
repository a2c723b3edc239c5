// A page of the show as the page's video encoder takes it: planar 4:2:0 in limited-range
// BT.709, the colour tags the desktop's video carries. Made here, in the WebAssembly, because
// the same loop in the page's JavaScript took longer than the encoder itself.
#pragma once

#include <cstdint>
#include <vector>

// `packed`: `width` x `height` pixels of 4 bytes, blue first, rows packed; both even. `out`
// becomes the luma plane, then blue-difference, then red-difference, each chroma sample from
// the mean of its four pixels.
void PageToI420(const uint8_t* packed, int32_t width, int32_t height, std::vector<uint8_t>& out);
