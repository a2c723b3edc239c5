// The contract every backend passes: what the platform relies on from the device, one typed
// suite of checks. A backend's tests instantiate it with a harness of their own (see
// ContractHarness below); the two backends broken for the purpose instantiate it too, and there
// the check of the promise each breaks must fail, so the checks are known to catch it.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

// The promises a backend may be built to break, to show that the suite sees it.
enum class Promise {
  None,
  Clock,        // milliseconds that never go back and never skip one
  EscapeLatch,  // a press and release of Escape between two polls is seen at the next
};

// What the harness tells of the main window, as the system (or the backend's record) has it.
struct WindowSeen {
  std::string title;
  int32_t width = 0, height = 0;
  bool shown = false;
  bool fullScreen = false;
};

// A harness is a default-constructible class that owns one backend, not yet started, with:
//   static constexpr Promise kBreaks;       // Promise::None for a backend worth shipping
//   Backend& backend();
//   bool TapEscape();                       // Escape pressed and released, both between polls;
//                                           //   false when this backend reads no keyboard
//   bool LoseDisplay();                     // the display gone from the next page on; false
//                                           //   when this backend cannot be made to lose it
//   WindowSeen Window();
//   std::optional<std::vector<uint8_t>> LastPage();  // packed rows, when the backend keeps them
//   std::string ExpectedAppDirectory();

namespace contract {

inline const WindowSpec kWindow{"Contract", 312, 213};

// A page of distinct pixels, rows `stride` bytes apart with padding the backend must not show.
struct TestPage {
  explicit TestPage(int32_t padding) : stride(kDisplayWidth * 4 + padding) {
    bytes.resize(static_cast<size_t>(stride) * kDisplayHeight, 0xEE);
    for (int32_t y = 0; y < kDisplayHeight; ++y)
      for (int32_t x = 0; x < kDisplayWidth * 4; ++x)
        bytes[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(x * 7 + y * 3);
  }
  PageView View() const { return PageView{bytes.data(), stride}; }
  std::vector<uint8_t> Packed() const {
    std::vector<uint8_t> packed;
    for (int32_t y = 0; y < kDisplayHeight; ++y)
      packed.insert(packed.end(), bytes.begin() + static_cast<ptrdiff_t>(y) * stride,
                    bytes.begin() + static_cast<ptrdiff_t>(y) * stride + kDisplayWidth * 4);
    return packed;
  }
  int32_t stride;
  std::vector<uint8_t> bytes;
};

// Start made the window hidden, of the host's title and size; ShowWindow shows it.
template <class H>
void CheckWindowShows(H& h) {
  WindowSeen seen = h.Window();
  EXPECT_EQ(seen.title, kWindow.title);
  EXPECT_EQ(seen.width, kWindow.width);
  EXPECT_EQ(seen.height, kWindow.height);
  EXPECT_FALSE(seen.shown) << "the window shows before ShowWindow";
  h.backend().ShowWindow();
  EXPECT_TRUE(h.Window().shown) << "ShowWindow did not show the window";
}

// Full screen and back, presenting in each; back on the desktop the window has its own size.
template <class H>
void CheckFullScreenAndBack(H& h) {
  const TestPage page(0);
  std::string error;
  h.backend().ShowWindow();
  EXPECT_TRUE(h.backend().EnterFullScreen(error)) << error;
  EXPECT_TRUE(h.Window().fullScreen) << "EnterFullScreen left the window as it was";
  EXPECT_TRUE(h.backend().Present(page.View(), error)) << error;
  h.backend().LeaveFullScreen();
  const WindowSeen back = h.Window();
  EXPECT_FALSE(back.fullScreen) << "LeaveFullScreen left the window full screen";
  EXPECT_EQ(back.width, kWindow.width);
  EXPECT_EQ(back.height, kWindow.height);
  EXPECT_TRUE(h.backend().Present(page.View(), error)) << error;
}

// A page with padding between its rows is shown as its pixels alone, and it may be freed as
// soon as Present returns.
template <class H>
void CheckPresentsAPage(H& h) {
  std::optional<TestPage> page(std::in_place, 36);
  const std::vector<uint8_t> packed = page->Packed();
  std::string error;
  EXPECT_TRUE(h.backend().Present(page->View(), error)) << error;
  page.reset();
  if (const auto kept = h.LastPage()) {
    EXPECT_TRUE(*kept == packed) << "the page kept differs";
  }
}

// A display gone fails the page that finds it, with a reason, and every page after it.
template <class H>
void CheckLostDisplayFails(H& h) {
  const TestPage page(0);
  std::string error;
  EXPECT_TRUE(h.backend().Present(page.View(), error)) << error;
  if (!h.LoseDisplay()) GTEST_SKIP() << "this backend cannot be made to lose its display here";
  for (int i = 0; i < 2; ++i) {
    error.clear();
    EXPECT_FALSE(h.backend().Present(page.View(), error)) << "page " << i << " after the loss";
    EXPECT_FALSE(error.empty()) << "no reason given for page " << i << " after the loss";
  }
}

// Pumping with nothing waiting returns at once, and pumping does not take a tap of Escape
// away from the next poll.
template <class H>
void CheckPumpKeepsATap(H& h) {
  h.backend().PumpMessages();
  EXPECT_FALSE(h.backend().EscapePressed());
  if (!h.TapEscape()) GTEST_SKIP() << "this backend reads no keyboard";
  h.backend().PumpMessages();
  EXPECT_TRUE(h.backend().EscapePressed()) << "the tap was lost in PumpMessages";
}

// A caller that reads the clock until 30 ms have passed sees it move by 0 or 1 ms a reading,
// differences taken modulo 2^32 as the show takes them. A real clock may move on further while
// the caller is away from the processor, as far as the time that really passed across the
// reading and the one before it. Only the first fault is reported.
template <class H>
void CheckClockSteps(H& h) {
  using Steady = std::chrono::steady_clock;
  const uint32_t first = h.backend().Ticks();
  uint32_t last = first;
  Steady::time_point lastAsked = Steady::now();
  for (int64_t reading = 1; static_cast<uint32_t>(last - first) < 30; ++reading) {
    const Steady::time_point asked = Steady::now();
    const uint32_t now = h.backend().Ticks();
    const auto passed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - lastAsked);
    const auto step = static_cast<int32_t>(now - last);
    if (step < 0) {
      ADD_FAILURE() << "the clock went back " << -step << " ms at reading " << reading << ", from "
                    << last << " to " << now;
      return;
    }
    if (step > passed.count() + 1) {
      ADD_FAILURE() << "the clock skipped " << step - 1 << " ms at reading " << reading << ", from "
                    << last << " to " << now << ", in " << passed.count() << " ms of real time";
      return;
    }
    if (reading == 10000000) {
      ADD_FAILURE() << "the clock moved " << now - first << " ms in " << reading << " readings";
      return;
    }
    last = now;
    lastAsked = asked;
  }
}

// Escape pressed and released between two polls is seen at the next poll, and only there.
template <class H>
void CheckEscapeLatched(H& h) {
  EXPECT_FALSE(h.backend().EscapePressed()) << "Escape seen before any press";
  if (!h.TapEscape()) GTEST_SKIP() << "this backend reads no keyboard";
  EXPECT_TRUE(h.backend().EscapePressed()) << "a tap between two polls was lost";
  EXPECT_FALSE(h.backend().EscapePressed()) << "one tap was seen twice";
}

// The program's files are read from a directory that is there, named without a trailing
// separator.
template <class H>
void CheckAppDirectory(H& h) {
  const std::string directory = h.backend().AppDirectory();
  EXPECT_EQ(directory, h.ExpectedAppDirectory());
  EXPECT_FALSE(directory.empty());
  EXPECT_FALSE(directory.size() > 1 && directory.back() == '/') << directory;
  EXPECT_TRUE(std::filesystem::is_directory(directory)) << directory;
}

}  // namespace contract

