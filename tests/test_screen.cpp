// The real program on a real X display, looked at and typed at as a person would: what shows
// is always one of the frames show-record writes for the same art.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/presentation.h"
#include "platform/sharp_picture.h"
#include "tests/bmp_writer.h"
#include "tests/expected_show.h"
#include "tests/process.h"
#include "tests/screen_model.h"
#include "tests/show_fixture.h"
#include "tests/weston.h"
#include "tests/xdisplay.h"

namespace {

// One present of the present log: "present 1234.567 window 640x480 output 1280x960".
struct Present {
  std::string line;
  double at = 0;
  int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
};

// The presents of the log at `path`, its first line (the driver and renderer) in `first`; a line
// that is no present fails the test.
std::vector<Present> ReadPresents(const std::string& path, std::string& first) {
  std::istringstream lines(ReadFile(path));
  std::getline(lines, first);
  std::vector<Present> presents;
  for (std::string line; std::getline(lines, line);) {
    Present p{line};
    if (std::sscanf(line.c_str(), "present %lf window %dx%d output %dx%d", &p.at, &p.windowW,
                    &p.windowH, &p.outputW, &p.outputH) != 5)
      ADD_FAILURE() << "not a present: " << line;
    presents.push_back(p);
  }
  return presents;
}

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kPageW = expected::kScreenW, kPageH = expected::kScreenH;

uint64_t Hash(const std::vector<uint8_t>& bytes) {
  return PageHash(bytes);
}

// Red, green, blue of a recorder frame file.
std::vector<uint8_t> FrameRgb(const std::string& path) {
  return RgbOf(ReadFramePixels(path));
}

// Every frame that show-record writes for the show's own art, or the art in `assets`, known by
// its colour bytes. Under ctest the shipped show's frames are recorded once for all the screen
// tests, in the folder that SHOW_SCREEN_FRAMES names (the fixture `frames`); a test run
// alone records them itself.
class RecordedFrames {
 public:
  explicit RecordedFrames(const std::string& assets = SHOW_DIR) {
    const char* shared = std::getenv("SHOW_SCREEN_FRAMES");
    if (assets == SHOW_DIR && shared != nullptr && *shared != '\0') {
      folder_ = shared;
    } else {
      own_ = std::make_unique<TempDir>();
      folder_ = own_->path;
      const int status = RunCommand({RECORD_BINARY, "--out", folder_, "--assets", assets}, 120s, {},
                                    folder_ + "/record.log");
      EXPECT_EQ(status, 0) << ReadFile(folder_ + "/record.log");
    }
    for (int i = 0; i < expected::kShowFrames; ++i) {
      const std::vector<uint8_t> rgb = FrameRgb(Path(i));
      byHash_.emplace(Hash(rgb), i);
      byLowerHash_.emplace(LowerHash(rgb), i);
    }
  }
  // The colours of frame `i`.
  std::vector<uint8_t> Page(int i) const { return FrameRgb(Path(i)); }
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
  std::string Path(int i) const { return folder_ + "/" + FrameFileName(i); }
  std::unique_ptr<TempDir> own_;
  std::string folder_;
  std::multimap<uint64_t, int> byHash_, byLowerHash_;
};

// The page as a screen of `width` x `height` shows it, one screen pixel from the middle of each
// page pixel's area.
std::vector<uint8_t> PageOnScreen(const std::vector<uint8_t>& shot, int32_t width, int32_t height) {
  const Placement p = PlacePage(width, height, Scale::Nearest);
  std::vector<uint8_t> page;
  if (shot.size() != static_cast<size_t>(width) * height * 3) return page;
  for (int32_t y = 0; y < kPageH; ++y)
    for (int32_t x = 0; x < kPageW; ++x) {
      const int32_t sx = p.x + static_cast<int32_t>((x + 0.5) * p.width / kPageW);
      const int32_t sy = p.y + static_cast<int32_t>((y + 0.5) * p.height / kPageH);
      const uint8_t* px = &shot[(static_cast<size_t>(sy) * width + sx) * 3];
      page.insert(page.end(), px, px + 3);
    }
  return page;
}

std::vector<uint8_t> PageOnScreen(const std::vector<uint8_t>& shot, const XDisplay& d) {
  return PageOnScreen(shot, d.width, d.height);
}

// Whether a test that lacks the tools in `missing` skips: on a packager's build machine, which
// may have no X server to start; the project's own runs insist, and such a test fails instead.
bool SkipsFor(const std::string& missing) {
  return !missing.empty() && std::getenv("SHOW_SCREEN_TESTS_REQUIRED") == nullptr;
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
    if (const std::string missing = MissingScreenTools(); SkipsFor(missing))
      GTEST_SKIP() << "no X display for the screen tests: missing " << missing;
    display = std::make_unique<XDisplay>(width, height);
    ASSERT_TRUE(display->Ready()) << display->Error();
    output = fs::temp_directory_path() / ("screen-" + std::to_string(getpid()) + ".log");
  }
  // Monitors side by side, for the choice of one.
  void OpenMonitors(const std::vector<std::pair<int, int>>& monitors) {
    if (const std::string missing = MissingMonitorTools(); SkipsFor(missing))
      GTEST_SKIP() << "no X display for the screen tests: missing " << missing;
    display = std::make_unique<XDisplay>(monitors);
    ASSERT_TRUE(display->Ready()) << display->Error();
  }
  void SetUp() override { Open(kPageW, kPageH); }  // a screen of the page's own size
  void TearDown() override { fs::remove(output); }

