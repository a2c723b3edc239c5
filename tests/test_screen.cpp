// The real program on a real X display, looked at and typed at as a person would: what shows
// is always one of the frames show-record writes for the same art.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/expected_show.h"
#include "tests/process.h"
#include "tests/show_fixture.h"
#include "tests/weston.h"
#include "tests/xdisplay.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kPageW = 640, kPageH = 480;

uint64_t Hash(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Red, green, blue of a recorder frame file (bottom-up rows of blue, green, red, byte 3).
std::vector<uint8_t> FrameRgb(const std::string& path) {
  const std::string file = ReadFile(path);
  std::vector<uint8_t> rgb;
  if (file.size() != 54u + kPageW * kPageH * 4) return rgb;
  rgb.reserve(kPageW * kPageH * 3);
  for (int32_t y = 0; y < kPageH; ++y)
    for (int32_t x = 0; x < kPageW; ++x) {
      const size_t at = 54 + (static_cast<size_t>(kPageH - 1 - y) * kPageW + x) * 4;
      rgb.insert(rgb.end(), {static_cast<uint8_t>(file[at + 2]), static_cast<uint8_t>(file[at + 1]),
                             static_cast<uint8_t>(file[at])});
    }
  return rgb;
}

// Every frame that show-record writes for the show's own art, known by its colour bytes.
class RecordedFrames {
 public:
  RecordedFrames() {
    const int status = RunCommand({RECORD_BINARY, "--out", dir_.path, "--assets", SHOW_DIR}, 120s,
                                  {}, dir_.path + "/record.log");
    EXPECT_EQ(status, 0) << ReadFile(dir_.path + "/record.log");
    for (int i = 0; i < expected::kShowFrames; ++i) {
      const std::vector<uint8_t> rgb = FrameRgb(Path(i));
      byHash_.emplace(Hash(rgb), i);
      byLowerHash_.emplace(LowerHash(rgb), i);
    }
  }
  // The index of a frame whose colours equal `rgb`, or -1.
  int Find(const std::vector<uint8_t>& rgb) const {
    auto [first, last] = byHash_.equal_range(Hash(rgb));
    for (auto it = first; it != last; ++it)
      if (FrameRgb(Path(it->second)) == rgb) return it->second;
    return -1;
  }
  // The same, judged outside the page's top-left kCorner x kCorner pixels, where a
  // compositor's pointer may rest.
  static constexpr int32_t kCorner = 32;
  int FindOutsideCorner(const std::vector<uint8_t>& rgb) const {
    if (rgb.size() != static_cast<size_t>(kPageW) * kPageH * 3) return -1;
    auto [first, last] = byLowerHash_.equal_range(LowerHash(rgb));
    for (auto it = first; it != last; ++it) {
      const std::vector<uint8_t> frame = FrameRgb(Path(it->second));
      bool same = true;
      for (int32_t y = 0; y < kCorner && same; ++y)
        same = std::equal(&rgb[(y * kPageW + kCorner) * 3], &rgb[(y * kPageW + kPageW) * 3],
                          &frame[(y * kPageW + kCorner) * 3]);
      if (same) return it->second;
    }
    return -1;
  }

 private:
  // Of the rows below the corner.
  static uint64_t LowerHash(const std::vector<uint8_t>& rgb) {
    return Hash(std::vector<uint8_t>(rgb.begin() + kCorner * kPageW * 3, rgb.end()));
  }
  std::string Path(int i) const {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%03d.bmp", i);
    return dir_.path + name;
  }
  TempDir dir_;
  std::multimap<uint64_t, int> byHash_, byLowerHash_;
};

// Where the 640 x 480 page lies on a screen: scaled to fill it with 4:3 kept, centred.
struct Placement {
  int32_t left, top, width, height;
  explicit Placement(const XDisplay& d) {
    const double scale = std::min(d.width / double(kPageW), d.height / double(kPageH));
    width = static_cast<int32_t>(kPageW * scale);
    height = static_cast<int32_t>(kPageH * scale);
    left = (d.width - width) / 2;
    top = (d.height - height) / 2;
  }
};

// The page as the screen shows it, one screen pixel from the middle of each page pixel's area.
std::vector<uint8_t> PageOnScreen(const std::vector<uint8_t>& shot, const XDisplay& d) {
  const Placement p(d);
  std::vector<uint8_t> page;
  if (shot.empty()) return page;
  for (int32_t y = 0; y < kPageH; ++y)
    for (int32_t x = 0; x < kPageW; ++x) {
      const int32_t sx = p.left + static_cast<int32_t>((x + 0.5) * p.width / kPageW);
      const int32_t sy = p.top + static_cast<int32_t>((y + 0.5) * p.height / kPageH);
      const uint8_t* px = &shot[(static_cast<size_t>(sy) * d.width + sx) * 3];
      page.insert(page.end(), px, px + 3);
    }
  return page;
}

class ScreenTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete recorded;
    recorded = nullptr;
  }
  // Made on first use: only the tests that compare pictures need the recording.
  static const RecordedFrames& Frames() {
    if (recorded == nullptr) recorded = new RecordedFrames();
    return *recorded;
  }

  void Open(int width, int height) {
    // A packager's build machine may have no X server to start; the project's own runs insist.
    if (const std::string missing = MissingScreenTools();
        !missing.empty() && std::getenv("SHOW_SCREEN_TESTS_REQUIRED") == nullptr)
      GTEST_SKIP() << "no X display for the screen tests: missing " << missing;
    display = std::make_unique<XDisplay>(width, height);
    ASSERT_TRUE(display->Ready()) << display->Error();
    output = fs::temp_directory_path() / ("screen-" + std::to_string(getpid()) + ".log");
  }
  void SetUp() override { Open(640, 480); }
  void TearDown() override { fs::remove(output); }

  // Starts the show and waits for its window, unless it ends first; the time it was started.
  Clock::time_point StartShow(const std::string& program = SHOW_BINARY) {
    const auto started = Clock::now();
    show = display->Start(program, output.string());
    for (int i = 0; i < 500; ++i) {
      if (!show.Running() || display->WindowExists("Form1")) return started;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the show's window did not appear: " << ReadFile(output.string());
    return started;
  }
  // Screenshots until one shows a recorded frame in [from, to); its index, or -1.
  int ScreenFrame(int from, int to, int tries = 8) {
    for (int t = 0; t < tries; ++t) {
      const int index = Frames().Find(PageOnScreen(display->Screenshot(), *display));
      if (index >= from && index < to) return index;
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }
  // A screenshot whose page is a recorded frame, after up to `tries` attempts; else the last.
  std::vector<uint8_t> RecordedShot(int tries = 10) {
    std::vector<uint8_t> shot;
    for (int t = 0; t < tries; ++t) {
      shot = display->Screenshot();
      if (Frames().Find(PageOnScreen(shot, *display)) >= 0) break;
      std::this_thread::sleep_for(50ms);
    }
    return shot;
  }
  // A press and release of Escape, quick enough to fall between two polls.
  void TapEscape() { ASSERT_TRUE(display->XDoTool({"key", "--delay", "0", "Escape"})); }
  // Expects the show to end within `limit` with `status`, its window gone.
  void ExpectEnd(std::chrono::milliseconds limit, int expected) {
    int status = -1;
    ASSERT_TRUE(show.Wait(limit, status)) << "the show did not end in time";
    EXPECT_EQ(status, expected) << ReadFile(output.string());
    EXPECT_FALSE(display->WindowExists("Form1"));
  }

  static RecordedFrames* recorded;
  std::unique_ptr<XDisplay> display;
  fs::path output;
  Child show;
};
RecordedFrames* ScreenTest::recorded = nullptr;

constexpr int kFadeEnd = expected::kFirstCaption, kCaptionEnd = expected::kFirstFadeOut;

TEST_F(ScreenTest, FadeAndCaptionFramesShowAsRecordedAndATapEndsTheCaptions) {
  Frames();
  StartShow();
  std::this_thread::sleep_for(1500ms);
  EXPECT_GE(ScreenFrame(0, kFadeEnd), 0) << "no screenshot equals a fade frame";
  std::this_thread::sleep_for(5000ms);  // past the fade in
  EXPECT_GE(ScreenFrame(kFadeEnd, kCaptionEnd, 30), 0) << "no screenshot equals a caption frame";
  TapEscape();  // no window message is handled in the captions
  ExpectEnd(1s, 0);
  EXPECT_EQ(ReadFile(output.string()), "");
}

TEST_F(ScreenTest, ATapDuringTheFadeEndsTheShowWithinAFrame) {
  StartShow();
  std::this_thread::sleep_for(1000ms);
  const auto tapped = Clock::now();
  TapEscape();
  ExpectEnd(2s, 0);
  EXPECT_LT(Clock::now() - tapped, 600ms);
}

TEST_F(ScreenTest, EscapeHeldDownEndsTheShowWithinAFramePeriod) {
  StartShow();
  std::this_thread::sleep_for(1000ms);
  const auto pressed = Clock::now();
  ASSERT_TRUE(display->XDoTool({"keydown", "Escape"}));
  ExpectEnd(2s, 0);
  const auto took = Clock::now() - pressed;
  display->XDoTool({"keyup", "Escape"});
  EXPECT_LT(took, 201ms + 300ms) << "one fade frame is 201 ms; the rest is the tools' own time";
}

TEST_F(ScreenTest, OnTwiceTheSizeEachPixelIsDoubledExactly) {
  Open(1280, 960);
  Frames();
  StartShow();
  std::this_thread::sleep_for(6500ms);
  const auto shot = RecordedShot();
  ASSERT_EQ(shot.size(), 1280u * 960 * 3);
  for (int32_t y = 0; y < 960; ++y)
    for (int32_t x = 0; x < 1280; ++x)
      ASSERT_TRUE(std::equal(&shot[(y * 1280 + x) * 3], &shot[(y * 1280 + x) * 3 + 3],
                             &shot[((y & ~1) * 1280 + (x & ~1)) * 3]))
          << "pixel " << x << "," << y << " differs from its 2 x 2 block";
  EXPECT_GE(Frames().Find(PageOnScreen(shot, *display)), 0);
  TapEscape();
  ExpectEnd(1s, 0);
}

TEST_F(ScreenTest, OnAWideScreenThePictureIsCentredBetweenBlackBars) {
  Open(1920, 1080);
  Frames();
  StartShow();
  std::this_thread::sleep_for(6500ms);
  const auto shot = RecordedShot();
  ASSERT_EQ(shot.size(), 1920u * 1080 * 3);
  const Placement p(*display);
  ASSERT_EQ(p.width, 1440);
  ASSERT_EQ(p.left, 240);
  auto columnIsBlack = [&](int32_t x) {
    for (int32_t y = 0; y < 1080; ++y)
      for (int c = 0; c < 3; ++c)
        if (shot[(y * 1920 + x) * 3 + c] != 0) return false;
    return true;
  };
  for (int32_t x = 0; x < 240; ++x) ASSERT_TRUE(columnIsBlack(x)) << "left bar, column " << x;
  for (int32_t x = 1680; x < 1920; ++x) ASSERT_TRUE(columnIsBlack(x)) << "right bar, column " << x;
  EXPECT_FALSE(columnIsBlack(240));
  EXPECT_FALSE(columnIsBlack(1679));
  EXPECT_GE(Frames().Find(PageOnScreen(shot, *display)), 0);
  TapEscape();
  ExpectEnd(1s, 0);
}

TEST_F(ScreenTest, AFullRunLastsItsWholeLengthAndEndsByItself) {
  const auto started = StartShow();
  ExpectEnd(90s, 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  using namespace expected;
  EXPECT_GE(took.count(),
            2 * kFadeFrames * (kFadePeriodMs + 1) + kCaptionFrames * (kCaptionPeriodMs + 1));
  EXPECT_EQ(ReadFile(output.string()), "");
}

// Full screen, the show handles no close request: not in the fade, where it pumps messages,
// nor in the captions, where it pumps none.
class CloseRequest : public ScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(CloseRequest, IsIgnored) {
  StartShow();
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  ASSERT_EQ(RunCommand({"wmctrl", "-c", "Form1"}, 10s, {"DISPLAY=" + display->Name()}), 0);
  std::this_thread::sleep_for(1000ms);
  EXPECT_TRUE(show.Running());
  EXPECT_TRUE(display->WindowExists("Form1"));
  TapEscape();
  ExpectEnd(1s, 0);
}

INSTANTIATE_TEST_SUITE_P(Phases, CloseRequest, ::testing::Values(1000, 7000), [](const auto& info) {
  return info.param < 5300 ? std::string("InTheFade") : std::string("InTheCaptions");
});

// Form1's window is 4680 x 3195 twips on the desktop, before full screen and after it.
TEST_F(ScreenTest, TheWindowHasItsClientSizeOnTheDesktop) {
  Child probe = display->Start(PROBE_BINARY, output.string());
  auto sizeBecomes = [&](std::pair<int, int> size) {
    for (int i = 0; i < 200 && display->WindowSize("Form1") != size; ++i)
      std::this_thread::sleep_for(25ms);
    return display->WindowSize("Form1") == size;
  };
  EXPECT_TRUE(sizeBecomes({312, 213})) << display->WindowSize("Form1").first;
  probe.Signal(SIGUSR1);
  EXPECT_TRUE(sizeBecomes({640, 480})) << display->WindowSize("Form1").first;
  probe.Signal(SIGUSR1);
  EXPECT_TRUE(sizeBecomes({312, 213})) << display->WindowSize("Form1").first;
  probe.Signal(SIGUSR1);
  int status = -1;
  ASSERT_TRUE(probe.Wait(5s, status));
  EXPECT_EQ(status, 0) << ReadFile(output.string());
}

TEST_F(ScreenTest, SigtermEndsTheShowPromptly) {
  StartShow();
  std::this_thread::sleep_for(1000ms);
  show.Signal(SIGTERM);
  ExpectEnd(1s, 128 + SIGTERM);
}

// Without its bitmap files beside it, the program names the first one missing.
class MissingArt : public ScreenTest,
                   public ::testing::WithParamInterface<std::pair<bool, const char*>> {};

TEST_P(MissingArt, TheReportNamesTheFile) {
  TempDir lonely;
  fs::copy_file(SHOW_BINARY, lonely.path + "/show");
  if (GetParam().first)
    fs::copy_file(std::string(SHOW_DIR) + "/tavren1.bmp", lonely.path + "/tavren1.bmp");
  StartShow(lonely.path + "/show");
  ExpectEnd(10s, 1);
  const std::string report = ReadFile(output.string());
  EXPECT_NE(report.find(lonely.path + "/" + GetParam().second), std::string::npos) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

INSTANTIATE_TEST_SUITE_P(Files, MissingArt,
                         ::testing::Values(std::pair{false, "tavren1.bmp"},
                                           std::pair{true, "tavren2.bmp"}));

// Wayland, natively: the whole show on weston with SDL's Wayland driver and an output scaled by
// 2, as a HiDPI screen. It plays to its end; the renderer's output is twice the window's size,
// and weston's screenshot is a recorded frame with each pixel a 2 x 2 block of screen pixels.
TEST_F(ScreenTest, UnderWaylandOnAScreenScaledBy2TheShowPlaysInRealPixels) {
  if (const std::string missing = MissingWestonTools();
      !missing.empty() && std::getenv("SHOW_SCREEN_TESTS_REQUIRED") == nullptr)
    GTEST_SKIP() << "no Wayland compositor for the test: missing " << missing;
  Open(1600, 1200);  // room for weston's window of 1280 x 960 pixels in its frame
  Frames();
  const Weston weston(*display, kPageW, kPageH, 2);
  ASSERT_TRUE(weston.Ready()) << weston.Error();
  TempDir dir;
  const std::string log = dir.path + "/presents.log";
  show = weston.Start(SHOW_BINARY, output.string(), {"TAVREN_PRESENT_LOG=" + log});
  std::this_thread::sleep_for(2000ms);

  const int32_t w = weston.pixelWidth, corner = 2 * RecordedFrames::kCorner;
  std::vector<uint8_t> shot, page;
  int frame = -1;
  for (int t = 0; t < 10 && frame < 0; ++t) {
    shot = weston.Screenshot();
    if (shot.size() != static_cast<size_t>(w) * weston.pixelHeight * 3) continue;
    page.clear();
    for (int32_t y = 0; y < kPageH; ++y)
      for (int32_t x = 0; x < kPageW; ++x)
        page.insert(page.end(), &shot[(2 * y * w + 2 * x) * 3], &shot[(2 * y * w + 2 * x) * 3 + 3]);
    frame = Frames().FindOutsideCorner(page);
  }
  ASSERT_GE(frame, 0) << "no screenshot shows a recorded frame; the last had " << shot.size()
                      << " bytes";
  for (int32_t y = 0; y < weston.pixelHeight; ++y)
    for (int32_t x = y < corner ? corner : 0; x < w; ++x)
      ASSERT_TRUE(std::equal(&shot[(y * w + x) * 3], &shot[(y * w + x) * 3 + 3],
                             &page[(y / 2 * kPageW + x / 2) * 3]))
          << "screen pixel " << x << "," << y << " differs from its page pixel";

  int status = -1;
  ASSERT_TRUE(show.Wait(90s, status)) << "the show did not end";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(output.string()), "");
  std::istringstream presents(ReadFile(log));
  std::string line;
  std::getline(presents, line);
  EXPECT_EQ(line.rfind("driver wayland ", 0), 0u) << line;
  int count = 0;
  while (std::getline(presents, line)) {
    double at = 0;
    int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "present %lf window %dx%d output %dx%d", &at, &windowW,
                          &windowH, &outputW, &outputH),
              5)
        << line;
    EXPECT_EQ(outputW, 2 * windowW) << line;
    EXPECT_EQ(outputH, 2 * windowH) << line;
    ++count;
  }
  EXPECT_EQ(count, expected::kShowFrames);
}

