// The window's icon, made by the build (make-icon) from the show's background.
#pragma once

#include <cstdint>

#include "icon/icon.h"

// kWindowIconSize x kWindowIconSize pixels of red, green, blue and alpha, rows packed.
extern const uint8_t kWindowIconPixels[kWindowIconSize * kWindowIconSize * 4];
