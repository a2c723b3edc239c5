// The pieces every taker of the presented pages shares.
#include "app/presented_pages.h"

#include "platform/backends/memory.h"
#include "show/show_constants.h"

namespace {

// How long show frame `index` is on screen when its wait runs to its end: from its start to the
// first reading past its period, as every frame of its phase.
uint32_t FrameLength(int64_t index, uint32_t msPerReading) {
  const bool caption =
      index >= 0 && index < show::kShowFrames &&
      show::FrameAt(static_cast<int32_t>(index)).phase == show::Frame::Phase::Caption;
  const auto period = static_cast<uint32_t>(caption ? show::kCaptionPeriodMs : show::kFadePeriodMs);
  return (period / msPerReading + 1) * msPerReading;
}

}  // namespace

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

// A frame's start is the newest reading when it is presented, and the one before it ended the
// wait of the frame before.
void TakePresentedPages(MemoryBackend& backend, std::function<void(const PresentedPage&)> take) {
  backend.onPresent = [&backend, take = std::move(take)](const std::vector<uint8_t>& pixels) {
    take({pixels, static_cast<int64_t>(backend.presentTicks.size()) - 1, backend.lastReadings[0],
          backend.lastReadings[1]});
  };
}

// After the show the newest reading ends the last frame's wait. A run that ended at its present
// (a stop signal, Escape seen before the wait) read the clock no more: the frame lasts as its
// wait would have made it, not no time at all, which some containers (MP4's edit list) take as
// a frame not to be shown.
uint32_t LastWaitEnd(const MemoryBackend& backend, uint32_t msPerReading) {
  const auto pages = static_cast<int64_t>(backend.presentTicks.size());
  uint32_t waitEnd = backend.lastReadings[0];
  if (pages > 0 && backend.Clock() == backend.presentTicks.back())
    waitEnd += FrameLength(pages - 1, msPerReading);
  return waitEnd;
}