// The X server going away mid-show: the program's own one line, naming the operation that found
// the loss, instead of Xlib's message, and exit 1.
TEST_F(ScreenTest, ALostDisplayEndsTheShowWithOneLineNamingTheOperation) {
  StartShow();
  std::this_thread::sleep_for(1500ms);  // in the fade, which presents, pumps and polls
  display->Kill();
  int status = -1;
  ASSERT_TRUE(show.Wait(5s, status)) << "the show did not end";
  EXPECT_EQ(status, 1);
  const std::string report = ReadFile(output.string());
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  const std::regex line(
      "Run-time error: (\\w+) failed with 0x88760011: the display went away: the connection to "
      "the X server " +
      display->Name() + " was lost\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(report, match, line)) << report;
  const std::set<std::string> reaching = {"Flip", "PumpMessages", "GetAsyncKeyState"};
  EXPECT_TRUE(reaching.count(match[1])) << match[1] << " does not reach the display";
}

// A Wayland compositor that goes away leaves its connection failed: the next page fails to be
// presented, and the Flip's one line says so.
TEST_F(ScreenTest, UnderWaylandALostCompositorEndsTheShowWithTheFlipsReport) {
  if (const std::string missing = MissingWestonTools();
      !missing.empty() && std::getenv("SHOW_SCREEN_TESTS_REQUIRED") == nullptr)
    GTEST_SKIP() << "no Wayland compositor for the test: missing " << missing;
  Open(1600, 1200);
  Weston weston(*display, kPageW, kPageH, 1);
  ASSERT_TRUE(weston.Ready()) << weston.Error();
  show = weston.Start(SHOW_BINARY, output.string());
  std::this_thread::sleep_for(1500ms);
  weston.Kill();
  int status = -1;
  ASSERT_TRUE(show.Wait(5s, status)) << "the show did not end";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadFile(output.string()),
            "Run-time error: Flip failed with 0x88760011: the display went away: the connection "
            "to the Wayland compositor wayland-0 was lost\n");
}

TEST(NoDisplay, TheProgramSaysThereIsNone) {
  TempDir dir;
  const std::string log = dir.path + "/nodisplay.log";
  Child show({SHOW_BINARY},
             {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "SDL_VIDEODRIVER="}, log);
  int status = -1;
  ASSERT_TRUE(show.Wait(10s, status));
  EXPECT_NE(status, 0);
  const std::string report = ReadFile(log);
  EXPECT_EQ(report.rfind("Run-time error: no display", 0), 0u) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

}  // namespace
