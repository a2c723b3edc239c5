// tavren.exe, the Windows build's show, under Wine on a real X display (Xvfb) of 1280 x 960:
// full screen at twice the page's size, each checked frame exactly the recorded one with every
// page pixel a block of 2 x 2; the end by itself and by Escape, each with exit status 0; and a
// missing bitmap ending with the host's one-line report. On displays of 1920 x 1080 and
// 1366 x 768: nearest and integer pictures exactly the screen model, sharp ones within its
// tolerance; and --display and --window at their exact bounds. The Windows build is the windows
// preset's, beside this one; Wine runs in a folder of this test's own, so that its session
// knows only this test's display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/presentation.h"
#include "tests/expected_show.h"
#include "tests/process.h"
#include "tests/screen_model.h"
#include "tests/show_fixture.h"
#include "tests/xdisplay.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kScreenW = 2 * expected::kScreenW, kScreenH = 2 * expected::kScreenH;

// The page under a screenshot of a picture by nearest pixels: each page pixel from a screen pixel
// whose centre falls in it.
std::vector<uint8_t> PageUnder(const std::vector<uint8_t>& shot, int32_t screenW,
                               const Placement& place) {
  auto side = [](int32_t picture, int32_t page, int32_t offset) {
    std::vector<int32_t> at(static_cast<size_t>(page), 0);
    for (int32_t d = 0; d < picture; ++d)
      at[static_cast<size_t>(NearestSample(d, picture, page).first)] = offset + d;
    return at;
  };
  const std::vector<int32_t> columns = side(place.width, expected::kScreenW, place.x);
  const std::vector<int32_t> rows = side(place.height, expected::kScreenH, place.y);
  std::vector<uint8_t> page;
  page.reserve(static_cast<size_t>(expected::kScreenW) * expected::kScreenH * 3);
  for (int32_t y : rows)
    for (int32_t x : columns) {
      const uint8_t* p = &shot[(static_cast<size_t>(y) * screenW + x) * 3];
      page.insert(page.end(), p, p + 3);
    }
  return page;
}

