// The headless backend's few behaviours; everything else of the platform is shared code.
#include "platform/backend_memory.h"

#include <cstring>

// Pages are stamped with a simulated clock that starts here and that presenting does not advance;
// polls and named operations are counted, so that Escape and a failure come at a chosen count.
bool MemoryBackend::Start(std::string& /*error*/) {
  clock_ = options_.clockStart;
  return true;
}

bool MemoryBackend::EnterFullScreen(std::string& /*error*/) {
  fullScreen = true;
  return true;
}

void MemoryBackend::Present(PageView page) {
  presentTicks.push_back(clock_);
  if (!onPresent && !options_.keepPages) return;  // nobody looks at the pages
  std::vector<uint8_t> packed(static_cast<size_t>(kPageWidth) * 4 * kPageHeight);
  // Copied row by row because the page's stride may exceed the packed 2560 bytes.
  for (int32_t y = 0; y < kPageHeight; ++y)
    std::memcpy(&packed[static_cast<size_t>(y) * kPageWidth * 4], page.pixels + y * page.stride,
                static_cast<size_t>(kPageWidth) * 4);
  if (onPresent) onPresent(packed, clock_);
  // The move gives the buffer away, so the listener has to run before it.
  if (options_.keepPages) pages.push_back(std::move(packed));
}

bool MemoryBackend::EscapePressed() {
  ++polls;
  return options_.escapeFromPoll > 0 && polls >= options_.escapeFromPoll;
}

std::string MemoryBackend::AppDirectory() {
  return options_.appDirectory ? *options_.appDirectory : Backend::AppDirectory();
}

bool MemoryBackend::FailCall(std::string_view operation) {
  if (options_.failOperation.empty() || operation != options_.failOperation) return false;
  // Equality makes it fail once: with failAtCall 3, matching calls 1 and 2 give false, 3 true, 4
  // false again.
  return ++failCounter_ == options_.failAtCall;
}

void MemoryBackend::Called(std::string_view operation, const std::string& /*details*/,
                           int64_t /*result*/) {
  calls.emplace_back(operation);
}
