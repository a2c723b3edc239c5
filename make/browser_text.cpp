#include "make/browser_text.h"

#include <string>

#include "show/show_constants.h"

extern "C" {
// Draws `text` at `px` pixels in the bold `family` on a canvas of its own and writes the box of
// its letters as drawn, and the font's ascent and descent, as LineExtents orders them, into
// `extents`.
void tavren_text_measure(const char* text, const char* family, int32_t px, double* extents);
// Draws `text` so, its pen at (x, baseline), into a clear canvas of width x height and writes
// the letters' coverage (the canvas's alpha), a byte a pixel, rows packed, into `coverage`.
void tavren_text_draw(const char* text, const char* family, int32_t px, int32_t x, int32_t baseline,
                      uint8_t* coverage, int32_t width, int32_t height);
}

namespace make {

namespace {
const std::string kFamily(kDefaultFamily);
}

bool BrowserTextFace::Measure(const std::string& text, int32_t px, LineExtents& extents,
                              std::string&) {
  text_ = text;
  px_ = px;
  double e[6] = {};
  tavren_text_measure(text.c_str(), kFamily.c_str(), px, e);
  extents = {e[0], e[1], e[2], e[3], e[4], e[5]};
  return true;
}

void BrowserTextFace::Draw(PenPlace pen, SetLine& line) {
  tavren_text_draw(text_.c_str(), kFamily.c_str(), px_, pen.x, pen.baseline, line.ink.values.data(),
                   line.ink.width, line.ink.height);
}

}  // namespace make
