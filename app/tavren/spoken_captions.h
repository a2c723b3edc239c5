// tavren --captions: the screen's backend with a listener at its presents, which writes each
// caption's words to a stream as the first page in which its band shows is presented, and an
// empty line as the first page without it is. The pages, the show and its timing are the
// screen's as they were; the host knows a page's band from its index alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/caption_words.h"
#include "platform/backend.h"

class SpokenCaptions : public Backend {
 public:
  // Every call goes on to `screen`; the words go to `out`, each line flushed at once.
  SpokenCaptions(Backend& screen, CaptionWords words, std::FILE* out)
      : screen_(screen), words_(std::move(words)), out_(out) {}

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

 private:
  void Say(const std::string& line);
  Backend& screen_;
  CaptionWords words_;
  std::FILE* out_;
  int64_t pages_ = 0;
  int32_t saying_ = 0;  // the band whose words were written last, 0 after its empty line
};
