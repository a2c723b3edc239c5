// Setting a caption's line as the coverage of its letters in one band, through Pango over
// HarfBuzz and fontconfig: shaped, right-to-left runs ordered, other fonts taken for what the
// chosen one lacks. Only tavren-make uses it.
#pragma once

#include <memory>
#include <string>

#include "make/art.h"

namespace make {

class TextSetter : public LineFace {
 public:
  // `font`: a fontconfig name ("DejaVu Sans:bold") or a font file. False with a reason when no
  // such font is installed or the file is no font.
  static std::unique_ptr<TextSetter> Open(const std::string& font, std::string& error);
  ~TextSetter() override = default;
  // The family the font resolved to, for the report.
  virtual std::string FontName() const = 0;
};

}  // namespace make