  // Starts the show and waits for its window, unless it ends first; the time it was started.
  // Its output and error go to `to` (a terminal's name), or to the file `output`.
  Clock::time_point StartShow(const std::vector<std::string>& arguments = {},
                              const std::string& program = SHOW_BINARY,
                              const std::vector<std::string>& environment = {},
                              const std::string& to = "") {
    const auto started = Clock::now();
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    show = display->Start(command, to.empty() ? output.string() : to, environment);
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
  // Runs the show with `arguments` to its end; its exit status, its output in `output`.
  int RunShow(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {SHOW_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Child run = display->Start(command, output.string());
    int status = -1;
    return run.Wait(10s, status) ? status : -1;
  }
  // The pixels of the pointer the X server shows now that are not wholly transparent; -1 when
  // it cannot be read.
  int VisiblePointerPixels() const {
    const std::string log = output.string() + ".pointer";
    const int status = RunCommand({POINTER_BINARY}, 10s, {"DISPLAY=" + display->Name()}, log);
    const std::string text = ReadFile(log);
    fs::remove(log);
    int w = 0, h = 0, seen = -1;
    if (status != 0 || std::sscanf(text.c_str(), "%dx%d %d", &w, &h, &seen) != 3) return -1;
    return seen;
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

  // The show ends with exit 1 and one line matching `line`, whose first group names an
  // operation that reaches the display.
  void ExpectLostDisplayLine(const std::regex& line) {
    int status = -1;
    ASSERT_TRUE(show.Wait(5s, status)) << "the show did not end";
    EXPECT_EQ(status, 1);
    const std::string report = ReadFile(output.string());
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(report, match, line)) << report;
    const std::set<std::string> reaching = {"Flip", "PumpMessages", "GetAsyncKeyState"};
    EXPECT_TRUE(reaching.count(match[1])) << match[1] << " does not reach the display";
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

// Each way of scaling on a wide screen, a 16:10-like laptop screen and a 5:4 screen, against
// its model computed from the recorded frame that the screenshot shows. Exact where the
// picture is the page by nearest pixels (integer, whole multiples, nearest); sharp within a
// tolerance on the pixels next to page pixel edges that plain nearest and plain linear
// pictures of the same frame both exceed, and exact on the pixels that lie within one page
// pixel.
struct ScalingCase {
  int32_t width, height;
  Scale scale;
};

void PrintTo(const ScalingCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height << " " << ScaleName(c.scale);
}

class Scaling : public ScreenTest, public ::testing::WithParamInterface<ScalingCase> {};

TEST_P(Scaling, ThePictureIsItsModelOfTheFrameShown) {
  constexpr int kSharpTolerance = 4;  // of 255, on edges of at least kStrongEdge
  const auto [w, h, scale] = GetParam();
  Open(w, h);
  Frames();
  StartShow({"--scale", std::string(ScaleName(scale))});
  std::this_thread::sleep_for(3000ms);  // well into the fade in, where the stars are bright
  const Placement place = PlacePage(w, h, scale);
  std::vector<uint8_t> shot, page;
  PixelSets sets;
  int frame = -1;
  for (int t = 0; t < 6 && frame < 0; ++t) {
    shot = display->Screenshot();
    if (shot.empty()) continue;
    for (int i = 1; i < kFadeEnd && frame < 0; ++i) {
      page = Frames().Page(i);
      sets = Classify(page, w, h, place);
      if (WholePixelsMatch(shot, sets)) frame = i;
    }
  }
  TapEscape();
  ExpectEnd(1s, 0);
  ASSERT_GE(frame, 0) << "no screenshot shows a fade frame on the pixels that lie within one "
                         "page pixel";
  if (!Filtered(place, scale)) {
    EXPECT_EQ(UnlikeNearest(shot, page, w, h, place), 0)
        << "screen pixels unlike the nearest model of frame " << frame;
    return;
  }
  EXPECT_EQ(LitOutside(shot, w, h, place), 0);
  ASSERT_GT(sets.edges.size(), 1000u) << "too few strong edges in frame " << frame;
  const auto sharp = LinearModel(page, w, h, place, place.multiple);
  EXPECT_LE(EdgeError(shot, sharp, sets), kSharpTolerance) << "frame " << frame;
  // The same judgement would refuse a picture scaled straight from the page either way.
  EXPECT_GT(EdgeError(NearestModel(page, w, h, place), sharp, sets), kSharpTolerance);
  EXPECT_GT(EdgeError(LinearModel(page, w, h, place, 1), sharp, sets), kSharpTolerance);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Screens, Scaling,
    ::testing::Values(ScalingCase{1920, 1080, Scale::Sharp}, ScalingCase{1920, 1080, Scale::Integer},
                      ScalingCase{1920, 1080, Scale::Nearest}, ScalingCase{1366, 768, Scale::Sharp},
                      ScalingCase{1366, 768, Scale::Integer}, ScalingCase{1366, 768, Scale::Nearest},
                      ScalingCase{1280, 1024, Scale::Sharp}, ScalingCase{1280, 1024, Scale::Integer},
                      ScalingCase{1280, 1024, Scale::Nearest}),
    [](const auto& info) {
      return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
             std::string(ScaleName(info.param.scale));
    });
// clang-format on

// The screen the processor's sharp picture of `page` makes: the picture in its place, black
// around it. The filter treats each byte of a pixel alike, so the page's red, green and blue go
// through it in that order, as the fourth byte of a pixel.
std::vector<uint8_t> SharpScreen(const std::vector<uint8_t>& page, int32_t screenW,
                                 int32_t screenH) {
  const Placement place = PlacePage(screenW, screenH, Scale::Sharp);
  std::vector<uint8_t> quads(static_cast<size_t>(kPageW) * kPageH * 4, 0);
  for (size_t i = 0; i < static_cast<size_t>(kPageW) * kPageH; ++i)
    std::copy(&page[i * 3], &page[i * 3] + 3, &quads[i * 4]);
  SharpPicture sharp(place.width, place.height, place.multiple);
  std::vector<uint8_t> picture(static_cast<size_t>(place.width) * place.height * 4);
  sharp.Draw(quads.data(), kPageW * 4, picture.data(), place.width * 4);
  std::vector<uint8_t> screen(static_cast<size_t>(screenW) * screenH * 3, 0);
  for (int32_t y = 0; y < place.height; ++y)
    for (int32_t x = 0; x < place.width; ++x)
      std::copy(&picture[(static_cast<size_t>(y) * place.width + x) * 4],
                &picture[(static_cast<size_t>(y) * place.width + x) * 4] + 3,
                &screen[(static_cast<size_t>(place.y + y) * screenW + place.x + x) * 3]);
  return screen;
}

// Xvfb has no graphics device, so whichever renderer SDL takes there (OpenGL on Mesa's
// rasteriser, or SDL's own) draws on the processor, and the sharp picture is made there: at
// 1920 x 1080 the screen is that picture of the frame it shows, byte for byte, in the fade,
// where the whole page changes each frame, and in the captions, where a strip of it is made
// again each frame over the picture kept. The present log's first line says where it was made.
struct Renderer {
  const char* name;
  std::vector<std::string> environment;
  const char* logged;  // the start of the log's first line
};

class SharpOnTheProcessor : public ScreenTest, public ::testing::WithParamInterface<Renderer> {
 protected:
  // A screenshot showing a recorded frame in [from, to), and the screen bytes unlike that
  // frame's picture made on the processor; the frame is -1 when no screenshot showed one.
  std::pair<int, int64_t> ShownFrame(int from, int to) {
    for (int t = 0; t < 20; ++t) {
      const std::vector<uint8_t> shot = display->Screenshot();
      const int frame = Frames().Find(PageOnScreen(shot, *display));
      if (frame < from || frame >= to) continue;
      const std::vector<uint8_t> expected =
          SharpScreen(Frames().Page(frame), display->width, display->height);
      int64_t unlike = 0;
      for (size_t i = 0; i < shot.size(); ++i) unlike += shot[i] != expected[i];
      return {frame, unlike};
    }
    return {-1, 0};
  }
};

TEST_P(SharpOnTheProcessor, TheScreenIsThePictureMadeThereExactly) {
  Open(1920, 1080);
  Frames();
  TempDir dir;
  const std::string log = dir.path + "/presents.log";
  std::vector<std::string> environment = GetParam().environment;
  environment.push_back("TAVREN_PRESENT_LOG=" + log);
  const auto started = StartShow({}, SHOW_BINARY, environment);
  std::this_thread::sleep_until(started + 2500ms);
  const auto [fade, fadeUnlike] = ShownFrame(1, kFadeEnd);
  std::this_thread::sleep_until(started + 7500ms);  // well into the captions
  const auto [caption, captionUnlike] = ShownFrame(kFadeEnd, kCaptionEnd);
  TapEscape();
  ExpectEnd(1s, 0);
  ASSERT_GE(fade, 0) << "no screenshot shows a fade frame";
  EXPECT_EQ(fadeUnlike, 0) << "screen bytes unlike the sharp picture of fade frame " << fade;
  ASSERT_GE(caption, 0) << "no screenshot shows a caption frame";
  EXPECT_EQ(captionUnlike, 0) << "screen bytes unlike the sharp picture of caption frame "
                              << caption;
  const std::string text = ReadFile(log);
  const std::string first = text.substr(0, text.find('\n'));
  EXPECT_EQ(first.rfind(GetParam().logged, 0), 0u) << first;
  EXPECT_TRUE(first.ends_with(", sharp on the processor")) << first;
}

INSTANTIATE_TEST_SUITE_P(Renderers, SharpOnTheProcessor,
                         ::testing::Values(Renderer{"TheDefault", {}, "driver x11 renderer "},
                                           Renderer{"SdlsOwn",
                                                    {"SDL_RENDER_DRIVER=software"},
                                                    "driver x11 renderer software,"}),
                         [](const auto& info) { return std::string(info.param.name); });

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
  Child probe = display->Start({PROBE_BINARY}, output.string());
  auto sizeBecomes = [&](std::pair<int, int> size) {
    for (int i = 0; i < 200 && display->WindowSize("Form1") != size; ++i)
      std::this_thread::sleep_for(25ms);
    return display->WindowSize("Form1") == size;
  };
  EXPECT_TRUE(sizeBecomes({312, 213})) << display->WindowSize("Form1").first;
  probe.Signal(SIGUSR1);
  EXPECT_TRUE(sizeBecomes({kPageW, kPageH})) << display->WindowSize("Form1").first;
  probe.Signal(SIGUSR1);
  EXPECT_TRUE(sizeBecomes({312, 213})) << display->WindowSize("Form1").first;
  probe.Signal(SIGUSR1);
  int status = -1;
  ASSERT_TRUE(probe.Wait(5s, status));
  EXPECT_EQ(status, 0) << ReadFile(output.string());
}

// --window N: an ordinary window of N times the page, on the desktop beside others; a close
// request ends the show as Escape does, in the fade, where the show pumps messages, and in the
// captions, where it pumps none.
class WindowClose : public ScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(WindowClose, EndsTheShow) {
  Open(1920, 1080);
  const auto started = StartShow({"--window", "2"});
  for (int i = 0; i < 100 && display->WindowSize("Form1") != std::pair{1280, 960}; ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(display->WindowSize("Form1"), (std::pair{1280, 960}));
  std::this_thread::sleep_until(started + std::chrono::milliseconds(GetParam()));
  ASSERT_EQ(RunCommand({"wmctrl", "-c", "Form1"}, 10s, {"DISPLAY=" + display->Name()}), 0);
  ExpectEnd(1s, 0);
  EXPECT_EQ(ReadFile(output.string()), "");
}

INSTANTIATE_TEST_SUITE_P(Phases, WindowClose, ::testing::Values(1000, 7000), [](const auto& info) {
  return info.param < 5300 ? std::string("InTheFade") : std::string("InTheCaptions");
});

// What the system cannot give is refused before the show starts, saying what it can give.
struct RefusedCase {
  int32_t width, height;
  std::vector<std::string> arguments;
  std::string says;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.width << "x" << c.height;
  for (const std::string& a : c.arguments) *out << " " << a;
}

class Refused : public ScreenTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, WithExit2AndTheUsage) {
  const RefusedCase& c = GetParam();
  if (c.width != kPageW || c.height != kPageH) Open(c.width, c.height);
  EXPECT_EQ(RunShow(c.arguments), 2);
  const std::string report = ReadFile(output.string());
  EXPECT_NE(report.find(c.says), std::string::npos) << report;
  EXPECT_NE(report.find("\nusage: tavren "), std::string::npos) << report;
  // The refusal, then the usage's two lines: the options it plays with, and --help | --version.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Options, Refused,
    ::testing::Values(
        RefusedCase{1920, 1080, {"--window", "3"},
                    "tavren: a window of 1920 x 1440 does not fit: the desktop of monitor 0 has "
                    "room for 1920 x 1080; the largest that fits is --window 2\n"},
        RefusedCase{kPageW, kPageH, {"--display", "1"},
                    "tavren: there is no monitor 1: this system has 1 monitor, number 0\n"}),
    [](const auto& info) { return info.index == 0 ? "WindowTooLarge" : "NoSuchMonitor"; });
// clang-format on

// Red, green, blue of the rectangle of `shot` (a screen `screenW` wide) at x, y of w x h.
std::vector<uint8_t> Crop(const std::vector<uint8_t>& shot, int32_t screenW, int32_t x, int32_t y,
                          int32_t w, int32_t h) {
  std::vector<uint8_t> part;
  for (int32_t row = y; row < y + h; ++row) {
    const auto from = shot.begin() + (static_cast<ptrdiff_t>(row) * screenW + x) * 3;
    part.insert(part.end(), from, from + w * 3);
  }
  return part;
}

// --display 1 on two monitors side by side: the picture fills the second, which is 5:4, as its
// model says, and the first stays as it was.
TEST_F(ScreenTest, TheChosenMonitorShowsThePictureAndTheOtherNothing) {
  OpenMonitors({{1920, 1080}, {1280, 1024}});
  Frames();
  const auto before = display->Screenshot();
  ASSERT_FALSE(before.empty());
  StartShow({"--display", "1"});
  std::this_thread::sleep_for(2000ms);
  const Placement place = PlacePage(1280, 1024, Scale::Sharp);
  std::vector<uint8_t> shot, second, page;
  int frame = -1;
  for (int t = 0; t < 6 && frame < 0; ++t) {
    shot = display->Screenshot();
    if (shot.empty()) continue;
    second = Crop(shot, display->width, 1920, 0, 1280, 1024);
    for (int i = 1; i < kFadeEnd && frame < 0; ++i) {
      page = Frames().Page(i);
      if (WholePixelsMatch(second, Classify(page, 1280, 1024, place))) frame = i;
    }
  }
  TapEscape();
  ExpectEnd(1s, 0);
  ASSERT_GE(frame, 0) << "no screenshot shows a fade frame on the second monitor";
  EXPECT_EQ(UnlikeNearest(second, page, 1280, 1024, place), 0);
  EXPECT_EQ(Crop(shot, display->width, 0, 0, 1920, 1080),
            Crop(before, display->width, 0, 0, 1920, 1080));
  EXPECT_EQ(RunShow({"--display", "2"}), 2);
  EXPECT_NE(ReadFile(output.string())
                .find("there is no monitor 2: this system has 2 monitors, numbered 0 to 1\n"),
            std::string::npos)
      << ReadFile(output.string());
}

// Full screen, the pointer is not drawn over the picture and is back when the show ends; a
// window leaves it alone. What the server shows as the pointer is read, not what SDL says.
TEST_F(ScreenTest, ThePointerIsHiddenOverTheShowAndBackAfterIt) {
  EXPECT_GT(VisiblePointerPixels(), 0) << "the desktop shows no pointer to begin with";
  StartShow();
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(VisiblePointerPixels(), 0);
  TapEscape();
  ExpectEnd(1s, 0);
  EXPECT_GT(VisiblePointerPixels(), 0);
}

TEST_F(ScreenTest, InAWindowThePointerIsLeftAlone) {
  Open(1280, 1024);
  StartShow({"--window"});
  std::this_thread::sleep_for(1000ms);
  ASSERT_TRUE(display->XDoTool({"mousemove", "640", "512"}));  // the window's middle
  std::this_thread::sleep_for(100ms);
  EXPECT_GT(VisiblePointerPixels(), 0);
  TapEscape();
  ExpectEnd(1s, 0);
}

// Alt+Enter twice in the captions on 1920 x 1080: from full screen to a window of the largest
// whole multiple that fits (1280 x 960) and back, or from --window 1 to full screen and back.
// After each switch the picture is the frame shown at its new scale (the page doubled exactly
// in the window, sharp full screen, judged as the scaling tests judge them), the pointer shown
// over a window and hidden full screen. The show plays on to its own end with every frame
// presented, each drawn at the size the window had then.
struct SwitchCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::pair<int32_t, int32_t>> sizes;  // the window's, from the start
};

class AltEnter : public ScreenTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(AltEnter, InTheCaptionsSwitchesAndBackAndTheShowPlaysOn) {
  constexpr int kSharpTolerance = 4;  // as the scaling tests judge sharp
  const SwitchCase& c = GetParam();
  Open(1920, 1080);
  Frames();
  TempDir dir;
  const std::string log = dir.path + "/presents.log";
  const auto started = StartShow(c.arguments, SHOW_BINARY, {"TAVREN_PRESENT_LOG=" + log});
  std::this_thread::sleep_until(started + 7000ms);
  int after = kFadeEnd - 1;  // the last frame seen
  for (size_t i = 1; i < c.sizes.size(); ++i) {
    const int32_t w = c.sizes[i].first, h = c.sizes[i].second;
    const bool fullScreen = w == display->width && h == display->height;
    ASSERT_TRUE(display->XDoTool({"key", "--delay", "0", "alt+Return"}));
    // The window's area once it has its new size and the window manager has put it wholly on
    // the screen; all -1 when it does not come to be.
    auto placed = [&] {
      for (int t = 0; t < 200; ++t) {
        const XDisplay::Area area = display->WindowArea("Form1");
        if (area.width == w && area.height == h && area.x >= 0 && area.y >= 0 &&
            area.x + w <= display->width && area.y + h <= display->height)
          return area;
        std::this_thread::sleep_for(25ms);
      }
      return XDisplay::Area{-1, -1, -1, -1};
    };
    XDisplay::Area area = placed();
    ASSERT_EQ((std::vector{area.width, area.height}), (std::vector{w, h}))
        << "after Alt+Enter " << i << ": " << ReadFile(output.string());
    if (fullScreen) {
      EXPECT_EQ(std::pair(area.x, area.y), std::pair(0, 0));
    }
    // Screenshots until the window's area shows a caption frame later than the last seen; the
    // area read again each time, in case the window manager was still moving the window.
    std::vector<uint8_t> picture;
    int frame = -1;
    for (int t = 0; t < 10 && frame < 0; ++t) {
      const std::vector<uint8_t> shot = display->Screenshot();
      area = placed();
      if (shot.empty() || area.width != w || area.height != h) continue;
      picture = Crop(shot, display->width, area.x, area.y, w, h);
      const int index = Frames().Find(PageOnScreen(picture, w, h));
      if (index > after && index < kCaptionEnd) frame = index;
    }
    ASSERT_GE(frame, 0) << "after Alt+Enter " << i << " no screenshot shows a later caption frame";
    after = frame;
    const Placement place = PlacePage(w, h, Scale::Sharp);
    const std::vector<uint8_t> page = Frames().Page(frame);
    if (Filtered(place, Scale::Sharp)) {
      const PixelSets sets = Classify(page, w, h, place);
      EXPECT_TRUE(WholePixelsMatch(picture, sets)) << "frame " << frame;
      EXPECT_EQ(LitOutside(picture, w, h, place), 0);
      EXPECT_LE(EdgeError(picture, LinearModel(page, w, h, place, place.multiple), sets),
                kSharpTolerance);
    } else {
      EXPECT_EQ(UnlikeNearest(picture, page, w, h, place), 0) << "frame " << frame;
    }
    ASSERT_TRUE(display->XDoTool(
        {"mousemove", std::to_string(area.x + w / 2), std::to_string(area.y + h / 2)}));
    std::this_thread::sleep_for(100ms);
    if (fullScreen) {
      EXPECT_EQ(VisiblePointerPixels(), 0) << "the pointer shows over the full screen";
    } else {
      EXPECT_GT(VisiblePointerPixels(), 0) << "no pointer over the window";
    }
  }

  ExpectEnd(60s, 0);
  EXPECT_EQ(ReadFile(output.string()), "");
  // Every frame reached the screen, at the window's size in turn.
  std::string first;
  const std::vector<Present> presents = ReadPresents(log, first);
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (const Present& p : presents) {
    EXPECT_EQ(std::pair(p.outputW, p.outputH), std::pair(p.windowW, p.windowH)) << p.line;
    if (sizes.empty() || sizes.back() != std::pair(p.windowW, p.windowH))
      sizes.emplace_back(p.windowW, p.windowH);
  }
  EXPECT_EQ(presents.size(), size_t{expected::kShowFrames});
  EXPECT_EQ(sizes, c.sizes);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, AltEnter,
    ::testing::Values(
        SwitchCase{"FromFullScreen", {}, {{1920, 1080}, {1280, 960}, {1920, 1080}}},
        SwitchCase{"FromAWindow", {"--window", "1"}, {{640, 480}, {1920, 1080}, {640, 480}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The window carries the program's icon as a window manager reads it: _NET_WM_ICON holds the
// picture the package installs as hicolor/64x64/apps/tavren.png, pixel for pixel, that file
// read by ImageMagick.
TEST_F(ScreenTest, TheWindowCarriesTheIconThePackageInstalls) {
  TempDir dir;
  const std::string png = std::string(ICON_DIR) + "/hicolor/64x64/apps/tavren.png";
  ASSERT_EQ(RunCommand({"convert", png, "-depth", "8", "rgba:" + dir.path + "/icon.rgba"}, 20s, {},
                       dir.path + "/convert.log"),
            0)
      << ReadFile(dir.path + "/convert.log");
  const std::string rgba = ReadFile(dir.path + "/icon.rgba");
  ASSERT_EQ(rgba.size(), 64u * 64 * 4);
  const auto started = StartShow();
  // The window is named as it is made and given its icon just after: read until it has one.
  const std::string property = dir.path + "/xprop.log";
  std::string text;
  for (int t = 0; t < 100 && text.rfind("_NET_WM_ICON = ", 0) != 0; ++t) {
    if (t > 0) std::this_thread::sleep_for(20ms);
    RunCommand({"xprop", "-name", "Form1", "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"},
               10s, {"DISPLAY=" + display->Name()}, property);
    text = ReadFile(property);
  }
  std::this_thread::sleep_until(started + 1000ms);  // in the fade, the window taking keys
  TapEscape();
  ExpectEnd(1s, 0);
  // "_NET_WM_ICON = 64, 64, ARGB, ARGB, ...": the size, then each pixel as one number.
  ASSERT_EQ(text.rfind("_NET_WM_ICON = ", 0), 0u) << text.substr(0, 200);
  std::istringstream numbers(text.substr(text.find('=') + 1));
  std::vector<uint64_t> values;
  for (std::string item; std::getline(numbers, item, ',');) values.push_back(std::stoull(item));
  ASSERT_EQ(values.size(), 2u + 64 * 64);
  EXPECT_EQ(values[0], 64u);
  EXPECT_EQ(values[1], 64u);
  int unlike = 0;
  for (size_t i = 0; i < 64 * 64; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(&rgba[i * 4]);
    const uint64_t argb = uint64_t{p[3]} << 24 | uint64_t{p[0]} << 16 | uint64_t{p[1]} << 8 | p[2];
    unlike += values[2 + i] != argb;
  }
  EXPECT_EQ(unlike, 0) << "pixels of the window's icon unlike the installed 64 x 64 one";
}

TEST_F(ScreenTest, SigtermEndsTheShowPromptly) {
  StartShow();
  std::this_thread::sleep_for(1000ms);
  show.Signal(SIGTERM);
  ExpectEnd(1s, 128 + SIGTERM);
}

// The line after a report of art that cannot be read.
const std::string kMakeAShow =
    "tavren: make a show with tavren-make PICTURE CAPTIONS.txt --out DIR and play it with --assets "
    "DIR, or point --assets at a folder holding tavren1.bmp and tavren2.bmp\n";

// Without its bitmap files beside it, the program names the first one missing.
class MissingArt : public ScreenTest,
                   public ::testing::WithParamInterface<std::pair<bool, const char*>> {};

TEST_P(MissingArt, TheReportNamesTheFile) {
  TempDir lonely;
  fs::copy_file(SHOW_BINARY, lonely.path + "/tavren");
  if (GetParam().first)
    fs::copy_file(std::string(SHOW_DIR) + "/tavren1.bmp", lonely.path + "/tavren1.bmp");
  StartShow({}, lonely.path + "/tavren");
  ExpectEnd(10s, 1);
  const std::string report = ReadFile(output.string());
  EXPECT_NE(report.find(lonely.path + "/" + GetParam().second), std::string::npos) << report;
  // The report's line, then the way on: make a show, or point --assets at one.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;
  EXPECT_NE(report.find("\n" + kMakeAShow), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Files, MissingArt,
                         ::testing::Values(std::pair{false, "tavren1.bmp"},
                                           std::pair{true, "tavren2.bmp"}),
                         [](const auto& info) { return CaseName({info.param.second}); });

#ifdef MAKE_BINARY
// Art of one's own, made by tavren-make from a picture of 800 x 600 and given by a relative
// path with a trailing separator: the screen shows the recorder's frames of the same art,
// with no word said; a background of another size gets its one warning line first.
class OwnArt : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (IsSkipped()) return;
    ::Picture p{800, 600, std::vector<uint32_t>(800 * 600)};
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 0; x < 800; ++x)
        p.rgb[size_t(y) * 800 + x] = uint32_t((x % 200) << 16 | (y % 150) << 8 | ((x + y) % 90));
    const std::vector<uint8_t> bmp = WriteBmp(p, BmpLayout::Rgb24);
    picture = dir.path + "/picture.bmp";
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    std::ofstream(dir.path + "/captions.txt")
        << "One\nTwo\nThree\n\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\nFive\n";
    art = dir.path + "/art";
    ASSERT_EQ(RunCommand({MAKE_BINARY, picture, dir.path + "/captions.txt", "--out", art}, 60s, {},
                         dir.path + "/make.log"),
              0)
        << ReadFile(dir.path + "/make.log");
  }
  TempDir dir;
  std::string picture, art;
};

TEST_F(OwnArt, PlaysAsTheRecorderRecordsIt) {
  const RecordedFrames own(art);
  StartShow({"--assets", fs::relative(art).string() + "/"});
  std::this_thread::sleep_for(1500ms);
  auto screenFrame = [&](int from, int to, int tries) {
    for (int t = 0; t < tries; ++t) {
      const int index = own.Find(PageOnScreen(display->Screenshot(), *display));
      if (index >= from && index < to) return index;
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  };
  EXPECT_GE(screenFrame(0, kFadeEnd, 8), 0) << "no screenshot equals a fade frame of the art";
  std::this_thread::sleep_for(5000ms);
  EXPECT_GE(screenFrame(kFadeEnd, kCaptionEnd, 30), 0)
      << "no screenshot equals a caption frame of the art";
  TapEscape();
  ExpectEnd(1s, 0);
  EXPECT_EQ(ReadFile(output.string()), "");
}

// --captions read through a pipe, as a screen reader's terminal reads it: each line of the art's
// words as its band shows, an empty line as it goes, in order, and nothing else; the show plays
// to its end as ever. (How closely the lines follow the screen is measured by
// tools/measure-captions, not asserted here.)
TEST_F(OwnArt, CaptionsSaysEachLineInOrderThroughAPipe) {
  const auto started = StartShow(
      {"-c", "\"$0\" --window --assets \"$1\" --captions | cat", SHOW_BINARY, art}, "/bin/sh");
  ExpectEnd(90s, 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  EXPECT_GE(took.count(), 30000);
  EXPECT_EQ(ReadFile(output.string()),
            "One\n\nTwo\n\nThree\n\n\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\n\nFive\n\n");
}

// --captions into a pipe that is full and whose reader never reads, as a terminal whose output
// is stopped (Ctrl+S) takes nothing: the show plays to its end on time, the lines that could not
// go out are dropped, and one line on the standard error says how many, at the end. (Held up,
// the show would wait for the reader's two minutes.)
TEST_F(OwnArt, CaptionsIntoAStalledReaderNeverHoldTheShowUp) {
  const auto started = StartShow({"-c",
                                  "exec 3> >(exec sleep 120); head -c 65536 /dev/zero >&3; "
                                  "exec \"$0\" --window --assets \"$1\" --captions >&3",
                                  SHOW_BINARY, art},
                                 "/bin/bash");
  ExpectEnd(45s, 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  EXPECT_GE(took.count(), 30000);
  // Five bands of words, each a line and an empty line after it; none gets through.
  EXPECT_EQ(ReadFile(output.string()),
            "tavren: --captions: 10 of the 10 lines were not written, as the standard output took "
            "them no faster\n");
}

// A terminal of the test's own (a pseudo-terminal, raw, so that it passes bytes as written):
// its name, and what its other end has read once the program is gone.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    name_ = ptsname(master_);
    slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave_ < 0 || tcgetattr(slave_, &raw) != 0) return;
    cfmakeraw(&raw);
    ready_ = tcsetattr(slave_, TCSANOW, &raw) == 0 &&
             fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) == 0;
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool Ready() const { return ready_; }
  const std::string& Name() const { return name_; }
  // Its output stopped, as Ctrl+S stops it, or going again.
  bool Flow(bool on) const { return tcflow(slave_, on ? TCOON : TCOOFF) == 0; }
  std::string Said() const {
    std::string said;
    char bytes[4096];
    for (ssize_t n; (n = read(master_, bytes, sizeof bytes)) > 0;) said.append(bytes, size_t(n));
    return said;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
  bool ready_ = false;
};

// Warnings before the show, of a background of another size and of a captions.txt it cannot
// use, on a terminal whose output is stopped (tcflow TCOOFF, as Ctrl+S) that holds the show's
// output and error: the show plays to its end on time, and what it could not say is left
// unsaid (held up, it would wait for the terminal before its first frame). The same terminal
// flowing hears the two warnings, each once.
TEST_F(OwnArt, WarningsOnAStoppedTerminalNeverHoldTheShowUp) {
  fs::copy_file(picture, art + "/tavren1.bmp", fs::copy_options::overwrite_existing);
  std::ofstream(art + "/captions.txt") << "One\nT\x1B]0;wo\x07\n";
  const Terminal terminal;
  ASSERT_TRUE(terminal.Ready()) << "no pseudo-terminal: " << std::strerror(errno);
  const std::vector<std::string> args = {"--window", "--assets", art, "--captions"};
  ASSERT_TRUE(terminal.Flow(false));
  const auto started = StartShow(args, SHOW_BINARY, {}, terminal.Name());
  ExpectEnd(45s, 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  EXPECT_GE(took.count(), 30000);
  ASSERT_TRUE(terminal.Flow(true));
  EXPECT_EQ(terminal.Said(), "") << "the terminal's output was not stopped";

  StartShow(args, SHOW_BINARY, {}, terminal.Name());
  std::this_thread::sleep_for(1000ms);
  TapEscape();
  ExpectEnd(2s, 0);
  EXPECT_EQ(terminal.Said(),
            "tavren: " + art + "/tavren1.bmp is 800 x 600; the show expects 640 x 480 and " +
                "stretches it\ntavren: warning: " + art +
                "/captions.txt: line 2 holds a control character (at byte 2); the show plays " +
                "without its words\n");
}

// Art the show's loader refuses ends the show at once with its one line: a FIFO, whose open
// would wait for a writer, and a 4 GiB sparse sheet behind a valid header, which is not read.
// The size warning reads what the loader reads, and says nothing of either.
TEST_F(OwnArt, ArtTheLoaderRefusesEndsTheShowAtOnceInItsLine) {
  const std::string refused = "Run-time error: CreateSurfaceFromFile failed with 0x88760010: ";
  fs::remove(art + "/tavren1.bmp");
  ASSERT_EQ(mkfifo((art + "/tavren1.bmp").c_str(), 0600), 0);
  StartShow({"--assets", art});
  ExpectEnd(5s, 1);
  EXPECT_EQ(ReadFile(output.string()),
            refused + art + "/tavren1.bmp: is a FIFO, not a regular file\n" + kMakeAShow);

  fs::remove(art + "/tavren1.bmp");
  fs::copy_file(picture, art + "/tavren1.bmp");
  fs::resize_file(art + "/tavren2.bmp", uintmax_t{4} << 30);
  StartShow({"--assets", art});
  ExpectEnd(5s, 1);
  EXPECT_EQ(ReadFile(output.string()),
            "tavren: " + art + "/tavren1.bmp is 800 x 600; the show expects 640 x 480 and " +
                "stretches it\n" + refused + art + "/tavren2.bmp: file is too large\n" +
                kMakeAShow);
}

TEST_F(OwnArt, AFileOfAnotherSizeIsNamedBeforeTheShow) {
  fs::copy_file(picture, art + "/tavren1.bmp", fs::copy_options::overwrite_existing);
  StartShow({"--assets", art});
  std::this_thread::sleep_for(1000ms);
  TapEscape();
  ExpectEnd(2s, 0);
  EXPECT_EQ(ReadFile(output.string()),
            "tavren: " + art +
                "/tavren1.bmp is 800 x 600; the show expects 640 x 480 and stretches it\n");
}
#endif

// Wayland, natively: the whole show on weston with SDL's Wayland driver and an output scaled by
// 2, as a HiDPI screen. It plays to its end; the renderer's output is twice the window's size,
// and weston's screenshot is a recorded frame with each pixel a 2 x 2 block of screen pixels.
TEST_F(ScreenTest, UnderWaylandOnAScreenScaledBy2TheShowPlaysInRealPixels) {
  if (const std::string missing = MissingWestonTools(); SkipsFor(missing))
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
  std::string first;
  const std::vector<Present> presents = ReadPresents(log, first);
  EXPECT_EQ(first.rfind("driver wayland ", 0), 0u) << first;
  for (const Present& p : presents) {
    EXPECT_EQ(p.outputW, 2 * p.windowW) << p.line;
    EXPECT_EQ(p.outputH, 2 * p.windowH) << p.line;
  }
  EXPECT_EQ(presents.size(), size_t{expected::kShowFrames});
}

// The X server going away mid-show: the program's own one line, naming the operation that found
// the loss, instead of Xlib's message, and exit 1.
TEST_F(ScreenTest, ALostDisplayEndsTheShowWithOneLineNamingTheOperation) {
  StartShow();
  std::this_thread::sleep_for(1500ms);  // in the fade, which presents, pumps and polls
  display->Kill();
  ExpectLostDisplayLine(std::regex(
      "Run-time error: (\\w+) failed with 0x88760011: the display went away: the connection to "
      "the X server " +
      display->Name() + " was lost\n"));
}

// Another program destroying the window (as xdotool windowclose does, by XDestroyWindow): the
// program's own one line, naming the operation whose request on the window the X server
// refused, instead of Xlib's five, and exit 1; full screen in the fade and in the captions,
// and in a window.
struct DestroyCase {
  const char* name;
  int32_t width, height;
  std::vector<std::string> arguments;
  int afterMs;
};

class DestroyedWindow : public ScreenTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyedWindow, EndsTheShowWithOneLineNamingTheOperation) {
  const DestroyCase& c = GetParam();
  if (c.width != kPageW || c.height != kPageH) Open(c.width, c.height);
  const auto started = StartShow(c.arguments);
  std::this_thread::sleep_until(started + std::chrono::milliseconds(c.afterMs));
  ASSERT_TRUE(show.Running()) << ReadFile(output.string());
  ASSERT_TRUE(display->XDoTool({"search", "--name", "^Form1$", "windowclose"}));
  ExpectLostDisplayLine(std::regex(
      "Run-time error: (\\w+) failed with 0x88760011: the display went away: the window was "
      "destroyed by another program \\(the X server refused [\\w .]+: Bad(Window|Drawable) "
      "[^\\n]*\\)\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DestroyedWindow,
    ::testing::Values(DestroyCase{"FullScreenInTheFade", kPageW, kPageH, {}, 1500},
                      DestroyCase{"FullScreenInTheCaptions", kPageW, kPageH, {}, 7000},
                      DestroyCase{"InAWindowInTheCaptions", 1920, 1080, {"--window", "2"}, 7000}),
    [](const auto& info) { return std::string(info.param.name); });

// A Wayland compositor that goes away leaves its connection failed: the next page fails to be
// presented, and the Flip's one line says so.
TEST_F(ScreenTest, UnderWaylandALostCompositorEndsTheShowWithTheFlipsReport) {
  if (const std::string missing = MissingWestonTools(); SkipsFor(missing))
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

// Without a display the one line names what was tried: the drivers, the X display and the
// Wayland socket.
struct Absent {
  const char* name;
  std::vector<std::string> environment;
  std::vector<std::string> named;
};

class NoDisplay : public ::testing::TestWithParam<Absent> {};

TEST_P(NoDisplay, TheProgramSaysWhatItTried) {
  TempDir dir;
  const std::string log = dir.path + "/nodisplay.log";
  std::vector<std::string> environment = {
      "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "SDL_VIDEODRIVER="};
  for (const std::string& setting : GetParam().environment) environment.push_back(setting);
  Child show({SHOW_BINARY}, environment, log);
  int status = -1;
  ASSERT_TRUE(show.Wait(10s, status));
  EXPECT_NE(status, 0);
  const std::string report = ReadFile(log);
  EXPECT_EQ(report.rfind("Run-time error: no display: SDL's drivers ", 0), 0u) << report;
  // The report's line, then the ways to see the show with no screen.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;
  EXPECT_NE(report.find("\ntavren: with no screen to play on, show-record --video show.webm "
                        "records the show as a video, and tools/web in the source tree plays it "
                        "in a web page\n"),
            std::string::npos)
      << report;
  for (const std::string& part : GetParam().named)
    EXPECT_NE(report.find(part), std::string::npos) << part << " in " << report;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplay,
    ::testing::Values(
        Absent{"NothingSet",
               {},
               {"x11,kmsdrm opened none", "DISPLAY is not set",
                "no Wayland socket: WAYLAND_DISPLAY and XDG_RUNTIME_DIR are not set"}},
        Absent{"NoServerOnTheDisplay", {"DISPLAY=:349"}, {"x11,kmsdrm", "(DISPLAY=:349;"}},
        Absent{"NoCompositorOnTheSocket",
               {"WAYLAND_DISPLAY=/nonexistent/wayland-9"},
               {"x11,wayland", "Wayland socket /nonexistent/wayland-9, which does not exist"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
