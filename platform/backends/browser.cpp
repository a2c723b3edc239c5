// The browser's side of the backend: its calls into the page's script (browser_library.js).
#include "platform/backends/browser.h"

#include <cmath>

extern "C" {
// The page's canvas in device pixels, written to `size` as width and height.
void tavren_canvas_size(int32_t* size);
// Puts page `index` (from 0) of the show on the source canvas and draws it into the canvas as
// the rest says (BrowserBackend::CanvasPlace).
void tavren_present(const uint8_t* pixels, int32_t stride, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t multiple, int32_t smooth, int32_t index);
// Ends full screen when the page has it, without that counting as Escape.
void tavren_leave_full_screen();
// Whether Escape came since the last call; clears the latch.
int32_t tavren_take_escape();
// Starts a run of the show on a page of width x height pixels, its clock at 0: a new show
// (`fresh`), which forgets any Escape latched before it, or the same one after a step.
void tavren_start(int32_t width, int32_t height, int32_t fresh);
// The page asked for by a step through the show, or -1.
double tavren_step_asked();
// The run's first page is being drawn: the page's clock takes up the show's from `ms`, its
// reading there (the run's pages before it, and that page's own work, ran off screen).
void tavren_seen_from(double ms);
// Gives the browser the thread for `ms` milliseconds: it paints and runs its events.
void tavren_rest(double ms);
// The page's clock in milliseconds since the run's start, which stands still while the show is
// paused: the browser's own, or under a test's clock that never waits, the time its rests have
// asked for.
double tavren_now();
}

namespace {
// More than any frame's period: a wait read past it is over at once.
constexpr uint64_t kPastAnyWaitMs = 1000;
}  // namespace

bool BrowserBackend::Start(const WindowSpec& /*window*/, std::string& /*error*/) {
  tavren_start(kDisplayWidth, kDisplayHeight, fresh_ ? 1 : 0);
  return true;
}

bool BrowserBackend::EnterFullScreen(std::string& /*error*/) {
  return true;
}

void BrowserBackend::LeaveFullScreen() {
  // A step ends the run, not the show: the viewer stays where they were.
  if (stepTo_ < 0) tavren_leave_full_screen();
}

BrowserBackend::CanvasPlace BrowserBackend::PlaceOnCanvas(int32_t width, int32_t height,
                                                          Scale scale) {
  const Placement place = PlacePage(width, height, scale);
  const bool smooth = Filtered(place, scale);
  return {place.x, place.y, place.width, place.height, smooth ? place.multiple : 1, smooth ? 1 : 0};
}

bool BrowserBackend::Present(PageView page, std::string& /*error*/) {
  const int64_t index = presented_++;
  // The pages before the one asked for, and those of a run a step is ending, are not shown.
  if (index < firstPage_ || Stepping()) return true;
  if (index == firstPage_) tavren_seen_from(static_cast<double>(offClock_));
  int32_t size[2] = {0, 0};
  tavren_canvas_size(size);
  const CanvasPlace place = PlaceOnCanvas(size[0], size[1], presentation_.scale);
  tavren_present(page.pixels, page.stride, place.x, place.y, place.width, place.height,
                 place.multiple, place.smooth, static_cast<int32_t>(index));
  return true;
}

bool BrowserBackend::Stepping() {
  if (stepTo_ < 0 && !CatchingUp()) {
    const double asked = tavren_step_asked();
    if (asked >= 0) {
      stepTo_ = static_cast<int64_t>(asked);
      offClock_ += kPastAnyWaitMs;  // the frame waiting now is over at once
      offReadingsOfLast_ = 0;
    }
  }
  return stepTo_ >= 0;
}

// Off screen the clock never waits: each millisecond is read twice and then the next begins, as
// the page's clock goes where a frame's last reading of its wait and the next frame's first fall
// in the same millisecond (RestingClock); so each frame takes the time it takes on the screen,
// and the run's first page shown comes at the show's own time for it.
uint64_t BrowserBackend::OffScreenReading() {
  if (offReadingsOfLast_ >= 2) {
    ++offClock_;
    offReadingsOfLast_ = 0;
  }
  ++offReadingsOfLast_;
  return offClock_;
}

uint32_t BrowserBackend::Ticks() {
  if (CatchingUp() || Stepping()) return static_cast<uint32_t>(OffScreenReading());
  auto read = [] { return static_cast<uint64_t>(std::floor(tavren_now())); };
  // As on the desktop, a caller waiting rests, here in the browser's event loop, which paints
  // the page and takes the keys meanwhile.
  auto rest = [](uint64_t) { tavren_rest(1); };
  offClock_ = clock_.Reading(read, rest);
  return static_cast<uint32_t>(offClock_);
}

bool BrowserBackend::EscapePressed() {
  // An Escape latched meanwhile waits until the page asked for has been seen.
  if (CatchingUp()) return false;
  // A step ends this run by the show's own road, for the next to start at the page asked for.
  if (Stepping()) return true;
  const bool pressed = tavren_take_escape() != 0;
  escapeSeen_ = escapeSeen_ || pressed;
  return pressed;
}

std::string BrowserBackend::AppDirectory() {
  return kDirectory;
}
