// The authoring core of tavren-make: colours, the resampling filter and the two fits, the
// compositing of a band over the background under it, the captions file and the art check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "make/art.h"
#include "make/font_hint.h"
#include "make/unicode_marks.h"
#include "platform/bitmap_file.h"
#include "tests/expected_show.h"

namespace {

using make::Coverage;
using make::Picture;
using make::Rgb;

Picture Filled(int32_t w, int32_t h, Rgb c) {
  Picture p(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.Set(x, y, c);
  return p;
}

TEST(MakeArt, ColoursAreReadOnlyAsHashAndSixHexDigits) {
  EXPECT_EQ(make::ParseColour("#f4C95d"), (Rgb{0xF4, 0xC9, 0x5D}));
  for (const char* bad : {"f4c95d", "#f4c95", "#f4c95d0", "#g4c95d", "", "# 4c95d"})
    EXPECT_FALSE(make::ParseColour(bad)) << bad;
}

TEST(MakeArt, ResamplingKeepsAnEvenColourAndTheSameSizeExactly) {
  const Picture even = Filled(1000, 700, {10, 200, 77});
  const Picture small = make::Resample(even, 0, 0, 1000, 700, 64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(small.ColourAt(x, y), (Rgb{10, 200, 77}));

  Picture noise(37, 23);
  for (size_t i = 0; i < noise.pixels.size(); ++i) noise.pixels[i] = uint8_t(i * 2654435761u >> 7);
  LayOn(noise, {0, 0, 0});
  const Picture same = make::Resample(noise, 0, 0, 37, 23, 37, 23);
  EXPECT_EQ(same.pixels, noise.pixels);
}

// A filter that reads every source pixel averages fine detail away; nearest sampling of the
// stripes would keep one of their two colours.
TEST(MakeArt, ShrinkingAveragesDetailRatherThanPickingPixels) {
  Picture stripes(640, 480);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) stripes.Set(x, y, x % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
  const Picture third = make::Resample(stripes, 0, 0, 640, 480, 213, 160);
  for (int32_t x = 10; x < 200; ++x) {
    const Rgb c = third.ColourAt(x, 80);
    EXPECT_NEAR(c.r, 128, 6) << x;
  }
}

TEST(MakeArt, CoverCropsTheMiddleAndContainShowsTheWholeBetweenBars) {
  // 960 x 480: a red third on each side of a green middle of 4:3.
  Picture wide(1280, 480);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 1280; ++x)
      wide.Set(x, y, x >= 320 && x < 960 ? Rgb{0, 255, 0} : Rgb{255, 0, 0});
  const Picture cover = make::FitToScreen(wide, make::Fit::Cover, {});
  ASSERT_EQ(cover.width, expected::kScreenW);
  ASSERT_EQ(cover.height, expected::kScreenH);
  for (int32_t x : {0, 320, 639}) EXPECT_EQ(cover.ColourAt(x, 240), (Rgb{0, 255, 0})) << x;

  const Rgb bars{1, 2, 3};
  const Picture contain = make::FitToScreen(wide, make::Fit::Contain, bars);
  // 1280 x 480 shown whole is 640 x 240, centred: bars of 120 above and below.
  EXPECT_EQ(contain.ColourAt(320, 119), bars);
  EXPECT_EQ(contain.ColourAt(320, 360), bars);
  EXPECT_EQ(contain.ColourAt(320, 240), (Rgb{0, 255, 0}));
  EXPECT_EQ(contain.ColourAt(20, 240), (Rgb{255, 0, 0}));
}

// Shown whole, the side that does not meet the screen's edge is rounded to the nearest pixel and
// centred, the bars taking the rest: 1000 x 301 is 640 x 192.64, so 193 rows from row 143
// ((480 - 193) / 2, rounded down); 302 x 1000 is 144.96 x 480, so 145 columns from column 247.
TEST(MakeArt, ContainRoundsTheShortSideToTheNearestPixel) {
  struct Case {
    int32_t w, h;
    int32_t first, last;  // the rows (wide) or columns (tall) the picture covers
  };
  const Rgb bars{1, 2, 3}, green{0, 255, 0};
  for (const Case& c : {Case{1000, 301, 143, 335}, Case{302, 1000, 247, 391}}) {
    const Picture contain = make::FitToScreen(Filled(c.w, c.h, green), make::Fit::Contain, bars);
    const bool wide = c.w > c.h;
    const auto at = [&](int32_t i) {
      return wide ? contain.ColourAt(320, i) : contain.ColourAt(i, 240);
    };
    EXPECT_EQ(at(c.first - 1), bars) << c.w << " x " << c.h;
    EXPECT_EQ(at(c.first), green) << c.w << " x " << c.h;
    EXPECT_EQ(at(c.last), green) << c.w << " x " << c.h;
    EXPECT_EQ(at(c.last + 1), bars) << c.w << " x " << c.h;
  }
}

// A 3 x 2 picture of six colours, 0 to 5 in reading order, turned upright by each EXIF
// orientation: the colours as shown, in reading order.
TEST(MakeArt, EachExifOrientationIsTurnedUpright) {
  Picture p(3, 2);
  for (int32_t i = 0; i < 6; ++i) p.Set(i % 3, i / 3, {uint8_t(i), 0, 0});
  // clang-format off
  const std::vector<std::pair<int, std::vector<int>>> cases = {
      {1, {0, 1, 2, 3, 4, 5}},  // 3 x 2 as stored
      {2, {2, 1, 0, 5, 4, 3}},  // mirrored left to right
      {3, {5, 4, 3, 2, 1, 0}},  // half a turn
      {4, {3, 4, 5, 0, 1, 2}},  // mirrored top to bottom
      {5, {0, 3, 1, 4, 2, 5}},  // 2 x 3 from here on: mirrored about the diagonal
      {6, {3, 0, 4, 1, 5, 2}},  // a quarter turn clockwise
      {7, {5, 2, 4, 1, 3, 0}},  // mirrored about the other diagonal
      {8, {2, 5, 1, 4, 0, 3}},  // a quarter turn anticlockwise
      {0, {0, 1, 2, 3, 4, 5}},  // no such orientation: as stored
  };
  // clang-format on
  for (const auto& [orientation, expected] : cases) {
    const Picture u = make::Upright(p, orientation);
    const bool turned = orientation >= 5;
    ASSERT_EQ(u.width, turned ? 2 : 3) << orientation;
    std::vector<int> shown;
    for (int32_t y = 0; y < u.height; ++y)
      for (int32_t x = 0; x < u.width; ++x) shown.push_back(u.ColourAt(x, y).r);
    EXPECT_EQ(shown, expected) << orientation;
  }
}

TEST(MakeArt, TransparencyIsLaidOnTheBarColour) {
  Picture p(2, 1);
  uint8_t* a = p.At(0, 0);
  a[0] = 0, a[1] = 0, a[2] = 255, a[3] = 0;  // clear red
  uint8_t* b = p.At(1, 0);
  b[0] = 0, b[1] = 0, b[2] = 255, b[3] = 255;  // solid red
  make::LayOn(p, {0, 0, 255});
  EXPECT_EQ(p.ColourAt(0, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(p.ColourAt(1, 0), (Rgb{255, 0, 0}));
}

// One band's pixel at band-relative (x, y), with its ink, outline and halo coverage and the
// backing's strength, over a background whose pixel under it is `under`.
struct BandCase {
  uint8_t ink, outline;
  Rgb under, inkColour, outlineColour, expected;
  uint8_t halo = 0, strength = 0;
  Rgb backing{};
};

TEST(MakeArt, ABandIsInkAndOutlineOverTheBackgroundUnderIt) {
  // clang-format off
  const BandCase cases[] = {
      {0,   0,   {10, 20, 30},    {244, 201, 93}, {42, 20, 6}, {255, 255, 255}},  // untouched: key
      {255, 255, {10, 20, 30},    {244, 201, 93}, {42, 20, 6}, {244, 201, 93}},   // all ink
      {0,   255, {10, 20, 30},    {244, 201, 93}, {42, 20, 6}, {42, 20, 6}},      // all outline
      {0,   51,  {10, 20, 30},    {244, 201, 93}, {42, 20, 6}, {16, 20, 25}},     // a fifth of outline
      {128, 255, {10, 20, 30},    {244, 201, 93}, {42, 20, 6}, {143, 111, 50}},   // half ink on outline
      {0,   10,  {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 254}},  // off white
      // The backing: half of black alone, none at all (the key), under the outline, and a
      // lightening one of white that would land on the key.
      {0,   0,   {200, 200, 200}, {244, 201, 93}, {42, 20, 6}, {100, 100, 100}, 255, 128, {0, 0, 0}},
      {0,   0,   {200, 200, 200}, {244, 201, 93}, {42, 20, 6}, {255, 255, 255}, 255, 0, {0, 0, 0}},
      {0,   51,  {200, 200, 200}, {244, 201, 93}, {42, 20, 6}, {88, 84, 81}, 255, 128, {0, 0, 0}},
      {0,   0,   {10, 20, 30}, {0, 0, 0}, {255, 255, 255}, {255, 255, 254}, 255, 255, {255, 255, 255}},
  };
  // clang-format on
  const Rgb marker{99, 99, 99};
  for (const BandCase& c : cases) {
    Picture background = Filled(expected::kScreenW, expected::kScreenH, marker);
    const int32_t x = 7, y = 11, band = 3;
    background.Set(expected::kPlaceX + x, expected::kPlaceY + y, c.under);
    Coverage ink(expected::kStripW, expected::kStripH), outline = ink, halo = ink;
    ink.At(x, y) = c.ink;
    outline.At(x, y) = c.outline;
    halo.At(x, y) = c.halo;
    Picture sheet = make::BlankSheet();
    make::CompositeBand(sheet, band, ink, outline, c.inkColour, c.outlineColour, background, &halo,
                        c.backing, c.strength);
    EXPECT_EQ(sheet.ColourAt(x, (band - 1) * expected::kStripH + y), c.expected)
        << int(c.ink) << " " << int(c.outline);
    EXPECT_EQ(sheet.ColourAt(x + 1, (band - 1) * expected::kStripH + y), (Rgb{255, 255, 255}));
    EXPECT_EQ(sheet.ColourAt(x, y), (Rgb{255, 255, 255}));  // band 1 is untouched
  }
}

// A block of ink, and its outline at each size: a rim that reaches as far along a diagonal as
// across (round, where a square spread would reach a corner whole), widening with the size.
TEST(MakeArt, TheOutlineIsRoundAndWidensWithTheSize) {
  Coverage ink(20, 20);
  for (int32_t y = 5; y < 10; ++y)
    for (int32_t x = 5; x < 10; ++x) ink.At(x, y) = 255;
  struct Reach {
    int32_t size;
    int across1, across2, corner1, corner2;  // coverage 1 and 2 px out, and 1 and 2 diagonally
  };
  // Half a pixel from the letters' edge out to the middle of the next; the width then
  // smooths over a pixel: 0.7, 1.26 and 1.96 pixels wide.
  const Reach cases[] = {{10, 179, 0, 73, 0}, {18, 255, 66, 216, 0}, {28, 255, 245, 255, 34}};
  for (const Reach& c : cases) {
    const Coverage o = make::Outline(ink, make::OutlineWidth(c.size));
    EXPECT_NEAR(o.At(10, 7), c.across1, 2) << c.size;
    EXPECT_NEAR(o.At(11, 7), c.across2, 2) << c.size;
    EXPECT_NEAR(o.At(10, 10), c.corner1, 2) << c.size;
    EXPECT_NEAR(o.At(11, 11), c.corner2, 2) << c.size;
    EXPECT_EQ(o.At(7, 7), 255) << c.size;
    EXPECT_EQ(o.At(0, 0), 0) << c.size;
  }
}

// At the smallest size, a counter or the gap between a mark and its letter, two pixels, is not
// filled by the outline: the picture or the backing still shows between the strokes.
TEST(MakeArt, AtTheSmallestSizeTheOutlineLeavesGapsOpen) {
  Coverage ink(20, 10);
  for (int32_t y = 2; y < 8; ++y)
    for (const int32_t x : {5, 6, 9, 10}) ink.At(x, y) = 255;
  const Coverage o = make::Outline(ink, make::OutlineWidth(make::kSmallestSize));
  for (int32_t y = 2; y < 8; ++y)
    for (const int32_t x : {7, 8}) EXPECT_LT(o.At(x, y), 200) << x << " " << y;
}

// The problems as the tool says them, a line each.
std::string Said(const make::CaptionProblems& problems) {
  std::string said;
  for (const make::CaptionProblem& p : problems) said += (said.empty() ? "" : "\n") + p.text;
  return said;
}

struct CaptionsCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::string error;
};

TEST(MakeArt, CaptionsFileLinesAndItsRefusals) {
  const std::vector<CaptionsCase> cases = {
      {"plain", "a\nb", {"a", "b"}, ""},
      {"final newline makes no band", "a\nb\n", {"a", "b"}, ""},
      {"empty line is a band", "a\n\nc\n", {"a", "", "c"}, ""},
      {"CRLF and BOM",
       "\xEF\xBB\xBF"
       "\xC3\xA9t\xC3\xA9\r\nb\r\n",
       {"\xC3\xA9t\xC3\xA9", "b"},
       ""},
      {"nothing", "", {}, ""},
      {"ten",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       ""},
      {"eleven",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n",
       {},
       "line 11 is one too many: the show has 10 bands, a line each"},
      {"bad byte", "ok\nfine\nbad \xFF\n", {}, "line 3 is not valid UTF-8 (at byte 5)"},
      {"overlong", "\xC0\xAF", {}, "line 1 is not valid UTF-8 (at byte 1)"},
      {"surrogate", "a\n\xED\xA0\x80", {}, "line 2 is not valid UTF-8 (at byte 1)"},
      {"cut short", "ab\xE2\x82", {}, "line 1 is not valid UTF-8 (at byte 3)"},
      {"control", "a\tb", {}, "line 1 holds a control character (at byte 2)"},
  };
  for (const CaptionsCase& c : cases) {
    std::vector<std::string> lines;
    make::CaptionProblems problems;
    const bool read = make::ReadCaptions(c.bytes, lines, problems);
    EXPECT_EQ(read, c.error.empty()) << c.name;
    EXPECT_EQ(Said(problems), c.error) << c.name;
    if (read) {
      EXPECT_EQ(lines, c.lines) << c.name;
    }
  }
}

// Every bad line of a file is named in one reading, each with its reason and in the lines'
// order, the grammar's and the band's alike; a bad line is left empty and the good ones kept.
TEST(MakeArt, CaptionsFileNamesEveryBadLineAtOnce) {
  std::vector<std::string> lines;
  make::CaptionProblems problems;
  EXPECT_FALSE(make::ReadCaptions(
      "ok\nbad \xFF\nfine\na\tb\n" + std::string(300, 'W') + "\n6\n7\n8\n9\n10\n11\n", lines,
      problems));
  EXPECT_EQ(Said(problems),
            "line 2 is not valid UTF-8 (at byte 5)\n"
            "line 4 holds a control character (at byte 2)\n"
            "line 5 is too long for the band even at 10 px: 300 characters, where at most 285 "
            "fit\n"
            "line 11 is one too many: the show has 10 bands, a line each");
  EXPECT_EQ(
      (std::vector<size_t>{problems[0].line, problems[1].line, problems[2].line, problems[3].line}),
      (std::vector<size_t>{2, 4, 5, 11}));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "ok");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "fine");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "");
}