class WineScreen : public ::testing::Test {
 protected:
  virtual std::pair<int, int> ScreenSize() const { return {kScreenW, kScreenH}; }
  // The scaling the show is started with; sharp, the default, at 2 x is a whole multiple, drawn
  // by nearest pixels.
  virtual Scale ScreenScale() const { return Scale::Sharp; }
  void SetUp() override {
    const bool required = std::getenv("SHOW_SCREEN_TESTS_REQUIRED") != nullptr;
    std::string missing = MissingScreenTools();
    if (const std::string wine = MissingTools({"wine"}); !wine.empty())
      missing += (missing.empty() ? "" : ", ") + wine;
    // A run of the screen tests alone may come before any Windows build.
    if (!fs::exists(WINDOWS_SHOW))
      GTEST_SKIP() << "no Windows build: " << WINDOWS_SHOW << " (cmake --preset windows)";
    if (!missing.empty()) {
      if (required) FAIL() << "missing for the show under Wine: " << missing;
      GTEST_SKIP() << "missing for the show under Wine: " << missing;
    }
    const char* frames = std::getenv("SHOW_SCREEN_FRAMES");
    ASSERT_TRUE(frames != nullptr && *frames != '\0') << "no recorded frames (the fixture frames)";
    framesDir = frames;
    for (int i = expected::kFirstCaption; i < expected::kFirstFadeOut; ++i) {
      const std::vector<uint8_t> rgb =
          RgbOf(ReadFramePixels((fs::path(framesDir) / FrameFileName(i)).string()));
      ASSERT_FALSE(rgb.empty()) << "frame " << i;
      captions.emplace(PageHash(rgb), i);
    }
    const auto [width, height] = ScreenSize();
    display = std::make_unique<XDisplay>(width, height);
    ASSERT_TRUE(display->Ready()) << display->Error();
    output = scratch.path + "/show.log";
    // Wine's folder made once, before any show, on this display: its first run says so.
    if (!fs::exists(WINE_PREFIX "/system.reg")) {
      Child made = display->Start({"sh", "-c", "wine cmd /c exit && wineserver -w"},
                                  scratch.path + "/prefix.log",
                                  {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all"});
      int status = -1;
      ASSERT_TRUE(made.Wait(120s, status) && status == 0) << ReadFile(scratch.path + "/prefix.log");
    }
  }

  Child Start(const std::string& program, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command = {"wine", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return display->Start(command, output, {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all"});
  }
  // Screenshots until one is exactly the screen model by nearest pixels (the page pixel under
  // each screen pixel's centre, black around) of a caption frame; its index, or -1 after
  // `limit`.
  int CaptionOnScreen(std::chrono::milliseconds limit) {
    const auto [w, h] = ScreenSize();
    const Placement place = PlacePage(w, h, ScreenScale());
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<uint8_t> shot = display->Screenshot();
      if (shot.size() == static_cast<size_t>(w) * h * 3) {
        const std::vector<uint8_t> page = PageUnder(shot, w, place);
        const auto found = captions.find(PageHash(page));
        if (found != captions.end() && shot == NearestModel(page, w, h, place))
          return found->second;
      }
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }

  std::string framesDir;
  std::multimap<uint64_t, int> captions;  // the caption frames' pages by their hashes
  std::unique_ptr<XDisplay> display;
  TempDir scratch;
  std::string output;
};

TEST_F(WineScreen, ACaptionFrameShowsExactlyAt2xAndTheShowEndsByItself) {
  Child show = Start(WINDOWS_SHOW);
  const int frame = CaptionOnScreen(30s);
  EXPECT_GE(frame, expected::kFirstCaption)
      << "no screenshot is a caption frame at 2 x: " << ReadFile(output);
  int status = -1;
  ASSERT_TRUE(show.Wait(60s, status)) << "the show did not end by itself";
  EXPECT_EQ(status, 0) << ReadFile(output);
  EXPECT_EQ(ReadFile(output), "");
}

TEST_F(WineScreen, EscapeEndsTheShowWithStatus0) {
  Child show = Start(WINDOWS_SHOW);
  EXPECT_GE(CaptionOnScreen(30s), expected::kFirstCaption) << ReadFile(output);
  ASSERT_TRUE(display->XDoTool({"key", "--delay", "0", "Escape"}));
  int status = -1;
  ASSERT_TRUE(show.Wait(10s, status)) << "Escape did not end the show";
  EXPECT_EQ(status, 0) << ReadFile(output);
}

// Alt+Enter makes the full screen a window (the largest whole multiple of the page that fits the
// desktop: 1 here, under the window's frame) and the window full screen again; the pointer is
// hidden over the full screen and shown over the window (it rests in the screen's middle).
TEST_F(WineScreen, AltEnterMakesAWindowAndFullScreenAgain) {
  Child show = Start(WINDOWS_SHOW);
  auto becomes = [&](std::pair<int, int> size) {
    for (int t = 0; t < 200; ++t) {
      if (display->WindowSize("Form1") == size) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  // The pointer as the X server shows it: its pixels that are not wholly transparent.
  auto pointerPixels = [&] {
    const std::string log = scratch.path + "/pointer.log";
    const int status = RunCommand({POINTER_BINARY}, 10s, {"DISPLAY=" + display->Name()}, log);
    int w = 0, h = 0, seen = -1;
    if (status != 0 || std::sscanf(ReadFile(log).c_str(), "%dx%d %d", &w, &h, &seen) != 3)
      return -1;
    return seen;
  };
  ASSERT_TRUE(becomes({kScreenW, kScreenH})) << "no full screen: " << ReadFile(output);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(pointerPixels(), 0) << "the pointer shows over the full screen";
  ASSERT_TRUE(display->XDoTool({"key", "alt+Return"}));
  EXPECT_TRUE(becomes({expected::kScreenW, expected::kScreenH})) << "no window of the page's size";
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(pointerPixels(), 0) << "the pointer stays hidden over the window";
  ASSERT_TRUE(display->XDoTool({"key", "alt+Return"}));
  EXPECT_TRUE(becomes({kScreenW, kScreenH})) << "not full screen again";
  ASSERT_TRUE(display->XDoTool({"key", "--delay", "0", "Escape"}));
  int status = -1;
  ASSERT_TRUE(show.Wait(10s, status)) << "Escape did not end the show";
  EXPECT_EQ(status, 0) << ReadFile(output);
}

// The report's one line, then the way on, in the program's own name.
TEST_F(WineScreen, AMissingBitmapEndsWithTheOneLineReport) {
  // The program alone in a folder, without its art.
  const fs::path alone = fs::path(scratch.path) / "alone.exe";
  fs::copy_file(WINDOWS_SHOW, alone);
  Child show = Start(alone.string());
  int status = -1;
  ASSERT_TRUE(show.Wait(60s, status)) << "the show did not end";
  EXPECT_EQ(status, 1);
  const std::string report = ReadFile(output);
  EXPECT_TRUE(std::regex_match(report, std::regex("Run-time error: CreateSurfaceFromFile failed "
                                                  "with 0x[0-9A-F]{8}: .*tavren1\\.bmp: .*\n"
                                                  "alone: make a show with tavren-make .*\n")))
      << report;
}

// --display and --window at their exact bounds, on a screen of one monitor whose desktop holds
// the window of 2 x with Wine's frame around it (3 px a side, 22 px of caption and border
// above) and not a pixel more, or one pixel less across or down: the monitor that is there is
// taken and the next refused; the largest window that fits is taken and the next refused, as the
// refusal says.
struct WineBound {
  int width, height;
  int largest;  // the largest --window that fits
};

class WineBounds : public WineScreen, public ::testing::WithParamInterface<WineBound> {
 protected:
  std::pair<int, int> ScreenSize() const override { return {GetParam().width, GetParam().height}; }
  // The show's exit status, where it ends within 60 s by itself.
  int Ended(const std::vector<std::string>& arguments) {
    Child show = Start(WINDOWS_SHOW, arguments);
    int status = -1;
    EXPECT_TRUE(show.Wait(60s, status)) << "still running: " << ::testing::PrintToString(arguments);
    return status;
  }
};

TEST_P(WineBounds, TheLastMonitorAndTheLargestWindowAreTakenAndTheNextRefused) {
  const int largest = GetParam().largest;
  EXPECT_EQ(Ended({"--display", "1", "--window", "1"}), 2);
  EXPECT_NE(ReadFile(output).find(": there is no monitor 1: there is 1 monitor, 0\n"),
            std::string::npos)
      << ReadFile(output);
  const std::string next = std::to_string(largest + 1);
  EXPECT_EQ(Ended({"--window", next}), 2);
  EXPECT_NE(ReadFile(output).find(
                "does not fit: the desktop of monitor 0 has room for " +
                std::to_string(GetParam().width) + " x " + std::to_string(GetParam().height) +
                "; the largest that fits is --window " + std::to_string(largest) + "\n"),
            std::string::npos)
      << ReadFile(output);
  Child show = Start(WINDOWS_SHOW, {"--display", "0", "--window", std::to_string(largest)});
  const std::pair<int, int> size = {expected::kScreenW * largest, expected::kScreenH * largest};
  bool shown = false;
  for (int t = 0; t < 400 && !shown; ++t) {
    shown = display->WindowSize("Form1") == size;
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(shown) << "no window of " << size.first << " x " << size.second << ": "
                     << ReadFile(output);
  // The window is taken; Escape then ends the show, pressed again where the window was not yet
  // Wine's to read it (on a loaded machine a window can be shown before its keys reach it).
  int status = -1;
  bool ended = false;
  for (int press = 0; press < 6 && !ended; ++press) {
    ASSERT_TRUE(display->XDoTool({"key", "--delay", "0", "Escape"}));
    ended = show.Wait(5s, status);
  }
  ASSERT_TRUE(ended) << "Escape did not end the show";
  EXPECT_EQ(status, 0) << ReadFile(output);
}

INSTANTIATE_TEST_SUITE_P(Screens, WineBounds,
                         ::testing::Values(WineBound{1286, 985, 2}, WineBound{1285, 985, 1},
                                           WineBound{1286, 984, 1}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// Nearest and integer pictures on the screens people have are exactly the screen model, as at
// 2 x: the page pixel under each screen pixel's centre, black around. Between whole multiples
// (nearest) a page pixel takes two screen pixels or three, and which it takes is the test; the
// integer picture is a whole multiple, 2 x at 1920 x 1080 and 1 x at 1366 x 768, centred.
struct WineCase {
  int width, height;
  Scale scale;
};

class WineScaled : public WineScreen, public ::testing::WithParamInterface<WineCase> {
 protected:
  std::pair<int, int> ScreenSize() const override { return {GetParam().width, GetParam().height}; }
  Scale ScreenScale() const override { return GetParam().scale; }
};

TEST_P(WineScaled, ACaptionFrameShowsExactlyAsTheScreenModel) {
  ASSERT_FALSE(
      Filtered(PlacePage(GetParam().width, GetParam().height, ScreenScale()), ScreenScale()));
  Child show = Start(WINDOWS_SHOW, {"--scale", std::string(ScaleName(ScreenScale()))});
  const int frame = CaptionOnScreen(30s);
  ASSERT_TRUE(display->XDoTool({"key", "--delay", "0", "Escape"}));
  int status = -1;
  EXPECT_TRUE(show.Wait(10s, status) && status == 0) << ReadFile(output);
  EXPECT_GE(frame, expected::kFirstCaption)
      << "no screenshot is the screen model of a caption frame: " << ReadFile(output);
}

INSTANTIATE_TEST_SUITE_P(Screens, WineScaled,
                         ::testing::Values(WineCase{1920, 1080, Scale::Nearest},
                                           WineCase{1920, 1080, Scale::Integer},
                                           WineCase{1366, 768, Scale::Nearest},
                                           WineCase{1366, 768, Scale::Integer}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height) +
                                  std::string(ScaleName(info.param.scale));
                         });

// On a screen of 1366 x 768 the picture is sharp, not a whole multiple: judged as the screen
// tests judge SDL's tavren, exact on the pixels that lie within one page pixel and within a
// tolerance of the sharp model on strong edges, which plain nearest and linear pictures both
// exceed; black around it.
class WineSharp : public WineScreen {
 protected:
  std::pair<int, int> ScreenSize() const override { return {1366, 768}; }
};

TEST_F(WineSharp, ThePictureIsTheSharpModelOfTheFrameShown) {
  constexpr int kSharpTolerance = 4;  // of 255, on edges of at least kStrongEdge
  const int w = 1366, h = 768;
  Child show = Start(WINDOWS_SHOW);
  // Wine takes its time to start: the fade in is awaited on the screen itself, then let on
  // until the stars are bright.
  for (int t = 0; t < 100; ++t) {
    const std::vector<uint8_t> first = display->Screenshot();
    if (std::any_of(first.begin(), first.end(), [](uint8_t b) { return b > 60; })) break;
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(1500ms);
  const Placement place = PlacePage(w, h, Scale::Sharp);
  ASSERT_TRUE(Filtered(place, Scale::Sharp));
  std::vector<std::vector<uint8_t>> pages;
  for (int i = 1; i < expected::kFirstCaption; ++i)
    pages.push_back(RgbOf(ReadFramePixels((fs::path(framesDir) / FrameFileName(i)).string())));
  std::vector<uint8_t> shot;
  const std::vector<uint8_t>* page = nullptr;
  PixelSets sets;
  for (int t = 0; t < 8 && page == nullptr; ++t) {
    shot = display->Screenshot();
    if (shot.empty()) continue;
    for (const auto& candidate : pages) {
      sets = Classify(candidate, w, h, place);
      if (WholePixelsMatch(shot, sets)) {
        page = &candidate;
        break;
      }
    }
  }
  ASSERT_TRUE(display->XDoTool({"key", "--delay", "0", "Escape"}));
  int status = -1;
  EXPECT_TRUE(show.Wait(10s, status) && status == 0) << ReadFile(output);
  ASSERT_NE(page, nullptr) << "no screenshot shows a fade frame on the pixels within one page "
                              "pixel";
  EXPECT_EQ(LitOutside(shot, w, h, place), 0);
  ASSERT_GT(sets.edges.size(), 1000u);
  const auto sharp = LinearModel(*page, w, h, place, place.multiple);
  EXPECT_LE(EdgeError(shot, sharp, sets), kSharpTolerance);
  EXPECT_GT(EdgeError(NearestModel(*page, w, h, place), sharp, sets), kSharpTolerance);
  EXPECT_GT(EdgeError(LinearModel(*page, w, h, place, 1), sharp, sets), kSharpTolerance);
}

}  // namespace
