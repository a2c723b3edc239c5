// The backend of no device: what a window would be is only kept, and the clock is the host's.
#include "platform/backends/null.h"

#include <chrono>
#include <thread>

bool NullBackend::Start(const WindowSpec& window, std::string& /*error*/) {
  title = window.title;
  width = window.width;
  height = window.height;
  return true;
}

bool NullBackend::EnterFullScreen(std::string& /*error*/) {
  fullScreen = true;
  return true;
}

bool NullBackend::Present(PageView /*page*/, std::string& /*error*/) {
  return true;
}

uint32_t NullBackend::Ticks() {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  auto read = [] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  // A caller reading again within the same millisecond waits: it sleeps to the next one.
  auto rest = [](uint64_t ms) {
    std::this_thread::sleep_until(steady_clock::time_point(milliseconds(ms + 1)));
  };
  return static_cast<uint32_t>(clock_.Reading(read, rest));
}