// A character no font has is said with its script and a Debian package of fonts that has it,
// from the tool's own table: Noto's core set for most scripts, its CJK set for Chinese, Japanese
// and Korean, its colour emoji; a character of no script the table knows, by its code alone.
TEST(MakeArt, AMissingCharacterIsSaidWithItsScriptAndAPackage) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0x0915, "U+0915 (Devanagari); install fonts-noto-core"},
      {0x0E01, "U+0E01 (Thai); install fonts-noto-core"},
      {0x4E2D, "U+4E2D (Han); install fonts-noto-cjk"},
      {0x20000, "U+20000 (Han); install fonts-noto-cjk"},
      {0x3042, "U+3042 (Hiragana); install fonts-noto-cjk"},
      {0x30A2, "U+30A2 (Katakana); install fonts-noto-cjk"},
      {0xD55C, "U+D55C (Hangul); install fonts-noto-cjk"},
      {0x1F92F, "U+1F92F (emoji); install fonts-noto-color-emoji"},
      {0x1F1EB, "U+1F1EB (emoji); install fonts-noto-color-emoji"},
      {0xE000, "U+E000"},      // private use: no package can be named
      {0x10FFFD, "U+10FFFD"},  // nor for the last code point
      // Each end of a block, and the code point past it: the first block, two that meet, the
      // last of the emoji and the last of all.
      {0x0370, "U+0370 (Greek); install fonts-noto-core"},
      {0x03FF, "U+03FF (Greek); install fonts-noto-core"},
      {0x052F, "U+052F (Cyrillic); install fonts-noto-core"},
      {0x0530, "U+0530 (Armenian); install fonts-noto-core"},
      {0x9FFF, "U+9FFF (Han); install fonts-noto-cjk"},
      {0xD7FF, "U+D7FF (Hangul); install fonts-noto-cjk"},
      {0x1FAFF, "U+1FAFF (emoji); install fonts-noto-color-emoji"},
      {0x1FB00, "U+1FB00"},
      {0x3134F, "U+3134F (Han); install fonts-noto-cjk"},
      {0x31350, "U+31350"},
  };
  for (const auto& [code, said] : cases) EXPECT_EQ(make::MissingCharacterText(code), said);
}

