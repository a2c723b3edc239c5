// The words' room: a words file's grammar, the hostile files every reader refuses alike, the
// band each frame shows, the cues timed by the frames, and the two subtitle files' text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/caption_words.h"
#include "tests/expected_show.h"
#include "tests/hostile_words.h"
#include "words/cues.h"
#include "words/words_file.h"

namespace {

using namespace expected;
using words::Cue;
using words::CueTimer;
using words::SubtitleFormat;

// Every problem said, a line each.
std::string Said(const std::vector<words::Problem>& problems) {
  std::string said;
  for (const words::Problem& p : problems) said += (said.empty() ? "" : "\n") + p.text;
  return said;
}

struct GrammarCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::string problems;  // said, a line each
};

TEST(WordsFile, GivesALineABandOrSaysEveryProblemInTheLinesOrder) {
  const GrammarCase cases[] = {
      {"plain", "One\nTwo\n", {"One", "Two"}, ""},
      {"no last line end", "One\nTwo", {"One", "Two"}, ""},
      {"empty", "", {}, ""},
      {"a lone line end", "\n", {""}, ""},
      {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\n", {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"}, ""},
      {"ten, the last empty",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n\n",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", ""},
       ""},
      {"a byte order mark past the start is a character",
       "a\n\xEF\xBB\xBF"
       "b",
       {"a",
        "\xEF\xBB\xBF"
        "b"},
       ""},
      {"an overlong slash", "\xC0\xAF\n", {""}, "line 1 is not valid UTF-8 (at byte 1)"},
      {"a surrogate", "a\n\xED\xA0\x80", {"a", ""}, "line 2 is not valid UTF-8 (at byte 1)"},
      {"a cut sequence", "ab\xE2\x82", {""}, "line 1 is not valid UTF-8 (at byte 3)"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {""}, "line 1 is not valid UTF-8 (at byte 1)"},
      {"a tab", "a\tb", {""}, "line 1 holds a control character (at byte 2)"},
      {"DEL", "a\x7F", {""}, "line 1 holds a control character (at byte 2)"},
      {"a carriage return before CRLF",
       "a\r\r\n",
       {""},
       "line 1 holds a control character (at byte 2)"},
      // The bad lines are each said and left empty, the good ones kept; the eleventh is not read.
      {"many at once",
       "ok\nbad \xFF\nfine\na\tb\n5\n6\n7\n8\n9\n10\n\xFF\n",
       {"ok", "", "fine", "", "5", "6", "7", "8", "9", "10"},
       "line 2 is not valid UTF-8 (at byte 5)\nline 4 holds a control character (at byte 2)\n"
       "line 11 is one too many: the show has 10 bands, a line each"},
  };
  for (const GrammarCase& c : cases) {
    const words::Lines read = words::ReadLines(c.bytes);
    EXPECT_EQ(read.lines, c.lines) << c.name;
    EXPECT_EQ(Said(read.problems), c.problems) << c.name;
  }
}

