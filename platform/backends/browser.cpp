// The browser's side of the backend: its calls into the page's script (web/library.js).
#include "platform/backends/browser.h"

#include <cmath>

extern "C" {
// The page's canvas in device pixels, written to `size` as width and height.
void tavren_canvas_size(int32_t* size);
// Puts the page on the source canvas and draws it into the canvas as `place` says.
void tavren_present(const uint8_t* pixels, int32_t stride, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t multiple, int32_t smooth);
// Ends full screen when the page has it, without that counting as Escape.
void tavren_leave_full_screen();
// Whether Escape, a tap or leaving full screen came since the last call; clears the latch.
int32_t tavren_take_escape();
// Starts a new show on a page of width x height pixels: forgets any Escape latched before it.
void tavren_start(int32_t width, int32_t height);
// Gives the browser the thread for `ms` milliseconds: it paints and runs its events.
void tavren_rest(double ms);
// The page's clock in milliseconds: the browser's own, or under a test's clock that never
// waits, the time its rests have asked for.
double tavren_now();
}

bool BrowserBackend::Start(const WindowSpec& /*window*/, std::string& /*error*/) {
  tavren_start(kDisplayWidth, kDisplayHeight);
  return true;
}

bool BrowserBackend::EnterFullScreen(std::string& /*error*/) {
  return true;
}

void BrowserBackend::LeaveFullScreen() {
  tavren_leave_full_screen();
}

bool BrowserBackend::Present(PageView page, std::string& /*error*/) {
  int32_t size[2] = {0, 0};
  tavren_canvas_size(size);
  const Placement place = PlacePage(size[0], size[1], presentation_.scale);
  const bool smooth = Filtered(place, presentation_.scale);
  tavren_present(page.pixels, page.stride, place.x, place.y, place.width, place.height,
                 smooth ? place.multiple : 1, smooth ? 1 : 0);
  return true;
}

uint32_t BrowserBackend::Ticks() {
  auto read = [] { return static_cast<uint64_t>(std::floor(tavren_now())); };
  // As on the desktop, a caller waiting rests, here in the browser's event loop, which paints
  // the page and takes the keys meanwhile.
  auto rest = [](uint64_t) { tavren_rest(1); };
  return static_cast<uint32_t>(clock_.Reading(read, rest));
}

bool BrowserBackend::EscapePressed() {
  const bool pressed = tavren_take_escape() != 0;
  escapeSeen_ = escapeSeen_ || pressed;
  return pressed;
}

std::string BrowserBackend::AppDirectory() {
  return kDirectory;
}