// The marks, which the captions' limits count apart from the letters, at each end of a range
// of Unicode 14.0's and just past it, as Python's unicodedata gives their categories: the first
// range and the last, a range of one, one that ends in a spacing mark, the combining marks for
// symbols and the variation selectors.
TEST(MakeArt, MarksAreUnicodesGeneralCategoryMAtEachEndOfARange) {
  const std::pair<uint32_t, bool> cases[] = {
      {0x2FF, false},  {0x300, true},   {0x36F, true},    {0x370, false},   {0x5BE, false},
      {0x5BF, true},   {0x5C0, false},  {0x8E2, false},   {0x8E3, true},    {0x903, true},
      {0x904, false},  {0x20D0, true},  {0x20F0, true},   {0x20F1, false},  {0xFE00, true},
      {0xFE0F, true},  {0xFE10, false}, {0x1E94A, true},  {0x1E94B, false}, {0xE00FF, false},
      {0xE0100, true}, {0xE01EF, true}, {0xE01F0, false}, {0x41, false},    {0x10FFFF, false},
  };
  for (const auto& [code, mark] : cases) EXPECT_EQ(make::IsMark(code), mark) << std::hex << code;
}

// A line lacking several characters names them all in its one problem, and each package once.
TEST(MakeArt, SeveralMissingCharactersOfALineAreNamedTogether) {
  const std::pair<std::vector<uint32_t>, const char*> cases[] = {
      {{0x0915},
       "no installed font has the character U+0915 (Devanagari); install fonts-noto-core"},
      {{0x0915, 0xD55C},
       "no installed font has the characters U+0915 (Devanagari) and U+D55C (Hangul); install "
       "fonts-noto-core and fonts-noto-cjk"},
      {{0x4E2D, 0x6587, 0x1F92F},
       "no installed font has the characters U+4E2D (Han), U+6587 (Han) and U+1F92F (emoji); "
       "install fonts-noto-cjk and fonts-noto-color-emoji"},
      {{0xE000, 0xE001}, "no installed font has the characters U+E000 and U+E001"},
      // Past three, how many more; a package of one not named is still said.
      {{0x4E2D, 0x6587, 0x5B57, 0x5B58, 0x0915},
       "no installed font has the characters U+4E2D (Han), U+6587 (Han), U+5B57 (Han) and 2 "
       "more; install fonts-noto-cjk and fonts-noto-core"},
  };
  for (const auto& [codes, said] : cases) EXPECT_EQ(make::MissingCharactersText(codes), said);
}

