// The headless backend's few behaviours; everything else of the platform is shared code.
#include "platform/backends/memory.h"

#include <cstring>

bool MemoryBackend::Start(const WindowSpec& window, std::string& /*error*/) {
  clock_ = options_.clockStart;
  windowTitle = window.title;
  windowWidth = window.width;
  windowHeight = window.height;
  return true;
}

bool MemoryBackend::EnterFullScreen(std::string& /*error*/) {
  fullScreen = true;
  return true;
}

bool MemoryBackend::Present(PageView page, std::string& error) {
  if (options_.presentFailsAt > 0 &&
      static_cast<int64_t>(presentTicks.size()) + 1 >= options_.presentFailsAt) {
    error = "the memory display was closed";
    return false;
  }
  if (presentTicks.empty()) firstPageStart = lastReadings[0];
  presentTicks.push_back(clock_);
  if (!onPresent && !options_.keepPages) return true;  // nobody looks at the pages
  constexpr size_t kRowBytes = static_cast<size_t>(kDisplayWidth) * 4;
  std::vector<uint8_t> packed(kRowBytes * kDisplayHeight);
  for (int32_t y = 0; y < kDisplayHeight; ++y)
    std::memcpy(&packed[y * kRowBytes], page.pixels + y * page.stride, kRowBytes);
  if (onPresent) onPresent(packed);
  if (options_.keepPages) pages.push_back(std::move(packed));
  return true;
}

// Each reading moves the clock on by its step, so a wait ends after period / step readings.
uint32_t MemoryBackend::Ticks() {
  if (++readings == options_.escapeTapAtReading) tapped_ = true;
  const uint32_t now = clock_;
  lastReadings[1] = lastReadings[0];
  lastReadings[0] = now;
  clock_ += options_.msPerReading;
  return now;
}

bool MemoryBackend::EscapePressed() {
  ++polls;
  const bool tapped = tapped_;
  tapped_ = false;
  return tapped || (options_.escapeFromPoll > 0 && polls >= options_.escapeFromPoll);
}

std::string MemoryBackend::AppDirectory() {
  return options_.appDirectory ? *options_.appDirectory : ExecutableDirectory();
}
