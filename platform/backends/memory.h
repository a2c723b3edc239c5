// The headless backend, for the tests, the recorder and the benchmarks. Does: pages kept in
// memory or handed to a listener, a simulated clock from a chosen start and a chosen step a
// reading, Escape from a chosen poll on or tapped at a chosen clock reading (or now), a display
// that goes away at a chosen page (or from the next one). Does not: any window or screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

class MemoryBackend : public Backend {
 public:
  struct Options {
    uint32_t clockStart = 0;
    uint32_t msPerReading = 1;       // more than a frame's period: every wait reads the clock once
    int64_t escapeFromPoll = 0;      // 0: never; N: the N-th and every later poll sees Escape
    int64_t escapeTapAtReading = 0;  // 0: never; N: a quick tap at the N-th clock reading
    int64_t presentFailsAt = 0;      // 0: never; N: the display is gone at the N-th page
    std::optional<std::string> appDirectory;  // default: the executable's directory
    bool keepPages = true;
  };

  explicit MemoryBackend(Options options) : options_(std::move(options)) {}

  bool Start(const WindowSpec& window, std::string& error) override;
  void ShowWindow() override { windowShown = true; }
  bool EnterFullScreen(std::string& error) override;
  void LeaveFullScreen() override { fullScreen = false; }
  bool Present(PageView page, std::string& error) override;
  void PumpMessages() override {}
  uint32_t Ticks() override;
  bool EscapePressed() override;
  std::string AppDirectory() override;

  // A quick tap of Escape now, seen at the next poll; and the display gone from the next page
  // on. For a test that scripts them as it goes rather than up front.
  void TapEscape() { tapped_ = true; }
  void LoseDisplay() { options_.presentFailsAt = static_cast<int64_t>(presentTicks.size()) + 1; }

  // Called with each presented page (kDisplayWidth x kDisplayHeight x 4 bytes, packed).
  std::function<void(const std::vector<uint8_t>& page)> onPresent;

  // What happened, for whoever runs the show on this backend.
  std::vector<std::vector<uint8_t>> pages;  // packed rows, when keepPages
  std::vector<uint32_t> presentTicks;       // the clock at each page
  uint32_t firstPageStart = 0;              // the reading that began the first page's frame
  int64_t polls = 0;
  int64_t readings = 0;
  // The values of the last two readings, newest first: whoever watches the pages can tell by
  // them where a wait ended and the next frame began.
  uint32_t lastReadings[2] = {0, 0};
  bool windowShown = false;
  bool fullScreen = false;
  std::string windowTitle;
  int32_t windowWidth = 0, windowHeight = 0;
  uint32_t Clock() const { return clock_; }

 private:
  Options options_;
  uint32_t clock_ = 0;
  bool tapped_ = false;
};
