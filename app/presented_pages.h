// The pages the show presents on the memory backend, as the recorder's sinks and the page's
// encoder take them: each with its index and the readings that time it, and held until its
// duration is known.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MemoryBackend;

struct PresentedPage {
  const std::vector<uint8_t>& pixels;  // kDisplayWidth x kDisplayHeight x 4 bytes, packed
  int64_t index;                       // from 0
  // The clock reading that began this page's frame, and the one that ended the wait of the
  // frame before: together they give the frame before its duration.
  uint32_t start;
  uint32_t lastWaitEnd;
};

// A frame lasts from its start to the last reading of its wait, and that reading is known only
// when the next frame is presented: each frame reads the clock for its start and then draws and
// presents without reading it again, and its wait reads it until the period has passed, the
// next frame's start being the very next reading. So a page is held here until the next one,
// or the end, gives its duration, and is then handed on: two pages are in memory at a time,
// this one and the backend's newest, never the whole show.
class HeldPage {
 public:
  // Takes a page with its duration; false with the reason when it could not.
  using Hand = std::function<bool(const std::vector<uint8_t>& pixels, int64_t index,
                                  uint32_t durationMs, std::string& error)>;
  explicit HeldPage(Hand hand) : hand_(std::move(hand)) {}
  // Hands on the page held before, whose wait `page` ended, and holds `page` in its place.
  bool Add(const PresentedPage& page, std::string& error);
  // Hands on the page held, whose wait `waitEnd` ended. False when no page was held, or with
  // the reason when the hand failed.
  bool Finish(uint32_t waitEnd, std::string& error);

 private:
  Hand hand_;
  std::vector<uint8_t> pixels_;  // empty until the first page
  int64_t index_ = 0;
  uint32_t start_ = 0;
};

// Hands `take` each page `backend` presents from now on, with its index and the readings that
// time it.
void TakePresentedPages(MemoryBackend& backend, std::function<void(const PresentedPage&)> take);
// After the show, the reading that ended the last page's wait, for the sinks' Finish; the
// backend takes a reading each `msPerReading` milliseconds.
uint32_t LastWaitEnd(const MemoryBackend& backend, uint32_t msPerReading);
