// Setting a caption's line with the browser's own text: the page's canvas lays the line out
// and draws its letters, in the tool's default font; the core places and sizes it. Only the
// page's program uses it.
#pragma once

#include "make/art.h"

namespace make {

class BrowserTextFace : public LineFace {
 public:
  bool Measure(const std::string& text, int32_t px, LineExtents& extents,
               std::string& error) override;
  void Draw(PenPlace pen, SetLine& line) override;

 private:
  std::string text_;
  int32_t px_ = 0;
};

}  // namespace make
