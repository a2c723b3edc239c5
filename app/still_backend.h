// The memory backend held at a chosen page: Escape from the page after it, so that the show
// ends there by its own road, as a viewer would end it. Its clock moves a second at each
// reading, so every wait is over at its first reading and the run costs only its frames' work.
// The page's check before Play runs the show on it to the front page's still
// (web/wasm/show.cpp); show-bench runs the same natively, the figure the page's is held to.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/memory.h"

class StillBackend : public MemoryBackend {
 public:
  // `directory`: where the show's art is, the program's own directory by default.
  explicit StillBackend(int64_t frame, std::optional<std::string> directory = std::nullopt)
      : MemoryBackend(Choose(std::move(directory))), frame_(frame) {}

  // Only the still is copied out of the show's pages: the others are looked at by nobody.
  bool Present(PageView page, std::string& error) override {
    if (!MemoryBackend::Present(page, error)) return false;
    if (++presented_ == frame_ + 1) {
      const size_t rowBytes = static_cast<size_t>(kDisplayWidth) * 4;
      still.resize(rowBytes * kDisplayHeight);
      for (int32_t y = 0; y < kDisplayHeight; ++y)
        std::memcpy(&still[y * rowBytes], page.pixels + y * page.stride, rowBytes);
    }
    return true;
  }
  bool EscapePressed() override { return MemoryBackend::EscapePressed() || presented_ > frame_; }

  std::vector<uint8_t> still;  // the page `frame` (from 0), packed, once it has been presented

 private:
  static Options Choose(std::optional<std::string> directory) {
    Options o;
    o.msPerReading = 1000;
    o.appDirectory = std::move(directory);
    o.keepPages = false;
    return o;
  }
  int64_t frame_;
  int64_t presented_ = 0;
};
