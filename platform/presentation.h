// How the host puts the show's page on a real screen. None of it reaches the show: the show
// always sees its one display mode and does the same whatever is chosen here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// How the page is scaled to a screen that is larger than it.
enum class Scale {
  Sharp,    // nearest up to a whole multiple at or above the picture, then linear down to it
  Integer,  // the largest whole multiple that fits, black around it
  Nearest,  // nearest pixels straight to the largest 4:3 area that fits
};

// The scalings by name, in one table that the command line, its help and the page read.
std::span<const std::string_view> ScaleNames();  // in the order of Scale
std::string_view ScaleName(Scale scale);
std::optional<Scale> ScaleNamed(std::string_view name);
std::string ScaleChoices();   // "sharp, integer or nearest"
std::string ScaleSynopsis();  // "sharp|integer|nearest", as a usage line names them

struct Presentation {
  Scale scale = Scale::Sharp;
  // 0: full screen; N: an ordinary window of N times the page's size.
  int window = 0;
  // The monitor to take, counted from 0 in the system's order.
  int display = 0;
  friend bool operator==(const Presentation&, const Presentation&) = default;
};

// Where the page lies on a screen, and how it gets there.
struct Placement {
  // The picture's rectangle in screen pixels. Everything else on the screen is black. With
  // Scale::Integer on a screen smaller than the page the rectangle reaches past the screen's
  // edges (x or y negative) and only its middle shows.
  int32_t x, y, width, height;
  // The page is first enlarged by nearest pixels to `multiple` times its size, then drawn into
  // the rectangle: exactly when that is the rectangle's size, with a linear filter otherwise
  // (Scale::Sharp), by nearest pixels (Scale::Nearest, where it is always 1: the page itself).
  int32_t multiple;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The page's place on a screen of `screenWidth` x `screenHeight` pixels:
// - Sharp and Nearest: the largest 4:3 area that fits, taking the screen's whole height or
//   whole width, the other side rounded down (1366 x 768: 1024 x 768). Sharp's multiple is
//   the smallest whole one whose page covers that area, 1 at the least.
// - Integer: the page times the largest whole multiple that fits, 1 at the least.
// The rectangle is centred with its offsets rounded down: an odd pixel left over goes to the
// right or bottom bar.
Placement PlacePage(int32_t screenWidth, int32_t screenHeight, Scale scale);

// Whether the enlarged page reaches its rectangle through the linear filter: Scale::Sharp at a
// size that is not its whole multiple. Every other picture is drawn by nearest pixels.
bool Filtered(const Placement& place, Scale scale);
