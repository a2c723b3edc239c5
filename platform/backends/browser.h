// The show in a web page, built with Emscripten, and the only room where the browser appears.
// Does: each presented page put on a source canvas of its size (its red, green and blue from the
// page's bytes 2, 1 and 0, alpha 255), shown on the page's canvas at the screen's own pixels,
// placed by PlacePage and black around it (sharp: through a whole-multiple enlargement with
// smoothing off, then down with smoothing on); the clock, the page's own, which stops while the
// viewer pauses the show, resting in a timer where the caller waits so that the browser paints
// and runs its events; Escape latched from key events; a step through the show, which ends the
// run at its next poll, without leaving full screen, for the next run to start at the page the
// viewer asked for, the pages before it run off screen on a clock that never waits.
// Does not: enter full screen (a browser grants it only inside the page's own events), or read
// files from anywhere but the page's virtual file system, where the page has put the bitmaps it
// fetched.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/presentation.h"
#include "platform/resting_clock.h"

class BrowserBackend : public Backend {
 public:
  // `firstPage`: the page (from 0) the viewer sees first, those before it run off screen;
  // `fresh`: a new show (Play), rather than the same show carried on after a step.
  explicit BrowserBackend(Presentation presentation = {}, int64_t firstPage = 0, bool fresh = true)
      : presentation_(presentation), firstPage_(firstPage), fresh_(fresh) {}

  bool Start(const WindowSpec& window, std::string& error) override;
  void ShowWindow() override {}
  bool EnterFullScreen(std::string& error) override;
  void LeaveFullScreen() override;
  bool Present(PageView page, std::string& error) override;
  void PumpMessages() override {}
  uint32_t Ticks() override;
  bool EscapePressed() override;
  std::string AppDirectory() override;

  // Whether the show saw Escape (or what stands for it) at least once.
  bool escapeSeen() const { return escapeSeen_; }
  // The page a step asked for, which ended this run so that the next starts there; -1 when the
  // show ended by itself, by Escape or by an error.
  int64_t stepTo() const { return stepTo_; }

  // Where a page goes on a canvas of `width` x `height` device pixels with `scale`: its
  // rectangle, the whole multiple it is first enlarged to by nearest pixels (1: not at all),
  // and whether it is then drawn into the rectangle smoothed.
  struct CanvasPlace {
    int32_t x, y, width, height, multiple, smooth;
  };
  static CanvasPlace PlaceOnCanvas(int32_t width, int32_t height, Scale scale);

  // Where the page puts the program's files before the show starts.
  static constexpr const char* kDirectory = "/tavren";

 private:
  // Until the page asked for has been presented, the show runs off screen.
  bool CatchingUp() const { return presented_ <= firstPage_; }
  bool Stepping();
  uint64_t OffScreenReading();

  Presentation presentation_;
  int64_t firstPage_;
  bool fresh_;
  int64_t presented_ = 0;
  int64_t stepTo_ = -1;
  uint64_t offClock_ = 0;  // the clock that never waits, and the last reading of the page's
  int offReadingsOfLast_ = 0;
  bool escapeSeen_ = false;
  RestingClock clock_;
};
