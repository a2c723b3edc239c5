// The words written as the pages that show them are presented.
#include "app/tavren/spoken_captions.h"

bool SpokenCaptions::Present(PageView page, std::string& error) {
  if (!screen_.Present(page, error)) return false;
  const int32_t band = BandShownIn(pages_++);
  if (band == saying_) return true;
  if (saying_ != 0) Say("");
  saying_ = 0;
  if (band != 0 && static_cast<size_t>(band) <= words_.lines.size() &&
      !words_.lines[band - 1].empty()) {
    Say(words_.lines[band - 1]);
    saying_ = band;
  }
  return true;
}

// A reader that went away (a closed pipe) hears no more; the show goes on.
void SpokenCaptions::Say(const std::string& line) {
  if (out_ == nullptr) return;
  if (std::fputs((line + "\n").c_str(), out_) < 0 || std::fflush(out_) != 0) out_ = nullptr;
}
