// Which characters are marks, the accents and signs that a text engine stacks on the letter
// before them: the captions' limits count them apart from the letters.
#pragma once

#include <cstdint>

namespace make {

// Whether the code point `code` is a mark (Unicode's general category M).
bool IsMark(uint32_t code);

}  // namespace make
