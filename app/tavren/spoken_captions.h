// tavren --captions: the screen's backend with a listener at its presents, which says each
// caption's words as the first page in which its band shows is presented, and an empty line as
// the first page without it is. The lines go out beside the show's loop, so that a reader that
// stalls (a stopped terminal, a full pipe) never holds a page up: the pages, the show and its
// timing are the screen's as they were; the host knows a page's band from its index alone.
#pragma once

#include <cstdint>
#include <string>

#include "app/caption_words.h"
#include "app/tavren/line_outbox.h"
#include "platform/backend.h"

class SpokenCaptions : public Backend {
 public:
  // Every call goes on to `screen`; the words go to the file descriptor `out`.
  SpokenCaptions(Backend& screen, CaptionWords words, int out)
      : screen_(screen), words_(std::move(words)), out_(out, kQueued) {}

  bool Start(const WindowSpec& window, std::string& error) override {
    return screen_.Start(window, error);
  }
  void ShowWindow() override { screen_.ShowWindow(); }
  bool EnterFullScreen(std::string& error) override { return screen_.EnterFullScreen(error); }
  void LeaveFullScreen() override { screen_.LeaveFullScreen(); }
  bool Present(PageView page, std::string& error) override;
  void PumpMessages() override { screen_.PumpMessages(); }
  uint32_t Ticks() override { return screen_.Ticks(); }
  bool EscapePressed() override { return screen_.EscapePressed(); }
  std::string AppDirectory() override { return screen_.AppDirectory(); }

  // After the show: the lines still queued are given a moment, and the line that says how many
  // were not written, if any were ("--captions: 18 of the 20 lines were not written ..."), else
  // an empty line.
  std::string Finish();

  // Lines waiting for a slow reader: a whole show says 20.
  static constexpr size_t kQueued = 8;

 private:
  Backend& screen_;
  CaptionWords words_;
  LineOutbox out_;
  int64_t pages_ = 0;
  int32_t saying_ = 0;  // the band whose words were said last, 0 after its empty line
};
