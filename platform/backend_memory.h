// The headless backend: keeps every presented page, runs a simulated clock and scripts Escape
// and failures. Does: pages kept in memory, clock from a chosen start at one millisecond a
// reading, Escape from a chosen poll on, a failure at the K-th call of a chosen operation.
// Does not: any window or screen.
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
    int64_t escapeFromPoll = 0;  // 0: never; N: the N-th and every later poll sees Escape
    std::string failOperation;   // empty: no failure
    int64_t failAtCall = 1;
    std::optional<std::string> appDirectory;  // default: the executable's directory
    bool keepPages = true;
  };

  explicit MemoryBackend(Options options) : options_(std::move(options)) {}

  bool Start(std::string& error) override;
  void ShowWindow() override { windowShown = true; }
  bool EnterFullScreen(std::string& error) override;
  void LeaveFullScreen() override { fullScreen = false; }
  void Present(PageView page) override;
  void PumpMessages() override { ++pumps; }
  uint32_t Ticks() override { return clock_++; }
  bool EscapePressed() override;
  std::string AppDirectory() override;
  bool FailCall(std::string_view operation) override;
  void Called(std::string_view operation, const std::string& details, int64_t result) override;

  // Called with each presented page (640 x 480 x 4 bytes, packed) and the clock at the Flip.
  std::function<void(const std::vector<uint8_t>& page, uint32_t tick)> onPresent;

  static constexpr int32_t kPageWidth = 640;
  static constexpr int32_t kPageHeight = 480;

  // What happened, for whoever runs the show on this backend.
  std::vector<std::vector<uint8_t>> pages;  // packed rows, when keepPages
  std::vector<uint32_t> presentTicks;
  int64_t polls = 0;
  int64_t pumps = 0;
  std::vector<std::string> calls;  // the name of every platform call, in order
  bool windowShown = false;
  bool fullScreen = false;
  uint32_t Clock() const { return clock_; }

 private:
  Options options_;
  uint32_t clock_ = 0;
  int64_t failCounter_ = 0;
};
