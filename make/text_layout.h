// Setting a caption's line as the coverage of its letters in one band, through Pango over
// HarfBuzz and fontconfig: shaped, right-to-left runs ordered, other fonts taken for what the
// chosen one lacks. Only tavren-make uses it.
#pragma once

#include <memory>
#include <string>

#include "make/art.h"

namespace make {

struct SetLine {
  Coverage ink;       // kCaptionWidth x kCaptionHeight
  int32_t size = 0;   // pixels, after any shrinking to fit
  int32_t width = 0;  // of the line as set, in pixels
  // The horizontal extents, in band pixels, of the first and last characters of the text (in
  // the order written, not as drawn), for reports and tests.
  int32_t firstLeft = 0, firstRight = 0, lastLeft = 0, lastRight = 0;
};

class TextSetter {
 public:
  // `font`: a fontconfig name ("DejaVu Sans:bold") or a font file. False with a reason when no
  // such font is installed or the file is no font.
  static std::unique_ptr<TextSetter> Open(const std::string& font, std::string& error);
  virtual ~TextSetter() = default;
  // The family the font resolved to, for the report.
  virtual std::string FontName() const = 0;
  // Sets `text` at `size` pixels, smaller down to `smallest` if it is too wide for the band;
  // false with a reason when it does not fit even so or a character has no glyph in any font.
  virtual bool Set(const std::string& text, int32_t size, int32_t smallest, SetLine& line,
                   std::string& error) = 0;
};

}  // namespace make
