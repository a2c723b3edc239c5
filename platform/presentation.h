// How the host puts the 640 x 480 page on a real screen. None of it reaches the show: the show
// always sees its one display mode and does the same whatever is chosen here.
#pragma once

#include <optional>
#include <string_view>

// How the page is scaled to a screen that is larger than it.
enum class Scale {
  Sharp,    // nearest up to a whole multiple at or above the screen, then linear down to it
  Integer,  // the largest whole multiple that fits, black around it
  Nearest,  // nearest pixels straight to the largest 4:3 area that fits
};

std::string_view ScaleName(Scale scale);
std::optional<Scale> ScaleNamed(std::string_view name);

struct Presentation {
  Scale scale = Scale::Sharp;
  // 0: full screen; N: an ordinary window of N times the page's size.
  int window = 0;
  // The monitor to take, counted from 0 in the system's order.
  int display = 0;
};
