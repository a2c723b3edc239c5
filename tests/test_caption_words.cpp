// The captions' words as the host and show-record take them: captions.txt read with its
// refusals, the band each frame shows, the cues timed by the frames, and the two subtitle
// files' text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/caption_words.h"
#include "app/show-record/subtitles.h"
#include "tests/expected_show.h"

namespace {

using namespace expected;

struct WordsCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;  // the first ones; the rest empty. None: refused
  const char* refusal = "";
};

TEST(CaptionWords, AFileGivesALineABandOrIsRefused) {
  const std::string eleven = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
  const WordsCase cases[] = {
      {"plain", "One\nTwo\n", {"One", "Two"}},
      {"no last line end", "One\nTwo", {"One", "Two"}},
      {"a byte order mark and CRLF", "\xEF\xBB\xBFOne\r\n\r\nThree\r\n", {"One", "", "Three"}},
      {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\n", {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"}},
      {"empty", "", {}},
      {"ten, the last empty",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n\n",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", ""}},
      {"eleven lines", eleven, {}, "has more than 10 lines"},
      {"Latin-1", "One\nCaf\xE9\n", {}, "is not UTF-8 (line 2)"},
      {"an overlong slash", "\xC0\xAF\n", {}, "is not UTF-8 (line 1)"},
      {"a surrogate", "\xED\xA0\x80\n", {}, "is not UTF-8 (line 1)"},
      {"a cut sequence", "ab\xE2\x82", {}, "is not UTF-8 (line 1)"},
  };
  for (const WordsCase& c : cases) {
    std::string why;
    const std::optional<CaptionWords> words = ParseCaptionWords(c.text, why);
    if (*c.refusal != '\0') {
      EXPECT_FALSE(words) << c.name;
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
      continue;
    }
    ASSERT_TRUE(words) << c.name << ": " << why;
    std::vector<std::string> expected = c.lines;
    expected.resize(kBands);
    EXPECT_EQ(words->lines, expected) << c.name;
  }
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
  CueTimer timer(words);
  std::vector<Cue> cues;
  for (int64_t i = 0; i < kShowFrames; ++i)
    if (auto cue = timer.Frame(i, starts[i], IsCaption(i) ? kCaptionFrameMs : kFadeFrameMs))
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
  CueTimer timer(CaptionWords{{"only"}});
  const int64_t last = CaptionFrameIndex(1, 5);
  int64_t t = 0;
  for (int64_t i = 0; i <= last; ++i) {
    EXPECT_FALSE(timer.Frame(i, t, 7)) << i;
    t += 7;
  }
  const std::optional<Cue> cue = timer.Finish();
  ASSERT_TRUE(cue);
  EXPECT_EQ(*cue, (Cue{1, 7 * (last - 4), 7 * (last + 1), "only"}));
}

TEST(SubtitleFiles, AreWebVttOrSubRipByTheirNamesAndSayTheCues) {
  EXPECT_EQ(SubtitleFormatOf("a.vtt"), SubtitleFormat::WebVtt);
  EXPECT_EQ(SubtitleFormatOf("A.SRT"), SubtitleFormat::Srt);
  EXPECT_FALSE(SubtitleFormatOf("a.txt"));
  EXPECT_FALSE(SubtitleFormatOf("vtt"));
  const std::vector<Cue> cues = {{1, 5277, 7317, "Salt & <pepper> -->"},
                                 {3, 3'723'004, 3'725'000, "later"}};
  EXPECT_EQ(SubtitleFileText(SubtitleFormat::WebVtt, cues),
            "WEBVTT\n\n"
            "1\n00:00:05.277 --> 00:00:07.317\nSalt &amp; &lt;pepper&gt; --&gt;\n\n"
            "2\n01:02:03.004 --> 01:02:05.000\nlater\n\n");
  EXPECT_EQ(SubtitleFileText(SubtitleFormat::Srt, cues),
            "1\n00:00:05,277 --> 00:00:07,317\nSalt & <pepper> -->\n\n"
            "2\n01:02:03,004 --> 01:02:05,000\nlater\n\n");
  EXPECT_EQ(SubtitleFileText(SubtitleFormat::WebVtt, {}), "WEBVTT\n\n");
}

}  // namespace