// A sheet of band 1 drawn as a soft disc of ink over `under`, and its background.
struct Art {
  Picture background, sheet;
};
Art SoftDiscArt(const Picture& drawnOver) {
  Art art{Filled(expected::kScreenW, expected::kScreenH, {20, 30, 60}), make::BlankSheet()};
  Coverage ink(expected::kStripW, expected::kStripH);
  for (int32_t y = 0; y < expected::kStripH; ++y)
    for (int32_t x = 0; x < expected::kStripW; ++x) {
      const int32_t d2 = (x - 40) * (x - 40) + (y - 15) * (y - 15);
      ink.At(x, y) = uint8_t(std::clamp(255 - (d2 - 64) * 2, 0, 255));
    }
  make::CompositeBand(art.sheet, 1, ink, make::Outline(ink, 1.0), {244, 201, 93}, {42, 20, 6},
                      drawnOver);
  return art;
}

// A text engine whose lines are a box of ink 14 px wide a character at 18 px, scaled with the
// size, each '^' in it a mark that stacks 3 px more above at any size; it draws the box, and says
// it cannot set a line holding '#'.
class BoxFace : public make::LineFace {
 public:
  bool Measure(const std::string& text, int32_t px, make::LineExtents& e,
               std::string& error) override {
    if (text.find('#') != std::string::npos) return (error = "no font has #"), false;
    measured.push_back(px);
    const double stacked = 3.0 * double(std::count(text.begin(), text.end(), '^'));
    e = {2.0,
         2.0 + double(text.size()) * 14 * px / 18,
         -0.75 * px - stacked,
         0.25 * px,
         0.9 * px,
         0.3 * px};
    last = e;
    return true;
  }
  void Draw(make::PenPlace pen, make::SetLine& line) override {
    for (int32_t y = pen.baseline + int32_t(last.inkTop); y < pen.baseline + last.inkBottom; ++y)
      for (int32_t x = pen.x + int32_t(last.inkLeft); x < pen.x + last.inkRight; ++x)
        line.ink.At(x, y) = 255;
  }
  std::vector<int32_t> measured;
  make::LineExtents last;
};

