// The whole show on the memory backend: every frame against the model, the pacing on the clock,
// Escape and a missing file, and how the display is left in each case.
#include <gtest/gtest.h>

#include <map>

#include "tests/show_fixture.h"

namespace {

constexpr int64_t kFadeFrames = 26, kCaptionFrames = 420, kAllFrames = 472;

TEST_F(ShowTest, EveryFrameOfTheShowMatchesTheModel) {
  std::vector<int64_t> wrong;
  std::map<std::vector<uint8_t>, std::vector<int64_t>> seen;  // caption page -> frame indices
  const ShowOutcome out = RunShow(Options(), [&](const std::vector<uint8_t>& page, int64_t i) {
    if (page != ExpectedFrame(*art, i)) wrong.push_back(i);
    if (i >= kFadeFrames && i < kFadeFrames + kCaptionFrames) seen[page].push_back(i);
  });
  EXPECT_EQ(out.exitStatus, 0) << out.report;
  EXPECT_EQ(out.report, "");
  EXPECT_EQ(out.frames, kAllFrames);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames differ, first " << wrong.front();
  EXPECT_FALSE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, DDSCL_NORMAL);

  // Frames of one band and weight are alike wherever they fall: the weight-20 frame at a
  // band's turn comes twice in a row, and every weight-0 frame is the bare background.
  const auto& turn = seen[CaptionFrame(*art, 3, 20)];
  EXPECT_EQ(turn, (std::vector<int64_t>{kFadeFrames + 2 * 42 + 20, kFadeFrames + 2 * 42 + 21}));
  EXPECT_EQ(seen[FadeFrame(*art, 0)].size(), 20u);
  EXPECT_EQ(seen.size(), 10u * 20 + 1);
}

TEST_F(ShowTest, KeyedOutPixelsShowTheBackgroundAtEveryWeight) {
  for (int32_t weight : {0, 1, 13, 20}) {
    const auto page = CaptionFrame(*art, 5, weight);
    const auto background = FadeFrame(*art, 0);
    size_t sameAsBackground = 0;
    for (int32_t y = 225; y < 255; ++y)
      for (int32_t x = 180; x < 465; ++x)
        if (art->sheet.At(x - 180, 120 + y - 225) == 0xFFFFFF) {
          const size_t at = (static_cast<size_t>(y) * 640 + x) * 4;
          EXPECT_TRUE(std::equal(&page[at], &page[at + 4], &background[at]));
          ++sameAsBackground;
        }
    EXPECT_GT(sameAsBackground, 0u);
  }
}

// Each frame lasts more than its period on the clock, also when the clock wraps inside one.
class Pacing : public ShowTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(Pacing, FramesLastLongerThanTheirPeriods) {
  MemoryBackend::Options o = Options();
  o.clockStart = GetParam();
  const ShowOutcome out = RunShow(o);
  ASSERT_EQ(out.presentTicks.size(), static_cast<size_t>(kAllFrames));
  for (size_t i = 1; i < out.presentTicks.size(); ++i) {
    const uint32_t apart = out.presentTicks[i] - out.presentTicks[i - 1];
    const bool fade = i <= kFadeFrames || i > kFadeFrames + kCaptionFrames;
    EXPECT_GT(apart, fade ? 200u : 50u) << "frame " << i;
    EXPECT_LT(apart, fade ? 220u : 70u) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(ClockStarts, Pacing,
                         ::testing::Values(0u, 0xFFFFFFFFu - 100u, 0xFFFFFFFFu - 26u * 202u - 30u));

TEST_F(ShowTest, EscapeAtTheFirstPollShowsOneFrameAndRestoresTheDisplay) {
  MemoryBackend::Options o = Options();
  o.escapeFromPoll = 1;
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.report, "");
  EXPECT_EQ(out.frames, 1);
  EXPECT_EQ(out.polls, 1);
  EXPECT_FALSE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, DDSCL_NORMAL);
}

TEST_F(ShowTest, EscapeInACaptionFrameLeavesThatFrameUnpresented) {
  MemoryBackend::Options o = Options();
  o.escapeFromPoll = kFadeFrames + 5;  // the fifth caption frame
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.frames, kFadeFrames + 4);
  EXPECT_FALSE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, DDSCL_NORMAL);
}

// A missing or broken file fails at its own step, after the display was taken, which stays
// taken; the report names the file and why.
struct BadArt {
  const char* name;
  const char* file;  // the file that is bad
  bool present;      // false: missing; true: replaced by the bytes below
  std::vector<uint8_t> bytes;
  const char* reason;
};

class BrokenArt : public ShowTest, public ::testing::WithParamInterface<BadArt> {};

TEST_P(BrokenArt, EndsWithTheReportAndTheDisplayStillHeld) {
  TempDir partial;
  const BadArt& bad = GetParam();
  const std::string file = bad.file;
  art->Save(partial.path, file != "tavren1.bmp", file != "tavren2.bmp");
  if (bad.present) SaveFile(partial.path + "/" + file, bad.bytes);
  MemoryBackend::Options o = Options();
  o.appDirectory = partial.path;
  const ShowOutcome out = RunShow(o);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.frames, 0);
  EXPECT_NE(out.report.find("CreateSurfaceFromFile"), std::string::npos) << out.report;
  EXPECT_NE(out.report.find(partial.path + "/" + file + ": "), std::string::npos) << out.report;
  EXPECT_NE(out.report.find(bad.reason), std::string::npos) << out.report;
  EXPECT_EQ(std::count(out.report.begin(), out.report.end(), '\n'), 1);
  EXPECT_TRUE(out.display.modeSet);
  EXPECT_EQ(out.display.cooperativeLevel, 0x53u);
}

// A few kilobytes whose header asks for 100000 x 100000 pixels.
std::vector<uint8_t> HugeHeader() {
  std::vector<uint8_t> file =
      WriteBmp(PatternPicture(64, 16, {0x102030, 0x405060}), BmpLayout::Rle8);
  const uint8_t huge[] = {0xA0, 0x86, 0x01, 0x00};
  std::copy(huge, huge + 4, file.begin() + 18);
  std::copy(huge, huge + 4, file.begin() + 22);
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenArt,
    ::testing::Values(BadArt{"BackgroundMissing", "tavren1.bmp", false, {}, "No such file"},
                      BadArt{"SheetMissing", "tavren2.bmp", false, {}, "No such file"},
                      BadArt{"BackgroundEmpty", "tavren1.bmp", true, {}, "too short"},
                      BadArt{"SheetAbsurdlyLarge", "tavren2.bmp", true, HugeHeader(), "too large"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
