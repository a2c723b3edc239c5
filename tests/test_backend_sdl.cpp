// The SDL2 backend without a screen, on SDL's dummy video driver: the Escape latch keeps a
// press that came and went between two polls, once, and only for Escape.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/backend_sdl.h"

namespace {

void PushKey(Uint32 type, SDL_Scancode code) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  event.key.keysym.sym = SDL_GetKeyFromScancode(code);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class SdlHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(backend.Start(WindowSpec{"Form1", 312, 213}, error)) << error;
  }
  SdlBackend backend;
};

TEST_F(SdlHeadless, ATapBetweenTwoPollsIsSeenOnceAtTheNext) {
  EXPECT_FALSE(backend.EscapePressed());
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  PushKey(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(backend.EscapePressed());
  EXPECT_FALSE(backend.EscapePressed());
}

TEST_F(SdlHeadless, OtherKeysAndPumpedMessagesDoNotCount) {
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  PushKey(SDL_KEYUP, SDL_SCANCODE_SPACE);
  EXPECT_FALSE(backend.EscapePressed());
  // The latch is set as the event is queued, so pumping it away before the poll loses nothing.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  backend.PumpMessages();
  EXPECT_TRUE(backend.EscapePressed());
}

TEST_F(SdlHeadless, PresentsAPageAndKeepsTheWindowOfTheHostsSize) {
  std::vector<uint8_t> page(static_cast<size_t>(kDisplayWidth) * 4 * kDisplayHeight, 0x40);
  std::string error;
  EXPECT_TRUE(backend.Present(PageView{page.data(), kDisplayWidth * 4}, error)) << error;
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Form1");
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 312);
  EXPECT_EQ(h, 213);
}

}  // namespace