TEST(MakeArt, LinesAreCentredAndSetSmallerUntilTheyFit) {
  BoxFace face;
  std::vector<make::SetLine> set;
  make::CaptionProblems problems;
  // 12 characters: 168 px at 18; 21 characters: 294 px at 18, too wide for 285 less margins of
  // 3, so it is set at 17 px (278 px).
  ASSERT_TRUE(make::SetCaptions(face, {"abcdefghijkl", "", std::string(21, 'm')}, 18,
                                make::Sizing::EachLine, set, problems))
      << Said(problems);
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0].size, 18);
  EXPECT_EQ(set[1].size, 0);  // an empty line is an empty band
  EXPECT_EQ(face.measured, (std::vector<int32_t>{18, 18, 17}));
  EXPECT_EQ(set[2].size, 17);
  for (const make::SetLine& line : {set[0], set[2]}) {
    int32_t left = expected::kStripW, right = -1, top = expected::kStripH, bottom = -1;
    for (int32_t y = 0; y < expected::kStripH; ++y)
      for (int32_t x = 0; x < expected::kStripW; ++x)
        if (line.ink.At(x, y) != 0)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
          bottom = std::max(bottom, y);
    // The ink's middle within half a pixel of the band's, across; the font's middle down.
    EXPECT_LE(std::abs((left + right + 1) - expected::kStripW), 1) << left << " " << right;
    EXPECT_GE(top, 1);
    EXPECT_LE(bottom, expected::kStripH - 2);
  }
}

