// The show in a web page, built with Emscripten, and the only room where the browser appears.
// Does: each presented page put on a source canvas of its size (its red, green and blue from the
// page's bytes 2, 1 and 0, alpha 255), shown on the page's canvas at the screen's own pixels,
// placed by PlacePage and black around it (sharp: through a whole-multiple enlargement with
// smoothing off, then down with smoothing on); the clock from performance.now(), resting in a
// timer where the caller waits so that the browser paints and runs its events; Escape latched
// from key events, and leaving full screen or a tap or click during the show taken as Escape.
// Does not: enter full screen (a browser grants it only inside the page's own click, before
// the show starts), or read files from anywhere but the page's virtual file system, where
// the page has put the bitmaps it fetched.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/presentation.h"
#include "platform/resting_clock.h"

class BrowserBackend : public Backend {
 public:
  explicit BrowserBackend(Presentation presentation = {}) : presentation_(presentation) {}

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

  // Where the page puts the program's files before the show starts.
  static constexpr const char* kDirectory = "/tavren";

 private:
  Presentation presentation_;
  bool escapeSeen_ = false;
  RestingClock clock_;
};
