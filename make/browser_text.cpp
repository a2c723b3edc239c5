#include "make/browser_text.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "make/font_hint.h"
#include "show/show_constants.h"

extern "C" {
// Draws `text` at `px` pixels in the bold `family` on a canvas of its own and writes the box of
// its letters as drawn, and the font's ascent and descent, as LineExtents orders them, into
// `extents`.
void tavren_text_measure(const char* text, const char* family, int32_t px, double* extents);
// Writes the characters of `text` that no font of the browser's draws in the bold `family` into
// `codes`, each once, in order, at most `most`; returns how many there are.
int32_t tavren_text_missing(const char* text, const char* family, uint32_t* codes, int32_t most);
// Draws `text` so, its pen at (x, baseline), into a clear canvas of width x height and writes
// the letters' coverage, a byte a pixel, rows packed, into `coverage`, and the glyphs drawn in
// colours of their own, as SetLine::colour holds them, into `colour` (4 bytes a pixel): 1 where
// there were any, else 0.
int32_t tavren_text_draw(const char* text, const char* family, int32_t px, int32_t x,
                         int32_t baseline, uint8_t* coverage, uint8_t* colour, int32_t width,
                         int32_t height);
}

namespace make {

namespace {
const std::string kFamily(kPageFamily);
}

bool BrowserTextFace::Measure(const std::string& text, int32_t px, LineExtents& extents,
                              std::string& error) {
  // What the browser lacks is asked once a line, not at each size tried.
  auto known = missing_.find(text);
  if (known == missing_.end()) {
    std::vector<uint32_t> codes(show::kCaptionWidth * (1 + kMostMarks));
    const int32_t count = tavren_text_missing(text.c_str(), kFamily.c_str(), codes.data(),
                                              static_cast<int32_t>(codes.size()));
    codes.resize(std::min(codes.size(), static_cast<size_t>(count)));
    known = missing_.emplace(text, std::move(codes)).first;
  }
  text_ = text;
  if (!known->second.empty()) {
    error = MissingCharactersText(known->second);
    return false;
  }
  px_ = px;
  double e[6] = {};
  tavren_text_measure(text.c_str(), kFamily.c_str(), px, e);
  extents = {e[0], e[1], e[2], e[3], e[4], e[5]};
  return true;
}

void BrowserTextFace::Draw(PenPlace pen, SetLine& line) {
  Picture colour(line.ink.width, line.ink.height);
  if (tavren_text_draw(text_.c_str(), kFamily.c_str(), px_, pen.x, pen.baseline,
                       line.ink.values.data(), colour.pixels.data(), line.ink.width,
                       line.ink.height) != 0)
    line.colour = std::move(colour);
}

}  // namespace make