// By default every line is at one size, the largest at which all fit: the long line's, and the
// short one is set at it too.
TEST(MakeArt, LinesAreSetAtOneSizeTheLargestAtWhichAllFit) {
  struct Case {
    std::vector<std::string> lines;
    int32_t most, size;
  };
  const Case cases[] = {
      {{"abcdefghijkl", "", std::string(21, 'm')}, 18, 17},  // 294 px at 18, 278 at 17
      {{"ab", std::string(20, 'm'), "abc"}, 18, 17},         // 280 px at 18, 264 at 17
      {{"ab", std::string(19, 'm')}, 18, 18},                // 266 px at 18: all fit at the most
      {{"ab", std::string(30, 'm')}, 24, 11},                // 257 px at 11, 280 at 12
      {{"ab", "abc"}, 24, 24},  // at 24, the most the box's height leaves
      {{"ab", "abc"}, 28, 24},  // taller than the band from 25
  };
  for (const Case& c : cases) {
    BoxFace face;
    std::vector<make::SetLine> set;
    make::CaptionProblems problems;
    ASSERT_TRUE(make::SetCaptions(face, c.lines, c.most, make::Sizing::OneSize, set, problems))
        << Said(problems);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(set[i].size, c.lines[i].empty() ? 0 : c.size) << c.lines[i] << " at " << c.most;
      if (c.lines[i].empty()) continue;
      // Drawn at that size: the box's width is the line's at it.
      int32_t right = -1, left = expected::kStripW;
      for (int32_t y = 0; y < expected::kStripH; ++y)
        for (int32_t x = 0; x < expected::kStripW; ++x)
          if (set[i].ink.At(x, y) != 0) left = std::min(left, x), right = std::max(right, x);
      EXPECT_NEAR(right + 1 - left, double(c.lines[i].size()) * 14 * c.size / 18, 1)
          << c.lines[i] << " at " << c.most;
    }
  }
}

// Every line that cannot be set is named in one run, each with its own reason, in the lines'
// order, whichever way the size is chosen: one too wide even at the smallest size with the
// width it needs, one too tall with its height, one both, one the engine cannot set.
TEST(MakeArt, EveryLineThatCannotBeSetIsNamedWithItsReason) {
  const std::vector<std::string> lines = {
      "a",     std::string(40, 'w'), "c#", "a^^^^^^^^", "ok", std::string(40, 'w') + "^^^^^^^^",
      "a^^^^^"};
  const std::string said =
      "line 2 is too wide for the band even at 10 px: its letters are 312 px wide, where the "
      "band is 285 px (279 within its margins)\n"
      "line 3 cannot be set: no font has #\n"
      "line 4 is too tall for the band even at 10 px: its letters are 34 px high, where the band "
      "is 30 px (28 within its margins)\n"
      "line 6 is too wide and too tall for the band even at 10 px: its letters are 374 px wide, "
      "where the band is 285 px (279 within its margins); and 34 px high, where it is 30 px (28 "
      "within its margins)\n"
      "line 7 is too tall for the band even at 10 px: its letters are 25 px high but reach 6 px "
      "past the band's top margin on the line's baseline";
  for (const make::Sizing sizing : {make::Sizing::OneSize, make::Sizing::EachLine}) {
    BoxFace face;
    std::vector<make::SetLine> set;
    make::CaptionProblems problems;
    EXPECT_FALSE(make::SetCaptions(face, lines, 18, sizing, set, problems));
    EXPECT_EQ(Said(problems), said);
    std::vector<size_t> named;
    for (const make::CaptionProblem& p : problems) named.push_back(p.line);
    EXPECT_EQ(named, (std::vector<size_t>{2, 3, 4, 6, 7}));
  }
}

TEST(MakeArt, CheckPassesArtCompositedOverItsBackgroundAndFindsFringeOnWhite) {
  const Art own = SoftDiscArt(Filled(expected::kScreenW, expected::kScreenH, {20, 30, 60}));
  make::ArtFindings f = make::CheckArt(own.background, own.sheet);
  EXPECT_FALSE(f.faulty);
  EXPECT_EQ(f.lines.front(), "tavren1.bmp: 640 x 480, as the show expects");
  EXPECT_EQ(std::count_if(
                f.lines.begin(), f.lines.end(),
                [](const std::string& l) { return l.ends_with("empty (pure white throughout)"); }),
            9);

  const Art onWhite = SoftDiscArt(Filled(expected::kScreenW, expected::kScreenH, {255, 255, 255}));
  f = make::CheckArt(own.background, onWhite.sheet);
  EXPECT_TRUE(f.faulty);
  const auto fringe = std::find_if(f.lines.begin(), f.lines.end(), [](const std::string& l) {
    return l.starts_with("tavren2.bmp band 1: ") && l.find("fringe") != std::string::npos;
  });
  EXPECT_NE(fringe, f.lines.end());
}