// The backend is started before each check, as the host run time starts it.
template <class H>
class BackendContract : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(harness.backend().Start(contract::kWindow, error)) << error;
  }
  // Runs a check: where the harness breaks `promise` on purpose, the check must report exactly
  // one failure that says `fault`; elsewhere none.
  template <class Check>
  void Run(Check check, Promise promise, const char* fault) {
    if (promise != Promise::None && H::kBreaks == promise) {
      EXPECT_NONFATAL_FAILURE(check(harness), fault);
    } else {
      check(harness);
    }
  }
  H harness;
};

// The contract's tests on the harness `Harness`, as the suite `Suite` (a name of the backend or
// of the fault it carries, which is how ctest lists them). A macro rather than a typed suite, so
// that the tests' names say the suite and not the harness's template arguments.
#define BACKEND_CONTRACT_TESTS(Suite, Harness)                                                \
  using Suite = BackendContract<Harness>;                                                     \
  TEST_F(Suite, StartsHiddenAndShowsItsWindow) {                                              \
    Run(contract::CheckWindowShows<Harness>, Promise::None, "");                              \
  }                                                                                           \
  TEST_F(Suite, EntersFullScreenAndLeavesIt) {                                                \
    Run(contract::CheckFullScreenAndBack<Harness>, Promise::None, "");                        \
  }                                                                                           \
  TEST_F(Suite, PresentsAPage) {                                                              \
    Run(contract::CheckPresentsAPage<Harness>, Promise::None, "");                            \
  }                                                                                           \
  TEST_F(Suite, ALostDisplayFailsEveryPageAfter) {                                            \
    Run(contract::CheckLostDisplayFails<Harness>, Promise::None, "");                         \
  }                                                                                           \
  TEST_F(Suite, PumpingMessagesKeepsATapOfEscape) {                                           \
    Run(contract::CheckPumpKeepsATap<Harness>, Promise::EscapeLatch, "lost in PumpMessages"); \
  }                                                                                           \
  TEST_F(Suite, TheClockNeverGoesBackNorSkips) {                                              \
    Run(contract::CheckClockSteps<Harness>, Promise::Clock, "the clock went back 1 ms");      \
  }                                                                                           \
  TEST_F(Suite, EscapeIsLatchedBetweenPolls) {                                                \
    Run(contract::CheckEscapeLatched<Harness>, Promise::EscapeLatch,                          \
        "a tap between two polls was lost");                                                  \
  }                                                                                           \
  TEST_F(Suite, AppDirectoryIsThere) {                                                        \
    Run(contract::CheckAppDirectory<Harness>, Promise::None, "");                             \
  }
