// The pieces every taker of the presented pages shares.
#include "app/page_sink.h"

bool HeldPage::Add(const PresentedPage& page, std::string& error) {
  if (!pixels_.empty() && !hand_(pixels_, index_, page.lastWaitEnd - start_, error)) return false;
  pixels_ = page.pixels;
  index_ = page.index;
  start_ = page.start;
  return true;
}

bool HeldPage::Finish(uint32_t waitEnd, std::string& error) {
  return !pixels_.empty() && hand_(pixels_, index_, waitEnd - start_, error);
}