// The check's bound: a touched pixel beside the key is fringe when it lies more than 12 in a
// channel outside the blends of what is around it, here the grey picture alone. 12 above the
// grey is inside the bound, 13 is fringe; the same below.
TEST(MakeArt, CheckFindsFringeOnlyMoreThan12OutsideTheBlends) {
  const Picture grey = Filled(expected::kScreenW, expected::kScreenH, {100, 100, 100});
  struct Case {
    Rgb pixel;
    bool fringe;
  };
  for (const Case& c : {Case{{112, 100, 100}, false}, Case{{113, 100, 100}, true},
                        Case{{100, 88, 100}, false}, Case{{100, 100, 87}, true}}) {
    Picture sheet = Filled(expected::kStripW, expected::kSheetH, {255, 255, 255});
    sheet.Set(50, 15, c.pixel);
    const make::ArtFindings f = make::CheckArt(grey, sheet);
    const bool found = std::any_of(f.lines.begin(), f.lines.end(), [](const std::string& l) {
      return l.starts_with("tavren2.bmp band 1: 1 fringe pixels") &&
             l.ends_with("(the first at x 50, y 15)");
    });
    EXPECT_EQ(found, c.fringe) << int(c.pixel.r) << "," << int(c.pixel.g) << "," << int(c.pixel.b)
                               << ": " << ::testing::PrintToString(f.lines);
    EXPECT_EQ(f.faulty, c.fringe);
  }
}

TEST(MakeArt, ContrastIsWcagsRatioOfRelativeLuminance) {
  struct Pair {
    Rgb a, b;
    double contrast;
  };
  const Pair cases[] = {
      {{0, 0, 0}, {255, 255, 255}, 21.0},
      {{0x77, 0x77, 0x77}, {255, 255, 255}, 4.478},  // the grey that just misses 4.5:1
      {{0xF4, 0xC9, 0x5D}, {0xF4, 0xC9, 0x5D}, 1.0},
      {{255, 0, 0}, {0, 0, 0}, 5.252},
  };
  for (const Pair& c : cases) {
    EXPECT_NEAR(make::Contrast(c.a, c.b), c.contrast, 0.001) << make::ColourText(c.a);
    EXPECT_NEAR(make::Contrast(c.b, c.a), c.contrast, 0.001) << make::ColourText(c.a);
  }
  EXPECT_EQ(make::ContrastText(4.478), "4.4:1");  // never rounded up past 4.5
  EXPECT_EQ(make::ContrastText(21.0), "21.0:1");
}

TEST(MakeArt, TheBackingIsTheOutlinesColourWhenFarFromTheInkElseBlackOrWhite) {
  using make::Backing;
  struct Choice {
    Backing backing;
    Rgb ink, outline;
    std::optional<Rgb> colour;
  };
  const Choice cases[] = {
      {{}, make::kDefaultInk, make::kDefaultOutline, make::kDefaultOutline},
      {{}, {255, 255, 255}, {0x77, 0x77, 0x77}, Rgb{0, 0, 0}},  // 4.5:1 apart, under 7:1
      {{}, {0, 0, 0}, {0x33, 0x33, 0x33}, Rgb{255, 255, 255}},
      {{Backing::Kind::None}, make::kDefaultInk, make::kDefaultOutline, std::nullopt},
      {{Backing::Kind::Colour, {1, 2, 3}}, make::kDefaultInk, make::kDefaultOutline, Rgb{1, 2, 3}},
  };
  for (const Choice& c : cases)
    EXPECT_EQ(make::BackingColour(c.backing, c.ink, c.outline), c.colour)
        << make::ColourText(c.ink);
}

// A text engine whose letters are smooth rings with a dot above each, 9 px apart: a counter and
// a mark in every letter, and edges of every coverage.
class RingFace : public make::LineFace {
 public:
  bool Measure(const std::string& text, int32_t, make::LineExtents& e, std::string&) override {
    e = {0, 9.0 * double(text.size()), -16, 1, 18, 5};
    count = text.size();
    return true;
  }
  void Draw(make::PenPlace pen, make::SetLine& line) override {
    for (size_t i = 0; i < count; ++i) {
      const double cx = pen.x + 9.0 * i + 4.5, cy = pen.baseline - 5.0, my = pen.baseline - 13.5;
      for (int32_t y = 0; y < expected::kStripH; ++y)
        for (int32_t x = 0; x < expected::kStripW; ++x) {
          const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
          const double m = std::hypot(x + 0.5 - cx, y + 0.5 - my);
          const double c = std::max(std::min(4.3 - d, d - 2.0), 1.3 - m) + 0.5;
          line.ink.At(x, y) = std::max<uint8_t>(
              line.ink.At(x, y), uint8_t(std::lround(255 * std::clamp(c, 0.0, 1.0))));
        }
    }
  }
  size_t count = 0;
};