// The hostile files, read as the host reads the words beside the art: the one refusal that
// every reader gives, in its one warning line, and nothing of the file kept.
TEST(WordsFile, HostileFilesBesideTheArtAreRefusedInOneLineOrTakenWhole) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "hostile-words";
  std::filesystem::create_directories(dir);
  for (const HostileWords& c : HostileWordsFiles()) {
    std::ofstream(dir / "captions.txt", std::ios::binary | std::ios::trunc) << c.bytes;
    std::string warning;
    const std::optional<CaptionWords> words = ReadCaptionWords(dir.string(), warning);
    if (c.refusal.empty()) {
      ASSERT_TRUE(words) << c.name << ": " << warning;
      std::vector<std::string> lines = c.lines;
      lines.resize(kBands);
      EXPECT_EQ(words->lines, lines) << c.name;
      EXPECT_EQ(warning, "") << c.name;
    } else {
      EXPECT_FALSE(words) << c.name;
      EXPECT_EQ(warning,
                dir.string() + "/captions.txt: " + c.refusal + "; the show plays without its words")
          << c.name;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(CaptionWords, EachFrameShowsTheBandOfItsCaptionWhileItsWeightIsAboveNothing) {
  for (int64_t i = -1; i <= kShowFrames; ++i) {
    const bool inShow = i >= 0 && i < kShowFrames;
    const Frame f = inShow ? FrameAt(i) : Frame{};
    EXPECT_EQ(BandShownIn(i), inShow && f.caption && f.weight > 0 ? f.band : 0) << "frame " << i;
  }
}

// A whole show on the recorder's clock, its second band without words: nine cues, each from
// the start of its band's first frame of weight 1 to the start of its last frame of weight 0.
TEST(Cues, RunFromTheFirstFrameShowingTheBandToTheEndOfTheLast) {
  CaptionWords words;
  for (int32_t b = 1; b <= kBands; ++b)
    words.lines.push_back(b == 2 ? "" : "band " + std::to_string(b));
  std::vector<int64_t> starts;  // of every frame
  int64_t t = 0;
  for (int64_t i = 0; i < kShowFrames; ++i) {
    starts.push_back(t);
    t += IsCaption(i) ? kCaptionFrameMs : kFadeFrameMs;
  }
  CueTimer timer(words.lines);
  std::vector<Cue> cues;
  for (int64_t i = 0; i < kShowFrames; ++i)
    if (auto cue =
            timer.Frame(BandShownIn(i), starts[i], IsCaption(i) ? kCaptionFrameMs : kFadeFrameMs))
      cues.push_back(*cue);
  EXPECT_FALSE(timer.Finish());
  std::vector<Cue> expected;
  for (int32_t b = 1; b <= kBands; ++b)
    if (b != 2)
      expected.push_back({b, starts[CaptionFrameIndex(b, 1)], starts[CaptionFrameIndex(b, 0, true)],
                          "band " + std::to_string(b)});
  EXPECT_EQ(cues, expected);
  // Worked out by hand: 26 fade frames of 201 ms, then one of weight 0.
  EXPECT_EQ(cues.front().startMs, 26 * 201 + 51);
  EXPECT_EQ(cues.front().endMs, 26 * 201 + 41 * 51);
}

// A run that ends in a caption (Escape, a signal): its cue ends with the last frame shown.
TEST(Cues, ARunEndingInACaptionEndsItsCueWithTheLastFrame) {
  CueTimer timer({"only"});
  const int64_t last = CaptionFrameIndex(1, 5);
  int64_t t = 0;
  for (int64_t i = 0; i <= last; ++i) {
    EXPECT_FALSE(timer.Frame(BandShownIn(i), t, 7)) << i;
    t += 7;
  }
  const std::optional<Cue> cue = timer.Finish();
  ASSERT_TRUE(cue);
  EXPECT_EQ(*cue, (Cue{1, 7 * (last - 4), 7 * (last + 1), "only"}));
}

TEST(SubtitleFiles, AreWebVttOrSubRipByTheirNamesAndSayTheCues) {
  EXPECT_EQ(words::SubtitleFormatOf("a.vtt"), SubtitleFormat::WebVtt);
  EXPECT_EQ(words::SubtitleFormatOf("A.SRT"), SubtitleFormat::Srt);
  EXPECT_FALSE(words::SubtitleFormatOf("a.txt"));
  EXPECT_FALSE(words::SubtitleFormatOf("vtt"));
  const std::vector<Cue> cues = {{1, 5277, 7317, "Salt & <pepper> -->"},
                                 {3, 3'723'004, 3'725'000, "later"}};
  EXPECT_EQ(words::SubtitleFileText(SubtitleFormat::WebVtt, cues),
            "WEBVTT\n\n"
            "1\n00:00:05.277 --> 00:00:07.317\nSalt &amp; &lt;pepper&gt; --&gt;\n\n"
            "2\n01:02:03.004 --> 01:02:05.000\nlater\n\n");
  EXPECT_EQ(words::SubtitleFileText(SubtitleFormat::Srt, cues),
            "1\n00:00:05,277 --> 00:00:07,317\nSalt & <pepper> -->\n\n"
            "2\n01:02:03,004 --> 01:02:05,000\nlater\n\n");
  EXPECT_EQ(words::SubtitleFileText(SubtitleFormat::WebVtt, {}), "WEBVTT\n\n");
}

}  // namespace
