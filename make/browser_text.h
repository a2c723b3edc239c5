// Setting a caption's line with the browser's own text: the page's canvas lays the line out
// and draws its letters, in the tool's default font; the core places and sizes it. Only the
// page's program uses it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "make/art.h"

namespace make {

// The family the page's maker loads its font under (DejaVu Sans Bold, shipped with the page), a
// name of its own so that no font of the viewer's stands in for it.
inline constexpr const char* kPageFamily = "Tavren DejaVu Sans";

class BrowserTextFace : public LineFace {
 public:
  bool Measure(const std::string& text, int32_t px, LineExtents& extents,
               std::string& error) override;
  void Draw(PenPlace pen, SetLine& line) override;

 private:
  std::string text_;
  int32_t px_ = 0;
  // Each line's characters that no font of the browser's has, as asked once.
  std::map<std::string, std::vector<uint32_t>> missing_;
};

}  // namespace make
