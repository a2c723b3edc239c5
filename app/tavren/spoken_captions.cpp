// The words said as the pages that show them are presented, written by a thread of their own.
#include "app/tavren/spoken_captions.h"

bool SpokenCaptions::Present(PageView page, std::string& error) {
  if (!screen_.Present(page, error)) return false;
  const int32_t band = BandShownIn(pages_++);
  if (band == saying_) return true;
  if (saying_ != 0) out_.Offer("");
  saying_ = 0;
  if (band != 0 && static_cast<size_t>(band) <= words_.lines.size() &&
      !words_.lines[band - 1].empty()) {
    out_.Offer(words_.lines[band - 1]);
    saying_ = band;
  }
  return true;
}

std::string SpokenCaptions::Finish() {
  const LineOutbox::Tally tally = out_.Close(std::chrono::milliseconds(200));
  if (tally.unwritten == 0) return "";
  return "--captions: " + std::to_string(tally.unwritten) + " of the " +
         std::to_string(tally.offered) +
         " lines were not written, as the standard output took them no faster";
}