// The tool's own art over pictures of every kind, in inks of every kind: --check finds no fringe
// in it, and each band's letters reach 4.5:1 by the core's own measure, but for red on a blue
// outline, whose rim itself stands at 2.1:1 from the ink (as the tool warns).
TEST(MakeArt, TheToolsOwnArtIsNeverFringeAndAlwaysLegible) {
  RingFace face;
  std::vector<make::SetLine> set;
  make::CaptionProblems problems;
  ASSERT_TRUE(make::SetCaptions(face, {"aaaaaaaaaaaaaaa", "", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}, 18,
                                make::Sizing::OneSize, set, problems))
      << Said(problems);
  const auto scene = [](auto colourAt) {
    Picture p(expected::kScreenW, expected::kScreenH);
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) p.Set(x, y, colourAt(x, y));
    return p;
  };
  const std::pair<const char*, Picture> pictures[] = {
      {"noise", scene([](int32_t x, int32_t y) {
         const uint32_t h = (uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) * 2654435761u;
         return Rgb{uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8)};
       })},
      {"one-pixel stripes", scene([](int32_t x, int32_t) {
         return x % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
       })},
      {"white", Filled(expected::kScreenW, expected::kScreenH, {255, 255, 255})},
      {"the ink's yellow", Filled(expected::kScreenW, expected::kScreenH, make::kDefaultInk)},
  };
  const std::tuple<Rgb, Rgb, bool> inks[] = {{make::kDefaultInk, make::kDefaultOutline, true},
                                             {{255, 255, 255}, {0, 0, 0}, true},
                                             {{0, 0, 0}, {255, 255, 255}, true},
                                             {{255, 0, 0}, {0, 0, 255}, false}};
  for (const auto& [name, picture] : pictures)
    for (const auto& [ink, outline, legible] : inks) {
      const std::string what = std::string(name) + ", " + make::ColourText(ink);
      for (const make::Backing backing :
           {make::Backing{}, make::Backing{make::Backing::Kind::None}}) {
        const make::Art art =
            make::MakeArt(picture, make::Fit::Cover, {}, set, ink, outline, backing);
        const make::ArtFindings f = make::CheckArt(art.background, art.sheet);
        EXPECT_FALSE(f.faulty) << what;
        for (const std::string& line : f.lines)
          EXPECT_EQ(line.find("fringe"), std::string::npos) << what << ": " << line;
        if (legible && backing.kind == make::Backing::Kind::Auto) {
          for (const size_t band : {0u, 2u}) {
            EXPECT_GE(art.bands[band].contrast, make::kLegibleContrast) << what << ", " << band;
          }
        }
      }
    }
}

// Where the picture already serves the letters, the backing lays nothing: the art is the art
// made without it.
TEST(MakeArt, APictureThatNeedsNoBackingGetsNone) {
  RingFace face;
  std::vector<make::SetLine> set;
  make::CaptionProblems problems;
  ASSERT_TRUE(make::SetCaptions(face, {"aaaa"}, 18, make::Sizing::OneSize, set, problems))
      << Said(problems);
  const Picture dark = Filled(expected::kScreenW, expected::kScreenH, {10, 20, 30});
  const make::Art backed =
      make::MakeArt(dark, make::Fit::Cover, {}, set, make::kDefaultInk, make::kDefaultOutline);
  const make::Art plain = make::MakeArt(dark, make::Fit::Cover, {}, set, make::kDefaultInk,
                                        make::kDefaultOutline, {make::Backing::Kind::None});
  EXPECT_EQ(backed.bands[0].strength, 0);
  EXPECT_TRUE(backed.sheet.pixels == plain.sheet.pixels);
  // On white the same letters need it, and get it.
  const Picture white = Filled(expected::kScreenW, expected::kScreenH, {255, 255, 255});
  EXPECT_GT(
      make::MakeArt(white, make::Fit::Cover, {}, set, make::kDefaultInk, make::kDefaultOutline)
          .bands[0]
          .strength,
      0);
}

TEST(MakeArt, CheckReportsSizesAndASheetWithoutWhite) {
  make::ArtFindings f = make::CheckArt(Filled(expected::kStripW, expected::kSheetH, {}),
                                       Filled(expected::kScreenW, expected::kScreenH, {}));
  EXPECT_TRUE(f.faulty);
  EXPECT_EQ(f.lines,
            (std::vector<std::string>{"tavren1.bmp: 285 x 300; the show expects 640 x 480",
                                      "tavren2.bmp: 640 x 480; the show expects 285 x 300"}));
  f = make::CheckArt(Filled(expected::kScreenW, expected::kScreenH, {}),
                     Filled(expected::kStripW, expected::kSheetH, {1, 1, 1}));
  EXPECT_TRUE(f.faulty);
  EXPECT_EQ(f.lines.back(), "tavren2.bmp: no pure white, so no band lets the background through");
}

TEST(MakeArt, WrittenBitmapsReadBackThroughTheShowsDecoder) {
  Picture p(5, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) p.Set(x, y, {uint8_t(x * 50), uint8_t(y * 80), 7});
  const std::vector<uint8_t> file = make::EncodeBitmap(p);
  Picture back(5, 3);
  BitmapError error;
  ASSERT_TRUE(DecodeBitmap(file.data(), file.size(), 5, 3, back.pixels.data(), 20, error))
      << error.reason;
  EXPECT_EQ(back.pixels, p.pixels);
}

}  // namespace
