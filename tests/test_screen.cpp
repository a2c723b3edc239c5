// The real program on a real X display, looked at and typed at as a person would.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/bitmap_file.h"
#include "tests/show_fixture.h"
#include "tests/xdisplay.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The show's own art as the test's model reads it.
ShowArt AssetArt() {
  ShowArt art;
  auto load = [](const std::string& name, int32_t w, int32_t h) {
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    BitmapError error;
    EXPECT_TRUE(
        LoadBitmapFile(std::string(SHOW_DIR) + "/" + name, w, h, bytes.data(), w * 4, error))
        << error.reason;
    Picture p{w, h, {}};
    for (size_t i = 0; i < bytes.size(); i += 4)
      p.rgb.push_back(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16));
    return p;
  };
  art.background = load("tavren1.bmp", 640, 480);
  art.sheet = load("tavren2.bmp", 285, 300);
  return art;
}

bool SameColours(const std::vector<uint8_t>& shot, const std::vector<uint8_t>& page) {
  if (shot.size() * 4 != page.size() * 3) return false;
  for (size_t i = 0, j = 0; i < shot.size(); i += 3, j += 4)
    if (shot[i] != page[j + 2] || shot[i + 1] != page[j + 1] || shot[i + 2] != page[j])
      return false;
  return true;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = std::make_unique<XDisplay>(640, 480);
    ASSERT_TRUE(display->Ready()) << display->Error();
    output = fs::temp_directory_path() / ("screen-" + std::to_string(getpid()) + ".log");
  }
  void TearDown() override { fs::remove(output); }

  Child StartShow(const std::string& program = SHOW_BINARY) {
    return display->Start(program, output.string());
  }
  // Waits for the window of the running show to take the whole screen.
  void AwaitShow(Child& show) {
    for (int i = 0; i < 400 && show.Running(); ++i) {
      if (display->WindowExists("Form1")) return;
      std::this_thread::sleep_for(10ms);
    }
    FAIL() << "the show's window did not appear: " << ReadFile(output.string());
  }
  // Takes screenshots until one equals a candidate page; the index of that page, or -1.
  int MatchScreen(const std::vector<std::vector<uint8_t>>& candidates, int tries = 5) {
    for (int t = 0; t < tries; ++t) {
      const auto shot = display->Screenshot();
      for (size_t i = 0; i < candidates.size(); ++i)
        if (SameColours(shot, candidates[i])) return static_cast<int>(i);
      std::this_thread::sleep_for(60ms);
    }
    return -1;
  }
  // A press and release of Escape, quick enough to fall between two polls.
  void TapEscape() { ASSERT_TRUE(display->XDoTool({"key", "--delay", "0", "Escape"})); }

  std::unique_ptr<XDisplay> display;
  fs::path output;
};

TEST_F(ScreenTest, FadeFrameIsTheBackgroundLoweredByItsLevelAndATapEndsTheShow) {
  const ShowArt art = AssetArt();
  std::vector<std::vector<uint8_t>> fades;
  for (int32_t level = 0; level <= 250; level += 10) fades.push_back(FadeFrame(art, level));
  Child show = StartShow();
  AwaitShow(show);
  std::this_thread::sleep_for(1500ms);
  EXPECT_GE(MatchScreen(fades), 0) << "no screenshot equals a fade frame";
  TapEscape();
  int status = -1;
  ASSERT_TRUE(show.Wait(1s, status)) << "Escape did not end the show";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(output.string()), "");
  EXPECT_FALSE(display->WindowExists("Form1"));
}

TEST_F(ScreenTest, CaptionFrameOnScreenIsOneOfTheModelsFrames) {
  const ShowArt art = AssetArt();
  std::vector<std::vector<uint8_t>> captions;
  for (int32_t band = 1; band <= 10; ++band)
    for (int32_t weight = 1; weight <= 20; ++weight)
      captions.push_back(CaptionFrame(art, band, weight));
  Child show = StartShow();
  AwaitShow(show);
  std::this_thread::sleep_for(6500ms);  // past the fade in, inside the first caption
  EXPECT_GE(MatchScreen(captions, 10), 0) << "no screenshot equals a caption frame";
  TapEscape();
  int status = -1;
  ASSERT_TRUE(show.Wait(1s, status)) << "Escape did not end the show";
  EXPECT_EQ(status, 0);
}

TEST_F(ScreenTest, WithoutItsBitmapsTheProgramReportsTheFile) {
  const fs::path lonely = fs::temp_directory_path() / ("lonely-" + std::to_string(getpid()));
  fs::create_directories(lonely);
  fs::copy_file(SHOW_BINARY, lonely / "show", fs::copy_options::overwrite_existing);
  Child show = StartShow((lonely / "show").string());
  int status = -1;
  ASSERT_TRUE(show.Wait(10s, status));
  const std::string report = ReadFile(output.string());
  fs::remove_all(lonely);
  EXPECT_EQ(status, 1);
  EXPECT_NE(report.find("tavren1.bmp"), std::string::npos) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

TEST(NoDisplay, TheProgramSaysThereIsNone) {
  const std::string log = (fs::temp_directory_path() / "nodisplay.log").string();
  Child show({SHOW_BINARY}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, log);
  int status = -1;
  ASSERT_TRUE(show.Wait(10s, status));
  EXPECT_NE(status, 0);
  EXPECT_NE(ReadFile(log).find("no display"), std::string::npos) << ReadFile(log);
  fs::remove(log);
}

}  // namespace
