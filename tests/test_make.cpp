// tavren-make as its users run it: a show made from a picture and ten lines, recorded by
// show-record and looked at in its frames; --check; the picture formats; and every refusal,
// with nothing left behind.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "make/art.h"
#include "make/picture_file.h"
#include "platform/bitmap_file.h"
#include "tests/bmp_writer.h"
#include "tests/expected_show.h"
#include "tests/hostile_words.h"
#include "tests/process.h"
#include "tests/show_fixture.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const make::Rgb kInk{0xF4, 0xC9, 0x5D}, kOutline{0x2A, 0x14, 0x06};

// Ten lines: accents, Hebrew, Arabic and an empty one among them.
const char* const kCaptions =
    "In the north lies Tavren,\n"
    "Caf\xC3\xA9 na\xC3\xAFve, \xC3\x98rsted: \xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC\n"
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D\n"  // shalom olam
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84"
    "\xD9\x85\n"  // marhaban bil-alam
    "\n"
    "The old songs returned\n"
    "and the river spoke again.\n"
    "One traveller heard it,\n"
    "and set out before dawn.\n"
    "The end.\n";
constexpr int32_t kHebrewBand = 3, kEmptyBand = 5;

struct Outcome {
  int status = -1;
  std::string output;
};

Outcome Command(std::vector<std::string> argv, const std::string& log) {
  Outcome r;
  r.status = RunCommand(argv, 120s, {}, log);
  r.output = ReadFile(log);
  return r;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes of the formats' headers: a PNG chunk's CRC, big- and little-endian numbers.
uint32_t Crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

std::string Be32(uint32_t v) {
  return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string Le16(uint16_t v) {
  return std::string{char(v), char(v >> 8)};
}
std::string Le32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A 24-bit bitmap file read by the show's own decoder, at its own size.
make::Picture LoadBmp(const fs::path& path) {
  const std::string bytes = ReadFile(path.string());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  BitmapError error;
  int32_t w = 0, h = 0;
  if (!BitmapSize(data, bytes.size(), w, h, error)) return {};
  make::Picture p(w, h);
  if (!DecodeBitmap(data, bytes.size(), w, h, p.pixels.data(), w * 4, error)) return {};
  return p;
}

// A dark picture with detail everywhere, 800 x 600, as a bitmap file; or all white.
void WritePicture(const fs::path& path, bool white) {
  ::Picture p{800, 600, std::vector<uint32_t>(800 * 600)};
  for (int32_t y = 0; y < 600; ++y)
    for (int32_t x = 0; x < 800; ++x)
      p.rgb[size_t(y) * 800 + x] =
          white ? 0xFFFFFF
                : uint32_t(((x * 7 + y * 3) % 90) << 16 | ((x ^ y) % 70 + 20) << 8 | (y % 120));
  const std::vector<uint8_t> file = WriteBmp(p, BmpLayout::Rgb24);
  WriteFile(path, std::string(file.begin(), file.end()));
}

// What the full-weight frame of each band shows at the caption place, against the background
// under it: pixels that differ, those outside every mixture of ink, outline and background (2
// either way in a channel), and those that are mixtures (neither the ink nor the outline).
struct BandLook {
  int64_t differing = 0, outside = 0, mixtures = 0;
};

BandLook LookAtBand(const make::Picture& frame, const make::Picture& background) {
  BandLook look;
  for (int32_t y = expected::kPlaceY; y < expected::kPlaceY + expected::kStripH; ++y)
    for (int32_t x = expected::kPlaceX; x < expected::kPlaceX + expected::kStripW; ++x) {
      const make::Rgb f = frame.ColourAt(x, y), b = background.ColourAt(x, y);
      if (f == b) continue;
      ++look.differing;
      const uint8_t fc[] = {f.r, f.g, f.b}, bc[] = {b.r, b.g, b.b};
      const uint8_t ic[] = {kInk.r, kInk.g, kInk.b}, oc[] = {kOutline.r, kOutline.g, kOutline.b};
      bool inside = true, nearInk = true, nearOutline = true;
      for (int c = 0; c < 3; ++c) {
        const int low = std::min({bc[c], ic[c], oc[c]}) - 2;
        const int high = std::max({bc[c], ic[c], oc[c]}) + 2;
        inside &= fc[c] >= low && fc[c] <= high;
        nearInk &= std::abs(fc[c] - ic[c]) <= 2;
        nearOutline &= std::abs(fc[c] - oc[c]) <= 2;
      }
      look.outside += !inside;
      look.mixtures += !nearInk && !nearOutline;
    }
  return look;
}

// The frame of band `band` at its full weight.
int64_t FullWeightFrame(int32_t band) {
  return expected::CaptionFrameIndex(band, 20);
}

fs::path FrameFile(const fs::path& dir, int64_t index) {
  return dir / FrameFileName(index);
}

class MakeTest : public ::testing::Test {
 protected:
  // Made once for the suite: the show from the dark picture (as a JPEG when ImageMagick is
  // there, as a bitmap otherwise), the captions drawn on a white picture, and both recorded.
  static void SetUpTestSuite() {
    work = new TempDir();
    const fs::path w = work->path;
    WritePicture(w / "dark.bmp", false);
    WritePicture(w / "white.bmp", true);
    picture = (w / "dark.bmp").string();
    if (MissingTools({"convert"}).empty() &&
        RunCommand({"convert", picture, "-quality", "92", (w / "dark.jpg").string()}, 60s) == 0)
      picture = (w / "dark.jpg").string();
    WriteFile(w / "captions.txt", kCaptions);
    made = new Outcome(Command({MAKE_BINARY, picture, (w / "captions.txt").string(), "--out",
                                (w / "own").string(), "--positions"},
                               (w / "make.log").string()));
    whiteRun = new Outcome(Command({MAKE_BINARY, (w / "white.bmp").string(),
                                    (w / "captions.txt").string(), "--out", (w / "white").string()},
                                   (w / "white.log").string()));
    // Art drawn on white: its sheet over the dark background.
    fs::create_directories(w / "onwhite");
    std::error_code ec;
    fs::copy_file(w / "own/tavren1.bmp", w / "onwhite/tavren1.bmp", ec);
    fs::copy_file(w / "white/tavren2.bmp", w / "onwhite/tavren2.bmp", ec);
    for (const char* art : {"own", "onwhite"})
      RunCommand({RECORD_BINARY, "--assets", (w / art).string(), "--out",
                  (w / (std::string(art) + "-rec")).string()},
                 120s, {}, (w / "record.log").string());
  }
  static void TearDownTestSuite() {
    delete made;
    delete whiteRun;
    delete work;
  }
  static fs::path Work() { return work->path; }

  static inline TempDir* work = nullptr;
  static inline Outcome* made = nullptr;
  static inline Outcome* whiteRun = nullptr;
  static inline std::string picture;
};

// The folder holds the lines it was given beside the art, the empty one too, and a file given
// with a byte order mark and CRLF line ends gives the same lines; show-record then says them
// in its subtitles.
TEST_F(MakeTest, TheFolderHoldsTheLinesItWasGivenBesideTheArt) {
  ASSERT_EQ(made->status, 0) << made->output;
  EXPECT_EQ(ReadFile((Work() / "own/captions.txt").string()), kCaptions);
  EXPECT_NE(made->output.find("own/captions.txt: the words of the 10 lines"), std::string::npos)
      << made->output;
  std::string crlf = "\xEF\xBB\xBF";
  for (const char* c = kCaptions; *c != '\0'; ++c) crlf += *c == '\n' ? "\r\n" : std::string(1, *c);
  WriteFile(Work() / "crlf.txt", crlf);
  const fs::path dir = Work() / "crlf";
  const Outcome r = Command({MAKE_BINARY, (Work() / "white.bmp").string(),
                             (Work() / "crlf.txt").string(), "--out", dir.string()},
                            (Work() / "crlf.log").string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile((dir / "captions.txt").string()), kCaptions);
  const std::string vtt = (Work() / "own.vtt").string();
  ASSERT_EQ(RunCommand({RECORD_BINARY, "--assets", dir.string(), "--subtitles", vtt}, 60s, {},
                       (Work() / "vtt.log").string()),
            0);
  EXPECT_NE(ReadFile(vtt).find("\n00:00:05.277 --> 00:00:07.317\nIn the north lies Tavren,\n"),
            std::string::npos)
      << ReadFile(vtt);
}

TEST_F(MakeTest, AShowFromAPictureAndTenLinesHasSmoothLettersAndNoFringe) {
  ASSERT_EQ(made->status, 0) << made->output;
  EXPECT_NE(made->output.find("own/tavren2.bmp: 10 lines in DejaVu Sans Bold at 18 px"),
            std::string::npos)
      << made->output;
  const make::Picture background = LoadBmp(Work() / "own/tavren1.bmp");
  ASSERT_EQ(background.width, expected::kScreenW);
  for (int32_t band = 1; band <= expected::kBands; ++band) {
    const make::Picture frame = LoadBmp(FrameFile(Work() / "own-rec", FullWeightFrame(band)));
    ASSERT_EQ(frame.width, expected::kScreenW) << "band " << band;
    const BandLook look = LookAtBand(frame, background);
    if (band == kEmptyBand) {
      EXPECT_EQ(look.differing, 0);
      continue;
    }
    EXPECT_GT(look.differing, 300) << "band " << band;
    EXPECT_EQ(look.outside, 0) << "band " << band << ": pale fringe";
    EXPECT_GT(look.mixtures * 5, look.differing) << "band " << band << ": letters not smoothed";
  }
}

TEST_F(MakeTest, TheSameLookFindsTheFringeOfLettersSmoothedOnWhite) {
  ASSERT_EQ(whiteRun->status, 0) << whiteRun->output;
  const make::Picture background = LoadBmp(Work() / "onwhite/tavren1.bmp");
  const make::Picture frame = LoadBmp(FrameFile(Work() / "onwhite-rec", FullWeightFrame(1)));
  ASSERT_EQ(frame.width, expected::kScreenW);
  const BandLook look = LookAtBand(frame, background);
  EXPECT_GT(look.outside, 50);
}

// --positions: "band 3: 18 px, 91 px wide, first character at x 174 to 188, last at x 96 to 109"
TEST_F(MakeTest, TheRightToLeftLineBeginsAtItsRight) {
  ASSERT_EQ(made->status, 0) << made->output;
  int seen = 0;
  std::istringstream lines(made->output);
  for (std::string text; std::getline(lines, text);) {
    int band, size, width, firstLeft, firstRight, lastLeft, lastRight;
    if (std::sscanf(text.c_str(),
                    "band %d: %d px, %d px wide, first character at x %d to %d, last at x %d to %d",
                    &band, &size, &width, &firstLeft, &firstRight, &lastLeft, &lastRight) != 7)
      continue;
    // Each character's extent runs left to right, whichever way its text runs, and the two
    // ends of the line span its ink, give or take the characters' side bearings.
    EXPECT_LT(firstLeft, firstRight) << text;
    EXPECT_LT(lastLeft, lastRight) << text;
    if (band == kHebrewBand || band == kHebrewBand + 1) {
      EXPECT_GT(firstLeft, lastRight - 1) << "band " << band;
      EXPECT_NEAR(firstRight - lastLeft, width, 6) << text;
    } else {
      EXPECT_LT(firstRight, lastLeft + 1) << "band " << band;
      EXPECT_NEAR(lastRight - firstLeft, width, 6) << text;
    }
    ++seen;
  }
  EXPECT_EQ(seen, expected::kBands - 1) << made->output;
}

TEST_F(MakeTest, CheckPassesTheToolsArtAndFindsTheFringeOfArtDrawnOnWhite) {
  ASSERT_EQ(made->status, 0) << made->output;
  Outcome r =
      Command({MAKE_BINARY, "--check", (Work() / "own").string()}, (Work() / "check.log").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("tavren2.bmp band 5: empty"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("is ready for the show"), std::string::npos) << r.output;
  r = Command({MAKE_BINARY, "--check", (Work() / "onwhite").string()},
              (Work() / "check.log").string());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("tavren2.bmp band 1: "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("fringe pixels"), std::string::npos) << r.output;
  // The files swapped: both sizes are wrong.
  fs::create_directories(Work() / "swapped");
  fs::copy_file(Work() / "own/tavren1.bmp", Work() / "swapped/tavren2.bmp");
  fs::copy_file(Work() / "own/tavren2.bmp", Work() / "swapped/tavren1.bmp");
  r = Command({MAKE_BINARY, "--check", (Work() / "swapped").string()},
              (Work() / "check.log").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("tavren1.bmp: 285 x 300; the show expects 640 x 480"), std::string::npos)
      << r.output;
}

// The pictures the letters must read on, 800 x 600, as bitmap files: a bright yellow near the
// default ink, black and white stripes, busy colour that changes every few pixels, and black.
enum class Scene { Bright, Stripes, Busy, Black };

void WriteScene(const fs::path& path, Scene scene) {
  ::Picture p{800, 600, std::vector<uint32_t>(800 * 600)};
  for (int32_t y = 0; y < 600; ++y)
    for (int32_t x = 0; x < 800; ++x) {
      const uint32_t hash = (uint32_t(x / 3) * 73856093u) ^ (uint32_t(y / 3) * 19349663u);
      uint32_t c = 0;
      switch (scene) {
        case Scene::Bright:
          c = 0xFF0000 | uint32_t(232 - (x % 40) / 4) << 8 | uint32_t(140 + (y % 50) / 2);
          break;
        case Scene::Stripes:
          c = (x / 6) % 2 ? 0xFFFFFF : 0;
          break;
        case Scene::Busy:
          c = (hash * 2654435761u) >> 8;
          break;
        case Scene::Black:
          break;
      }
      p.rgb[size_t(y) * 800 + x] = c;
    }
  const std::vector<uint8_t> file = WriteBmp(p, BmpLayout::Rgb24);
  WriteFile(path, std::string(file.begin(), file.end()));
}

// WCAG 2's relative luminance and contrast, worked out here apart from the tool's own.
double RelativeLuminance(make::Rgb c) {
  auto linear = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}
double ContrastRatio(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// How one band reads in its full-weight frame. `letters` is the full-weight frame of the same
// lines in red ink on a black picture with a blue outline and no backing, so that its red is the
// letters' coverage: the letters' solid pixels are those of 255, and what lies behind them those
// of 0. For each solid pixel, its contrast against the median luminance of the frame's pixels 2
// to 4 px from it that the letters do not touch (rim, backing or picture, whatever is there):
// the share of them at 4.5:1 or more, and the figure that 95 % reach.
struct Reading {
  double share = 0, fifth = 0;
  int64_t solid = 0;
};

Reading ReadBand(const make::Picture& frame, const make::Picture& letters) {
  Reading r;
  std::vector<double> reached, around;
  for (int32_t y = expected::kPlaceY; y < expected::kPlaceY + expected::kStripH; ++y)
    for (int32_t x = expected::kPlaceX; x < expected::kPlaceX + expected::kStripW; ++x) {
      if (letters.ColourAt(x, y).r != 255) continue;
      around.clear();
      for (int32_t dy = -4; dy <= 4; ++dy)
        for (int32_t dx = -4; dx <= 4; ++dx) {
          const int32_t d2 = dx * dx + dy * dy;
          if (d2 < 4 || d2 > 16 || letters.ColourAt(x + dx, y + dy).r != 0) continue;
          around.push_back(RelativeLuminance(frame.ColourAt(x + dx, y + dy)));
        }
      if (around.empty()) continue;
      std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
      reached.push_back(
          ContrastRatio(RelativeLuminance(frame.ColourAt(x, y)), around[around.size() / 2]));
    }
  r.solid = static_cast<int64_t>(reached.size());
  if (reached.empty()) return r;
  r.share =
      double(std::count_if(reached.begin(), reached.end(), [](double c) { return c >= 4.5; })) /
      reached.size();
  std::sort(reached.begin(), reached.end());
  r.fifth = reached[reached.size() / 20];
  return r;
}

struct LegibleCase {
  const char* name;
  const char* picture;  // a file in the work folder
  std::vector<std::string> options;
  bool legible;  // else the letters are to be found faint, as they were before the backing
};

// On each picture and in each ink, every band's letters read at 4.5:1 against what the viewer
// sees around them, the tool's own art passes --check, and the tool says each band's contrast;
// without the backing, the default ink on the bright picture is found faint and warned of.
TEST_F(MakeTest, EveryBandReadsOnAnyPictureInAnyInkAndPassesTheCheck) {
  const fs::path dir = Work() / "legible";
  fs::create_directories(dir);
  WriteScene(dir / "bright.bmp", Scene::Bright);
  WriteScene(dir / "stripes.bmp", Scene::Stripes);
  WriteScene(dir / "busy.bmp", Scene::Busy);
  WriteScene(dir / "black.bmp", Scene::Black);
  const std::vector<std::string> whiteOnBlack = {"--ink", "#ffffff", "--outline", "#000000"},
                                 blackOnWhite = {"--ink", "#000000", "--outline", "#ffffff"};
  std::vector<LegibleCase> cases = {
      {"bright", "bright.bmp", {}, true},
      {"bright, white on black", "bright.bmp", whiteOnBlack, true},
      {"bright, black on white", "bright.bmp", blackOnWhite, true},
      {"dark, black on white", "dark.bmp", blackOnWhite, true},
      {"stripes", "stripes.bmp", {}, true},
      {"stripes, white on black", "stripes.bmp", whiteOnBlack, true},
      {"stripes, black on white", "stripes.bmp", blackOnWhite, true},
      {"busy", "busy.bmp", {}, true},
      {"busy, black on white", "busy.bmp", blackOnWhite, true},
      {"bright without the backing", "bright.bmp", {"--backing", "none"}, false},
      {"letters",
       "black.bmp",
       {"--ink", "#ff0000", "--outline", "#0000ff", "--backing", "none"},
       true},
  };
  // Made and recorded side by side, each into a folder of its own.
  std::string script;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string art = (dir / std::to_string(i)).string();
    std::string make =
        std::string("'") + MAKE_BINARY + "' '" +
        (cases[i].picture == std::string("dark.bmp") ? Work() / "dark.bmp" : dir / cases[i].picture)
            .string() +
        "' '" + (Work() / "captions.txt").string() + "' --out '" + art + "' --positions";
    for (const std::string& o : cases[i].options) make += " '" + o + "'";
    script += "{ " + make + " >'" + art + ".log' 2>&1; echo $? >'" + art + ".status'; '" +
              RECORD_BINARY + "' --assets '" + art + "' --out '" + art +
              "-rec' >/dev/null 2>&1; } & ";
  }
  script += "wait";
  ASSERT_EQ(RunCommand({"sh", "-c", script}, 300s), 0);

  const fs::path lettersRec = dir / (std::to_string(cases.size() - 1) + "-rec");
  for (size_t i = 0; i + 1 < cases.size(); ++i) {
    const LegibleCase& c = cases[i];
    const fs::path art = dir / std::to_string(i);
    const std::string log = ReadFile(art.string() + ".log");
    ASSERT_EQ(ReadFile(art.string() + ".status"), "0\n") << c.name << ": " << log;
    std::string figures;
    std::vector<std::string> owns;  // the tool's figure for each band, as it said it
    for (int32_t band = 1; band <= expected::kBands; ++band) {
      if (band == kEmptyBand) continue;
      const int64_t index = FullWeightFrame(band);
      const make::Picture frame = LoadBmp(FrameFile(art.string() + "-rec", index));
      const make::Picture letters = LoadBmp(FrameFile(lettersRec, index));
      ASSERT_EQ(frame.width, expected::kScreenW) << c.name;
      ASSERT_EQ(letters.width, expected::kScreenW) << c.name;
      const Reading r = ReadBand(frame, letters);
      ASSERT_GT(r.solid, 50) << c.name << ", band " << band;
      char figure[16];
      std::snprintf(figure, sizeof figure, " %.2f", r.fifth);
      figures += figure;
      if (c.legible) {
        EXPECT_GE(r.share, 0.95) << c.name << ", band " << band << ": " << r.fifth;
      } else {
        EXPECT_LT(r.share, 0.5) << c.name << ", band " << band << ": " << r.fifth;
      }
      // The tool's own figure for the band, as --positions prints it.
      const std::string says = "band " + std::to_string(band) + ": ";
      const size_t at = log.find(says);
      ASSERT_NE(at, std::string::npos) << c.name << ": " << log;
      const std::string line = log.substr(at, log.find('\n', at) - at);
      double own = 0;
      ASSERT_EQ(
          std::sscanf(line.substr(line.find(", contrast ")).c_str(), ", contrast %lf:1", &own), 1)
          << line;
      // The tool reads the letters from the art alone, as --check does, so its figure may fall
      // under the viewer's (their edge is told by place, not by coverage) but never over it, and
      // near the legible line it falls little.
      EXPECT_LE(own, r.fifth + 0.1) << c.name << ": " << line;
      if (r.fifth < 6.5) {
        EXPECT_GE(own, 0.85 * r.fifth) << c.name << ": " << line;
      }
      owns.push_back(line.substr(line.find(", contrast ") + 11));
    }
    std::cout << c.name << ": the contrast 95 % of each band's solid pixels reach:" << figures
              << "\n";
    EXPECT_EQ(log.find("warning") != std::string::npos, !c.legible) << c.name << ": " << log;
    const Outcome check =
        Command({MAKE_BINARY, "--check", art.string()}, (dir / "check.log").string());
    EXPECT_EQ(check.status, 0) << c.name << ": " << check.output;
    EXPECT_EQ(check.output.find("fringe"), std::string::npos) << c.name << ": " << check.output;
    // One figure for a band: where --check finds the letters in the ink they were made in (it
    // guesses their colour; the tool knows it), the figure the tool said as it made the art.
    // On a Latin line it always finds them.
    // The ink as the art shows it: the tool's default, or --ink's, the key's white a step off it.
    std::string ink = "#f4c95d";
    for (size_t o = 0; o + 1 < c.options.size(); ++o)
      if (c.options[o] == "--ink") ink = c.options[o + 1];
    if (ink == "#ffffff") ink = "#fffffe";
    for (size_t i = 0, band = 1; band <= size_t(expected::kBands); ++band) {
      if (band == size_t(kEmptyBand)) continue;
      const std::string says = "band " + std::to_string(band) + ": letters of ";
      const size_t at = check.output.find(says);
      ASSERT_NE(at, std::string::npos) << c.name << ": " << check.output;
      const std::string line = check.output.substr(at, check.output.find('\n', at) - at);
      const bool found = line.find(says + ink + " at ") == 0;
      if (band == 1) {
        EXPECT_TRUE(found) << c.name << ": " << line;
      }
      if (found) {
        const std::string figure = says + ink + " at " + owns[i] + " against what is behind them";
        EXPECT_EQ(line.substr(0, figure.size()), figure);
      }
      ++i;
    }
  }
}

// Letters smoothed on white and keyed, then shown over the dark background, in the default
// ink with and without its backing and in white on a black rim: --check finds their fringe
// without knowing the ink.
TEST_F(MakeTest, CheckFindsArtSmoothedOnWhiteInAnyInk) {
  ASSERT_EQ(made->status, 0) << made->output;
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"the default, without the backing", {"--backing", "none"}},
      {"white on black", {"--ink", "#ffffff", "--outline", "#000000", "--backing", "none"}},
      {"white on black, backed", {"--ink", "#ffffff", "--outline", "#000000"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const fs::path onWhite = Work() / ("white-" + std::to_string(i)),
                   shown = Work() / ("onwhite-" + std::to_string(i));
    std::vector<std::string> argv = {MAKE_BINARY, (Work() / "white.bmp").string(),
                                     (Work() / "captions.txt").string(), "--out", onWhite.string()};
    argv.insert(argv.end(), cases[i].second.begin(), cases[i].second.end());
    const Outcome r = Command(argv, (Work() / "white-i.log").string());
    ASSERT_EQ(r.status, 0) << cases[i].first << ": " << r.output;
    fs::create_directories(shown);
    fs::copy_file(Work() / "own/tavren1.bmp", shown / "tavren1.bmp");
    fs::copy_file(onWhite / "tavren2.bmp", shown / "tavren2.bmp");
    const Outcome check =
        Command({MAKE_BINARY, "--check", shown.string()}, (Work() / "white-i.log").string());
    EXPECT_EQ(check.status, 1) << cases[i].first << ": " << check.output;
    EXPECT_NE(check.output.find("fringe pixels at the letters' edge"), std::string::npos)
        << cases[i].first << ": " << check.output;
  }
}

// --preview: the screen as show-record shows the first caption at its full weight, to the
// pixel; alone, it makes no art.
TEST_F(MakeTest, ThePreviewIsTheShowsFrameOfTheFirstCaption) {
  if (!MissingTools({"convert"}).empty()) GTEST_SKIP() << "ImageMagick's convert is missing";
  ASSERT_EQ(made->status, 0) << made->output;
  const fs::path preview = Work() / "preview.png";
  const Outcome r = Command(
      {MAKE_BINARY, picture, (Work() / "captions.txt").string(), "--preview", preview.string()},
      (Work() / "preview.log").string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("preview.png: the screen as the show shows band 1 at its full weight"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("tavren1.bmp"), std::string::npos) << r.output;  // no art made
  ASSERT_EQ(RunCommand({"convert", preview.string(), "-type", "TrueColor",
                        "BMP3:" + (Work() / "preview.bmp").string()},
                       60s),
            0);
  const make::Picture shown = LoadBmp(Work() / "preview.bmp");
  const make::Picture frame = LoadBmp(FrameFile(Work() / "own-rec", FullWeightFrame(1)));
  ASSERT_EQ(shown.width, expected::kScreenW);
  ASSERT_EQ(frame.width, expected::kScreenW);
  EXPECT_TRUE(shown.pixels == frame.pixels);
}

// Art that the show refuses is refused by --check in the same words, read as the show reads it:
// a FIFO, a device, and files far larger than a picture can need (sparse, costing no disk),
// among them a valid 24-bit bitmap of 600 MB.
TEST_F(MakeTest, CheckRefusesWhatTheShowRefusesInItsWords) {
  const uint32_t side = 14142, rowBytes = (side * 3 + 3) & ~3u;
  const std::string bigHeader = "BM" + Le32(54 + rowBytes * side) + Le32(0) + Le32(54) + Le32(40) +
                                Le32(side) + Le32(side) + std::string("\1\0\x18\0", 4) + Le32(0) +
                                Le32(rowBytes * side) + std::string(16, '\0');
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
       "is a FIFO, not a regular file"},
      {"a device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
       "is a character device, not a regular file"},
      {"a valid bitmap of 600 MB",
       [&](const fs::path& at) {
         WriteFile(at, bigHeader);
         fs::resize_file(at, 54 + uintmax_t{rowBytes} * side);
       },
       "file is too large"},
      {"4 GiB after a 640 x 480 header",
       [](const fs::path& at) {
         fs::copy_file(Work() / "own/tavren1.bmp", at);
         fs::resize_file(at, uintmax_t{4} << 30);
       },
       "file is too large"},
  };
  const fs::path dir = Work() / "hostile-art";
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(Work() / "own/tavren2.bmp", dir / "tavren2.bmp");
    c.plant(dir / "tavren1.bmp");
    const Outcome check =
        Command({MAKE_BINARY, "--check", dir.string()}, (Work() / "hostile-check.log").string());
    const Outcome show = Command({RECORD_BINARY, "--assets", dir.string(), "--out",
                                  (Work() / "hostile-rec").string(), "--no-frames"},
                                 (Work() / "hostile-show.log").string());
    const std::string line = (dir / "tavren1.bmp").string() + ": " + c.reason;
    EXPECT_EQ(check.status, 1) << c.name;
    EXPECT_TRUE(check.output.starts_with(line + "\n")) << c.name << ": " << check.output;
    EXPECT_NE(check.output.find("cannot be checked"), std::string::npos) << c.name;
    EXPECT_EQ(show.status, 1) << c.name;
    EXPECT_NE(show.output.find(": " + line + "\n"), std::string::npos)
        << c.name << ": " << show.output;
  }
}

// How a picture file carries its EXIF orientation.
enum class ExifIn {
  JpegApp1,         // an APP1 segment after the start, "Exif\0\0" and the TIFF structure
  PngExif,          // an eXIf chunk after the header, the bare TIFF structure
  WebpTiff,         // a WebP's EXIF chunk holding the bare TIFF structure, as webpmux writes
  WebpExifPrefixed  // the same, after "Exif\0\0"
};

// `file` with EXIF data that gives `orientation` put in as `where` says; a WebP must be a simple
// one (a single image chunk) of `width` x `height`, and is made an extended one.
std::string WithOrientation(const std::string& file, uint16_t orientation, ExifIn where,
                            uint32_t width = 0, uint32_t height = 0) {
  // Little-endian TIFF: its header, one directory of one entry (Orientation, SHORT, 1).
  const std::string tiff = std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18) +
                           char(orientation) + std::string("\0\0\0\0\0\0\0", 7);
  const std::string exif = std::string("Exif\0\0", 6) + tiff;
  switch (where) {
    case ExifIn::JpegApp1: {
      const size_t length = exif.size() + 2;
      return file.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + exif +
             file.substr(2);
    }
    case ExifIn::PngExif: {
      const size_t afterHeader = 8 + 25;  // the signature and the IHDR chunk
      const std::string chunk = "eXIf" + tiff;
      return file.substr(0, afterHeader) + Be32(uint32_t(tiff.size())) + chunk +
             Be32(Crc32(chunk)) + file.substr(afterHeader);
    }
    case ExifIn::WebpTiff:
    case ExifIn::WebpExifPrefixed: {
      std::string payload = where == ExifIn::WebpTiff ? tiff : exif;
      if (payload.size() % 2 != 0) payload += '\0';
      const std::string canvas = Le32(width - 1).substr(0, 3) + Le32(height - 1).substr(0, 3);
      const std::string body =
          "WEBPVP8X" + Le32(10) + std::string("\x08\0\0\0", 4) + canvas + file.substr(12) + "EXIF" +
          Le32(uint32_t(where == ExifIn::WebpTiff ? tiff.size() : exif.size())) + payload;
      return "RIFF" + Le32(uint32_t(body.size())) + body;
    }
  }
  return file;
}

// A progressive JPEG with its smallest refinement scan repeated `times` more times before its
// end: each is a pass over every block of the picture, however few its bytes.
std::string WithRepeatedScan(const std::string& jpeg, int times) {
  std::string smallest;
  for (size_t at = 2; at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF;) {
    const uint8_t marker = uint8_t(jpeg[at + 1]);
    if (marker == 0xD9) break;  // the end
    size_t end = at + 2 + (uint8_t(jpeg[at + 2]) << 8 | uint8_t(jpeg[at + 3]));
    if (marker == 0xDA) {  // a scan: its header, then entropy-coded data up to the next marker
      const size_t components = uint8_t(jpeg[at + 4]);
      const bool refines = (uint8_t(jpeg[at + 4 + 1 + 2 * components + 2]) >> 4) != 0;
      while (end + 1 < jpeg.size() &&
             !(uint8_t(jpeg[end]) == 0xFF && jpeg[end + 1] != 0 &&
               (uint8_t(jpeg[end + 1]) < 0xD0 || uint8_t(jpeg[end + 1]) > 0xD7)))
        ++end;
      if (refines && (smallest.empty() || end - at < smallest.size()))
        smallest = jpeg.substr(at, end - at);
    }
    at = end;
  }
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += smallest;
  return jpeg.substr(0, jpeg.size() - 2) + repeated + jpeg.substr(jpeg.size() - 2);
}

std::string PngChunk(const std::string& kind, const std::string& data) {
  return Be32(uint32_t(data.size())) + kind + data + Be32(Crc32(kind + data));
}

// A PNG's signature and header: RGB of `depth` bits a channel, interlaced or not.
std::string PngStart(uint32_t w, uint32_t h, char depth = 8, bool interlaced = false) {
  return std::string("\x89PNG\r\n\x1A\n", 8) +
         PngChunk("IHDR", Be32(w) + Be32(h) + depth + std::string("\x02\x00\x00", 3) +
                              char(interlaced ? 1 : 0));
}

// A PNG stating a size and holding nothing after its header.
std::string PngHeaderOnly(uint32_t w, uint32_t h, char depth = 8, bool interlaced = false) {
  return PngStart(w, h, depth, interlaced) + PngChunk("IDAT", std::string("\x78\x9C", 2)) +
         PngChunk("IEND", "");
}

// An interlaced PNG of `side` x `side` black pixels cut off where `share` of its pixel data has
// come: the data as one block of zeros compressed once and repeated, each copy flushed whole so
// that it stands alone, which keeps the file small whatever the picture's size.
std::string CutOffPng(uint32_t side, double share) {
  std::string block(1 << 20, '\0'), packed(compressBound(block.size()) + 64, '\0');
  z_stream z{};
  deflateInit(&z, 1);
  z.next_in = reinterpret_cast<Bytef*>(block.data());
  z.avail_in = uInt(block.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = uInt(packed.size());
  deflate(&z, Z_FULL_FLUSH);
  packed.resize(packed.size() - z.avail_out);
  deflateEnd(&z);
  const double bytes = double(side) * (1 + side * 3.0);  // a filter byte a row, then RGB
  std::string idat = packed;
  for (int i = 1; i < int(bytes * share) >> 20; ++i) idat += packed.substr(2);  // no header
  return PngStart(side, side, 8, true) + Be32(uint32_t(idat.size())) + "IDAT" + idat;
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // PICTURE and CAPTIONS are "@pic" and "@cap" of the case
  std::string picture;            // bytes of @pic, or empty for the dark picture
  std::string captions;           // of @cap, or empty for the ten lines
  int status;
  std::string message;     // in the one line
  std::string fault = {};  // RENAME_FAULT for the run (tests/rename_fault.cpp), or none
  std::vector<std::string> prefix = {};  // run through this ("@base" the cases' folder)
  bool timed = false;                    // a hostile picture, refused within 2 s
};

// A file size limit of 500 blocks, the program given SIGXFSZ's default as a shell may leave it.
const std::vector<std::string> kSizeLimit = {"env", "--default-signal=XFSZ", "sh", "-c",
                                             "ulimit -f 500 && exec \"$0\" \"$@\""};

TEST_F(MakeTest, RefusalsSayWhyInOneLineAndLeaveNothing) {
  const std::string jpeg = ReadFile(picture);
  const std::string bmp = ReadFile((Work() / "dark.bmp").string());
  std::vector<Refusal> cases = {
      {"unknown option", {"@pic", "@cap", "--shiny"}, "", "", 2, "unknown option --shiny"},
      {"bad colour",
       {"@pic", "@cap", "--ink", "gold"},
       "",
       "",
       2,
       "--ink takes a colour as #RRGGBB, not gold"},
      {"bad fit", {"@pic", "@cap", "--fit", "stretch"}, "", "", 2, "--fit takes cover or contain"},
      {"bad size", {"@pic", "@cap", "--size", "40"}, "", "", 2, "--size takes a whole number"},
      {"no out", {"@pic", "@cap"}, "", "", 2, "--out DIR is required"},
      {"picture a folder", {"/", "@cap"}, "", "", 1, "/: is a directory, not a regular file"},
      {"captions a folder", {"@pic", "/"}, "", "", 1, "/: is a directory, not a regular file"},
      {"picture a FIFO", {"@fifo", "@cap"}, "", "", 1, "fifo: is a FIFO, not a regular file"},
      {"captions a FIFO", {"@pic", "@fifo"}, "", "", 1, "fifo: is a FIFO, not a regular file"},
      {"font a FIFO",
       {"@pic", "@cap", "--font", "@fifo"},
       "",
       "",
       1,
       "fifo: is a FIFO, not a regular file"},
      {"preview a FIFO",
       {"@pic", "@cap", "--preview", "@fifo"},
       "",
       "",
       1,
       "--preview @fifo is a FIFO, not a file tavren-make can replace"},
      {"preview a folder",
       {"@pic", "@cap", "--preview", "@folder"},
       "",
       "",
       1,
       "--preview @folder is a directory, not a file tavren-make can replace"},
      // Bare names that are there are paths, not the names of fonts.
      {"font a FIFO by its bare name",
       {"@pic", "@cap", "--font", "fifo"},
       "",
       "",
       1,
       "--font fifo: is a FIFO, not a regular file",
       {},
       {"env", "-C", "@base"}},
      {"font a folder by its bare name",
       {"@pic", "@cap", "--font", "folder"},
       "",
       "",
       1,
       "--font folder: is a directory, not a regular file",
       {},
       {"env", "-C", "@base"}},
      // The write fails in words, its temporary goes, and so do the folders made for it.
      {"a write past the file size limit in folders made for it",
       {"@pic", "@cap", "--out", "@deep"},
       "",
       "",
       1,
       "cannot write @deep/tavren1.bmp: File too large",
       {},
       kSizeLimit},
      {"picture a device",
       {"@zero", "@cap"},
       "",
       "",
       1,
       "zero: is a character device, not a regular file"},
      // Sparse: refused by its size, unread.
      {"captions of 4 GiB",
       {"@pic", "@huge"},
       "",
       "",
       1,
       "huge.txt: is 4294967296 bytes; ten captions that fit their bands take at most 353423"},
      {"no picture",
       {"/nonexistent/p.png", "@cap"},
       "",
       "",
       1,
       "/nonexistent/p.png: cannot open: No such file or directory"},
      {"not a picture", {"@pic", "@cap"}, "hello", "", 1, "not a PNG, JPEG, WebP, GIF or BMP"},
      {"truncated JPEG",
       {"@pic", "@cap"},
       jpeg.substr(0, jpeg.size() / 2),
       "",
       1,
       "cannot be decoded"},
      {"truncated BMP",
       {"@pic", "@cap"},
       bmp.substr(0, bmp.size() / 2),
       "",
       1,
       "BMP cannot be decoded: file is truncated in its pixel data"},
      {"absurd PNG",
       {"@pic", "@cap"},
       PngHeaderOnly(100000, 100000),
       "",
       1,
       "PNG is 100000 x 100000 pixels; tavren-make takes at most 30000 on a side",
       {},
       {},
       true},
      // Its 720 MB of pixel data would take zlib past 2 s, and its damage is found only there.
      {"a cut-off 16-bit interlaced PNG of the largest size",
       {"@pic", "@cap"},
       PngHeaderOnly(10954, 10954, 16, true),
       "",
       1,
       "PNG is 10954 x 10954 pixels of 48 bits, 719 MB of pixel data; tavren-make unpacks at most "
       "360 MB (120 million pixels of 24 bits)",
       {},
       {},
       true},
      {"a cut-off 8-bit interlaced PNG of the largest size",
       {"@pic", "@cap"},
       CutOffPng(10954, 0.97),
       "",
       1,
       "PNG cannot be decoded: the file ends early",
       {},
       {},
       true},
      {"truncated PNG", {"@pic", "@cap"}, PngHeaderOnly(64, 64), "", 1, "PNG cannot be decoded"},
      {"eleven lines",
       {"@pic", "@cap"},
       "",
       "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n",
       1,
       "line 11 is one too many: the show has 10 bands, a line each"},
      {"a picture for the captions",
       {"@pic", "@pic"},
       "",
       "",
       1,
       "pic: is a JPEG picture, not a file of captions"},
      {"invalid UTF-8",
       {"@pic", "@cap"},
       "",
       "fine\nbad \xC3\x28\n",
       1,
       "line 2 is not valid UTF-8"},
      {"too wide",
       {"@pic", "@cap"},
       "",
       "fine\nThis line is far too long to fit in a caption band of the show\n",
       1,
       "line 2 is too wide for the band even at 10 px: its letters are "},
      // Refused before Pango sees them: shaping takes time with the square of one letter's
      // marks (100,000 took minutes), and no line of that many characters fits.
      {"10,000 marks on a letter",
       {"@pic", "@cap"},
       "",
       "fine\nZ" +
           [] {
             std::string marks;
             for (int i = 0; i < 10000; ++i) marks += "\xCC\x81";  // U+0301, an acute accent
             return marks;
           }() +
           "\n",
       1,
       "line 2 has more than 30 marks on one character (at byte 62)"},
      {"10,000 characters",
       {"@pic", "@cap"},
       "",
       std::string(10000, 'W') + "\n",
       1,
       "line 1 is too long for the band even at 10 px: 10000 characters, where at most 285 fit"},
      {"no glyph",
       {"@pic", "@cap"},
       "",
       "fine\n\xF4\x8F\xBF\xBD\n",
       1,
       "line 2 cannot be set: no installed font has the character U+10FFFD"},
      {"no such font",
       {"@pic", "@cap", "--font", "No Such Face"},
       "",
       "",
       1,
       "no installed font is named No Such Face"},
      {"unwritable folder",
       {"@pic", "@cap", "--out", "@cap/art"},
       "",
       "",
       1,
       "cannot make the folder"},
      // The files cannot be written into the folder the run made: it goes with them.
      {"the background's close fails in a new folder",
       {"@pic", "@cap"},
       "",
       "",
       1,
       "out/tavren1.bmp: Input/output error",
       "close:tavren1.bmp"},
      {"the sheet's close fails in a new folder",
       {"@pic", "@cap"},
       "",
       "",
       1,
       "out/tavren2.bmp: Input/output error",
       "close:tavren2.bmp"},
      {"the first rename fails in a new folder",
       {"@pic", "@cap"},
       "",
       "",
       1,
       "out/tavren1.bmp: Input/output error",
       "1:EIO"},
      {"the second rename fails in a new folder",
       {"@pic", "@cap"},
       "",
       "",
       1,
       "out/tavren2.bmp: Input/output error",
       "2:EIO"},
  };
  // A font of bitmaps would be drawn at its bitmaps' size, whatever the line's.
  if (const char* bitmaps = "/usr/share/fonts/X11/misc/10x20-ISO8859-1.pcf.gz"; fs::exists(bitmaps))
    cases.push_back({"font of bitmaps",
                     {"@pic", "@cap", "--font", bitmaps},
                     "",
                     "",
                     1,
                     "10x20-ISO8859-1.pcf.gz: Fixed is a font of bitmaps of fixed sizes, which "
                     "cannot be scaled to the line's size"});
  const fs::path base = Work() / "refusals";
  fs::create_directories(base);
  // 2,000 scans where a 2000 x 2000 picture is given time for 375, about 2 s on one core.
  if (MissingTools({"convert"}).empty() &&
      RunCommand({"convert", "-size", "2000x2000", "xc:#808080", "-interlace", "JPEG",
                  (base / "flat.jpg").string()},
                 60s) == 0)
    cases.push_back({"2,000 scans",
                     {"@pic", "@cap"},
                     WithRepeatedScan(ReadFile((base / "flat.jpg").string()), 2000),
                     "",
                     1,
                     "JPEG has more than 375 scans, the most tavren-make decodes in a picture of "
                     "2000 x 2000 pixels",
                     {},
                     {},
                     true});
  // However small the picture, each scan costs its reading: millions took seconds.
  if (MissingTools({"convert"}).empty() &&
      RunCommand({"convert", "-size", "1x1", "xc:#808080", "-interlace", "JPEG",
                  (base / "pixel.jpg").string()},
                 60s) == 0)
    cases.push_back({"20,000 scans of one pixel",
                     {"@pic", "@cap"},
                     WithRepeatedScan(ReadFile((base / "pixel.jpg").string()), 20000),
                     "",
                     1,
                     "JPEG has more than 1000 scans, the most tavren-make decodes in a picture of "
                     "1 x 1 pixels",
                     {},
                     {},
                     true});
  // A device of the system's kind, made here, where --preview must leave it (as root, it
  // could be /dev/null itself).
  if (mknod((base / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    cases.push_back({"preview a device",
                     {"@pic", "@cap", "--preview", "@null"},
                     "",
                     "",
                     1,
                     "--preview @null is a character device, not a file tavren-make can replace"});
  ASSERT_EQ(mkfifo((base / "fifo").c_str(), 0600), 0);
  fs::create_directory(base / "folder");
  fs::create_symlink("/dev/zero", base / "zero");
  WriteFile(base / "huge.txt", "In the north lies Tavren,\n");
  fs::resize_file(base / "huge.txt", uintmax_t{4} << 30);
  const std::map<std::string, fs::path> named = {
      {"@fifo", base / "fifo"},      {"@zero", base / "zero"}, {"@huge", base / "huge.txt"},
      {"@folder", base / "folder"},  {"@null", base / "null"}, {"@base", base},
      {"@deep", base / "deep/a/b/c"}};
  const auto place = [&](std::string text) {
    for (const auto& [name, path] : named)
      for (size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, name.size(), path.string());
    return text;
  };
#if defined(__SANITIZE_ADDRESS__)
  const auto bound = 10s;  // the sanitizers' own work is not the tool's
#else
  const auto bound = 2s;
#endif
  for (const Refusal& c : cases) {
    const fs::path pic = base / "pic", cap = base / "cap.txt", out = base / "out";
    fs::remove_all(out);
    WriteFile(pic, c.picture.empty() ? jpeg : c.picture);
    WriteFile(cap, c.captions.empty() ? kCaptions : c.captions);
    std::vector<std::string> argv;
    for (const std::string& a : c.prefix) argv.push_back(place(a));
    argv.push_back(MAKE_BINARY);
    if (!c.fault.empty())
      argv.insert(argv.begin(),
                  {"env", "LD_PRELOAD=" RENAME_FAULT_LIBRARY, "RENAME_FAULT=" + c.fault,
                   "ASAN_OPTIONS=verify_asan_link_order=0"});
    for (const std::string& a : c.args)
      argv.push_back(a == "@pic"             ? pic.string()
                     : a.starts_with("@cap") ? cap.string() + a.substr(4)
                     : named.contains(a)     ? named.at(a).string()
                                             : a);
    if (std::string(c.name) != "no out" &&
        std::find(c.args.begin(), c.args.end(), "--out") == c.args.end())
      argv.insert(argv.end(), {"--out", out.string()});
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = Command(argv, (base / "log").string());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(place(c.message)), std::string::npos) << c.name << ": " << r.output;
    if (c.timed) {
      EXPECT_LT(took, bound) << c.name;
    }
    EXPECT_FALSE(fs::exists(base / "deep")) << c.name << ": a folder made for --out is left";
    const std::string first = r.output.substr(0, r.output.find('\n'));
    EXPECT_TRUE(first.starts_with("tavren-make: ")) << c.name << ": " << r.output;
    if (c.status == 1) {
      EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << c.name;  // one line
    }
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
  // The nodes the preview was refused are as they were, and nothing is beside them.
  EXPECT_TRUE(fs::is_fifo(base / "fifo"));
  EXPECT_TRUE(fs::is_empty(base / "folder"));
  if (fs::exists(base / "null")) {
    EXPECT_TRUE(fs::is_character_file(base / "null"));
  }
  for (const auto& entry : fs::directory_iterator(base))
    EXPECT_FALSE(entry.path().filename().string().starts_with("."))
        << "a temporary is left: " << entry.path();
}

// A folder that holds art keeps it whole when the new art is refused, or cannot be written
// under a file size limit; and so does a preview written before.
TEST_F(MakeTest, ARefusalLeavesTheArtThatWasThere) {
  ASSERT_EQ(made->status, 0) << made->output;
  const fs::path dir = Work() / "kept";
  WriteFile(Work() / "broken.png", PngHeaderOnly(64, 64));
  const struct {
    const char* name;
    std::vector<std::string> prefix;
    std::string picture;
    std::vector<std::string> more;
    std::string says;
  } cases[] = {
      {"a broken picture", {}, (Work() / "broken.png").string(), {}, "PNG cannot be decoded"},
      {"the art past the size limit",
       kSizeLimit,
       picture,
       {},
       (dir / "tavren1.bmp").string() + ": File too large"},
      {"the preview past a size limit of 20 blocks",
       {"env", "--default-signal=XFSZ", "sh", "-c", "ulimit -f 20 && exec \"$0\" \"$@\""},
       picture,
       {"--preview", (dir / "preview.png").string()},
       (dir / "preview.png").string() + ": File too large"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* art : {"tavren1.bmp", "tavren2.bmp"})
      fs::copy_file(Work() / "own" / art, dir / art);
    WriteFile(dir / "preview.png", "the preview before");
    std::vector<std::string> argv = c.prefix;
    argv.insert(argv.end(), {MAKE_BINARY, c.picture, (Work() / "captions.txt").string(), "--out",
                             dir.string()});
    argv.insert(argv.end(), c.more.begin(), c.more.end());
    const Outcome r = Command(argv, (Work() / "kept.log").string());
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << ": " << r.output;
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << c.name << ": " << r.output;
    for (const char* art : {"tavren1.bmp", "tavren2.bmp"})
      EXPECT_EQ(ReadFile((dir / art).string()), ReadFile((Work() / "own" / art).string()))
          << c.name;
    EXPECT_EQ(ReadFile((dir / "preview.png").string()), "the preview before") << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << c.name;
  }
}

// A picture the fit enlarges much is warned of, in a line of its own, and the show is made.
TEST_F(MakeTest, APictureMuchSmallerThanTheScreenIsWarnedOfAndStillMade) {
  const struct {
    int32_t width, height;
    const char* fit;
    const char* warning;  // after "PICTURE is only ", or null for none
  } cases[] = {
      {1, 1, "cover", "1 x 1 pixels, and is enlarged 640 times to fill the 640 x 480 screen"},
      {300, 200, "contain",
       "300 x 200 pixels, and is enlarged 2.1 times to fit the 640 x 480 "
       "screen"},
      {320, 240, "cover", nullptr},  // twice: each pixel a square of four
  };
  for (const auto& c : cases) {
    const fs::path small = Work() / "small.bmp", out = Work() / "small";
    const std::vector<uint8_t> file = WriteBmp(
        PatternPicture(c.width, c.height, {0x203040, 0x605040, 0x102030}), BmpLayout::Rgb24);
    WriteFile(small, std::string(file.begin(), file.end()));
    fs::remove_all(out);
    const Outcome r = Command({MAKE_BINARY, small.string(), (Work() / "captions.txt").string(),
                               "--out", out.string(), "--fit", c.fit},
                              (Work() / "small.log").string());
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ": " + r.output);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(out / "tavren1.bmp"));
    const std::string warning = "tavren-make: warning: " + small.string() + " is only ";
    if (c.warning != nullptr) {
      EXPECT_NE(r.output.find(warning + c.warning +
                              ", which blurs it; a picture of 640 x 480 "
                              "or more stays sharp\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(r.output.find("warning"), std::string::npos);
    }
  }
}

// The box of each band's touched pixels (all but the key) in a caption sheet: its height, 0 for
// an empty band.
std::vector<int32_t> LetterHeights(const make::Picture& sheet) {
  std::vector<int32_t> heights;
  for (int32_t band = 0; band < expected::kBands; ++band) {
    int32_t top = expected::kStripH, bottom = -1;
    for (int32_t y = 0; y < expected::kStripH; ++y)
      for (int32_t x = 0; x < sheet.width; ++x)
        if (sheet.ColourAt(x, band * expected::kStripH + y) != make::Rgb{255, 255, 255})
          top = std::min(top, y), bottom = std::max(bottom, y);
    heights.push_back(bottom < 0 ? 0 : bottom - top + 1);
  }
  return heights;
}

// Ten lines of mixed lengths at --size 28: each holds the font's tallest and deepest letters
// ('l' and 'g') and no taller, so the height of the letters in a band is its size. By default
// every band's letters are of one height, that of the longest line set alone (the largest size
// all fit at), and smaller than the shortest's alone; line by line, they differ.
TEST_F(MakeTest, TenLinesOfMixedLengthsComeOutAtOneSize) {
  const std::string lines =
      "lg\nlong ago\nthe gold hill\nlg lg\nsailing along the bay\nglow\nlight in the log\n"
      "a long gallery of gleaming lamps\nlag\nglass\n";
  WriteFile(Work() / "mixed.txt", lines);
  std::map<std::string, std::vector<int32_t>> heights;
  for (const std::string way : {"one", "each"}) {
    const fs::path out = Work() / ("mixed-" + way);
    std::vector<std::string> argv = {MAKE_BINARY,
                                     (Work() / "dark.bmp").string(),
                                     (Work() / "mixed.txt").string(),
                                     "--out",
                                     out.string(),
                                     "--size",
                                     "28",
                                     "--backing",
                                     "none"};
    if (way == "each") argv.push_back("--size-each-line");
    const Outcome r = Command(argv, (Work() / "mixed.log").string());
    ASSERT_EQ(r.status, 0) << r.output;
    heights[way] = LetterHeights(LoadBmp(out / "tavren2.bmp"));
    ASSERT_EQ(heights[way].size(), size_t(expected::kBands));
  }
  const std::vector<int32_t>& one = heights["one"];
  const std::vector<int32_t>& each = heights["each"];
  constexpr size_t kLongest = 7, kShortest = 0;  // a long gallery ..., lg
  for (size_t band = 0; band < one.size(); ++band) {
    EXPECT_EQ(one[band], one[kLongest])
        << "band " << band + 1 << " of " << ::testing::PrintToString(one);
  }
  EXPECT_EQ(one[kLongest], each[kLongest]) << ::testing::PrintToString(each);
  EXPECT_GE(each[kShortest], one[kShortest] + 4) << ::testing::PrintToString(each);
  EXPECT_GT(std::set<int32_t>(each.begin(), each.end()).size(), 1u);
}

struct ManyProblems {
  const char* name;
  std::string captions;
  std::vector<std::string> said;  // the start of each line said, in order
};

// Every problem of a captions file is said in one run, a line each in the refusals' own form,
// with its own reason; nothing is written.
TEST_F(MakeTest, EveryBadLineOfACaptionsFileIsNamedInOneRun) {
  std::string stacked = "Z";
  for (int i = 0; i < 20; ++i) stacked += "\xCC\x81";  // acute accents, stacked on one letter
  const std::vector<ManyProblems> cases = {
      {"three kinds",
       "fine\nbad \xC3\x28\nThis line is far too long to fit in a caption band of the show\n"
       "fine again\n\xF4\x8F\xBF\xBD\n",
       {"line 2 is not valid UTF-8 (at byte 5)",
        "line 3 is too wide for the band even at 10 px: its letters are ",
        "line 5 cannot be set: no installed font has the character U+10FFFD"}},
      {"too tall, a tab, and too many",
       stacked + "\na\tb\n3\n4\n5\n6\n7\n8\n9\n10\n11\n",
       {"line 1 is too tall for the band even at 10 px: its letters are ",
        "line 2 holds a control character (at byte 2)",
        "line 11 is one too many: the show has 10 bands, a line each"}},
  };
  for (const ManyProblems& c : cases) {
    const fs::path cap = Work() / "many.txt", out = Work() / "many-out";
    WriteFile(cap, c.captions);
    const Outcome r =
        Command({MAKE_BINARY, (Work() / "dark.bmp").string(), cap.string(), "--out", out.string()},
                (Work() / "many.log").string());
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.output;
    std::vector<std::string> said;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) said.push_back(line);
    ASSERT_EQ(said.size(), c.said.size()) << c.name << ": " << r.output;
    for (size_t i = 0; i < said.size(); ++i)
      EXPECT_TRUE(said[i].starts_with("tavren-make: " + cap.string() + ": " + c.said[i]))
          << c.name << ": " << said[i];
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

// The picture and the captions given the wrong way round are told from what the files hold,
// in one line, rather than as the picture's bytes refused a line at a time.
TEST_F(MakeTest, SwappedArgumentsAreSaidInOneLine) {
  for (const fs::path& pic : {fs::path(picture), Work() / "dark.bmp"}) {
    const Outcome r = Command({MAKE_BINARY, (Work() / "captions.txt").string(), pic.string(),
                               "--out", (Work() / "swapped").string()},
                              (Work() / "swapped.log").string());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(r.output, "tavren-make: " + pic.string() + " is a " +
                            (pic.extension() == ".bmp" ? "BMP" : "JPEG") + " picture and " +
                            (Work() / "captions.txt").string() +
                            " is none: the two look swapped, and the picture comes first\n");
    EXPECT_FALSE(fs::exists(Work() / "swapped"));
  }
}

// The hostile words files: each refused in the one line that every reader of them says, with
// nothing made, or taken with its lines written beside the art as they were read.
TEST_F(MakeTest, HostileCaptionsFilesAreRefusedInTheirOneLineOrTakenWhole) {
  const fs::path cap = Work() / "hostile.txt", out = Work() / "hostile-out";
  for (const expected::HostileWords& c : expected::HostileWordsFiles()) {
    fs::remove_all(out);
    WriteFile(cap, c.bytes);
    const Outcome r =
        Command({MAKE_BINARY, (Work() / "dark.bmp").string(), cap.string(), "--out", out.string()},
                (Work() / "hostile.log").string());
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << c.name << ": " << r.output;
      std::string written;
      for (const std::string& line : c.lines) written += line + "\n";
      EXPECT_EQ(ReadFile((out / "captions.txt").string()), written) << c.name;
    } else {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.output, "tavren-make: " + cap.string() + ": " + c.refusal + "\n") << c.name;
      EXPECT_FALSE(fs::exists(out)) << c.name;
    }
  }
}

// A character no installed font has is named with its script and a Debian package of fonts that
// has it. The machine may have one of them: fontconfig says which it lacks, and a line of one it
// has is set instead.
TEST_F(MakeTest, AMissingCharacterNamesAPackageOfFontsThatHasIt) {
  if (!MissingTools({"fc-list"}).empty()) GTEST_SKIP() << "fontconfig's fc-list is missing";
  struct Hint {
    const char* character;  // UTF-8
    const char* code;       // for fc-list, in hex
    std::string said;
  };
  const Hint hints[] = {
      {"\xE0\xA4\x95", "915", "U+0915 (Devanagari); install fonts-noto-core"},
      {"\xED\x95\x9C", "d55c", "U+D55C (Hangul); install fonts-noto-cjk"},
      {"\xE4\xB8\xAD", "4e2d", "U+4E2D (Han); install fonts-noto-cjk"},
      {"\xF0\x9F\xA4\xAF", "1f92f", "U+1F92F (emoji); install fonts-noto-color-emoji"},
      // A character lacking three times over is named once.
      {"\xE0\xA4\x95\xE0\xA4\x95 \xE0\xA4\x95", "915",
       "U+0915 (Devanagari); install fonts-noto-core"},
  };
  const fs::path cap = Work() / "hints.txt", out = Work() / "hints-out";
  std::string captions;
  std::vector<std::string> expectedSaid;
  for (size_t i = 0; i < std::size(hints); ++i) {
    const fs::path log = Work() / "fc.log";
    ASSERT_EQ(RunCommand({"fc-list", std::string(":charset=") + hints[i].code, "family"}, 60s, {},
                         log.string()),
              0);
    captions += std::string(hints[i].character) + "\n";
    if (ReadFile(log.string()).empty())
      expectedSaid.push_back("tavren-make: " + cap.string() + ": line " + std::to_string(i + 1) +
                             " cannot be set: no installed font has the character " +
                             hints[i].said);
  }
  WriteFile(cap, captions);
  const Outcome r =
      Command({MAKE_BINARY, (Work() / "dark.bmp").string(), cap.string(), "--out", out.string()},
              (Work() / "hints.log").string());
  std::vector<std::string> said;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) said.push_back(line);
  if (expectedSaid.empty()) {
    // Every one of them is installed: the lines are set, and there is no hint to see.
    EXPECT_EQ(r.status, 0) << r.output;
    GTEST_SKIP() << "this machine has fonts for all of them";
  }
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(said, expectedSaid);
  EXPECT_FALSE(fs::exists(out));
}

// Colour emoji among the letters: each line's drawn box (letters, emoji and their rim, over
// white with no backing) stays inside its band's rows and lies where --positions says, within 2
// px; the emoji's own pixels keep their colours (the blue and the green hearts, which no blend
// of the yellow ink, the brown rim and white makes), the last of a run of them at the run's
// end; the line of the smear once seen keeps its "!" in ink.
TEST_F(MakeTest, ColourEmojiAreDrawnInColourInsideTheBandWherePositionsSays) {
  if (!MissingTools({"fc-list"}).empty()) GTEST_SKIP() << "fontconfig's fc-list is missing";
  const fs::path fc = Work() / "emoji-fc.log";
  ASSERT_EQ(RunCommand({"fc-list", ":charset=1f499 1f49a 1f44b", "family"}, 60s, {}, fc.string()),
            0);
  if (ReadFile(fc.string()).empty())
    GTEST_SKIP() << "no colour emoji font (fonts-noto-color-emoji)";
  enum class Look { Blue, Green, Ink };
  struct EmojiLine {
    const char* text;
    bool first;  // which character of --positions is looked at: the first, or the last
    Look look;
  };
  const EmojiLine cases[] = {
      {"\xF0\x9F\x92\x99 blue", true, Look::Blue},
      {"Hi and \xF0\x9F\x92\x9A", false, Look::Green},
      // A run of emoji side by side, drawn together: each glyph at its own place along it.
      {"\xF0\x9F\x92\x99\xF0\x9F\x92\x99\xF0\x9F\x92\x99\xF0\x9F\x92\x9A", false, Look::Green},
      {"Hi \xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD and \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
       "\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6 !",
       false, Look::Ink},
  };
  std::string captions;
  for (const EmojiLine& c : cases) captions += std::string(c.text) + "\n";
  const fs::path cap = Work() / "emoji.txt", out = Work() / "emoji-out";
  WriteFile(cap, captions);
  const Outcome r = Command({MAKE_BINARY, (Work() / "white.bmp").string(), cap.string(), "--out",
                             out.string(), "--backing", "none", "--positions"},
                            (Work() / "emoji.log").string());
  ASSERT_EQ(r.status, 0) << r.output;
  const make::Picture sheet = LoadBmp(out / "tavren2.bmp");
  std::istringstream said(r.output);
  size_t seen = 0;
  for (std::string text; std::getline(said, text);) {
    int band, size, width, firstLeft, firstRight, lastLeft, lastRight;
    if (std::sscanf(text.c_str(),
                    "band %d: %d px, %d px wide, first character at x %d to %d, last at x %d to %d",
                    &band, &size, &width, &firstLeft, &firstRight, &lastLeft, &lastRight) != 7)
      continue;
    ASSERT_LE(size_t(band), std::size(cases));
    const EmojiLine& c = cases[band - 1];
    ++seen;
    const int32_t top = (band - 1) * expected::kStripH;
    int32_t left = expected::kStripW, right = -1, high = expected::kStripH, low = -1;
    int64_t looked = 0;
    const int32_t from = c.first ? firstLeft : lastLeft, to = c.first ? firstRight : lastRight;
    for (int32_t y = 0; y < expected::kStripH; ++y)
      for (int32_t x = 0; x < expected::kStripW; ++x) {
        const make::Rgb p = sheet.ColourAt(x, top + y);
        if (p == make::Rgb{255, 255, 255}) continue;
        left = std::min(left, x), right = std::max(right, x);
        high = std::min(high, y), low = std::max(low, y);
        if (x < from || x >= to) continue;
        switch (c.look) {
          case Look::Blue:
            looked += p.b > p.r + 80 && p.b > p.g + 40;
            break;
          case Look::Green:
            looked += p.g > p.r + 40 && p.g > p.b + 60;
            break;
          case Look::Ink:
            looked += std::abs(p.r - kInk.r) + std::abs(p.g - kInk.g) + std::abs(p.b - kInk.b) < 12;
            break;
        }
      }
    EXPECT_GT(high, 0) << text;
    EXPECT_LT(low, expected::kStripH - 1) << text;
    EXPECT_LE(low - high + 1, size + 6) << text;
    EXPECT_NEAR(left, firstLeft, 2) << text;
    EXPECT_NEAR(right + 1, lastRight, 2) << text;
    EXPECT_NEAR(right + 1 - left, width + 2, 4) << text;
    EXPECT_GT(looked, c.look == Look::Ink ? 8 : 60) << text;
  }
  EXPECT_EQ(seen, std::size(cases)) << r.output;
}

// A folder's two files are replaced as one set. Each case puts the old pair (the art made on
// white) in the folder, plants what it plants, and makes the show with a rename made to fail or
// a signal raised between the renames: it ends with its status and its line, and the folder
// holds, byte for byte, the old pair or the new one, with nothing of the run's own beside them.
struct SetCase {
  const char* name;
  void (*plant)(const fs::path& dir, const fs::path& victim);
  std::string fault;  // RENAME_FAULT for the run (tests/rename_fault.cpp), or none
  int status;
  std::string message;                // in the output
  bool replaced;                      // the new pair is there, else the old one
  std::set<std::string> others = {};  // what else the folder holds afterwards
};

TEST_F(MakeTest, TheArtIsReplacedAsOneSetOrNotAtAll) {
  ASSERT_EQ(made->status, 0) << made->output;
  ASSERT_EQ(whiteRun->status, 0) << whiteRun->output;
  const std::vector<SetCase> cases = {
      {"links at both names",
       [](const fs::path& dir, const fs::path& victim) {
         for (const char* art : {"tavren1.bmp", "tavren2.bmp"}) {
           fs::remove(dir / art);
           fs::create_symlink(victim, dir / art);
         }
       },
       "", 0, "tavren1.bmp: the background", true},
      {"stale temporaries of ours, and names only like them",
       [](const fs::path& dir, const fs::path&) {
         for (const char* name :
              {".tavren1.bmp.part-k3c9a0qz", ".tavren2.bmp.part-00000000",
               ".tavren1.bmp.part-K3C9A0QZ", ".tavren1.bmp.part-k3c9a0q",
               ".tavren1.bmp.part-k3c9a0qzz", "tavren1.bmp.tavren-make-77", "notes.txt"})
           WriteFile(dir / name, "kept?");
       },
       "",
       0,
       "tavren2.bmp: 10 lines",
       true,
       {".tavren1.bmp.part-K3C9A0QZ", ".tavren1.bmp.part-k3c9a0q", ".tavren1.bmp.part-k3c9a0qzz",
        "tavren1.bmp.tavren-make-77", "notes.txt"}},
      {"the sheet's name a folder",
       [](const fs::path& dir, const fs::path&) {
         fs::remove(dir / "tavren2.bmp");
         fs::create_directory(dir / "tavren2.bmp");
       },
       "", 1, "set/tavren2.bmp: it is a directory", false},
      // A file system that finds its error only at the close: that file was not written.
      {"the sheet's close fails", nullptr, "close:tavren2.bmp", 1,
       "set/tavren2.bmp: Input/output error", false},
      // Nor is one whose sync to the disk failed, though its close went well.
      {"the background's fsync fails", nullptr, "fsync:tavren1.bmp", 1,
       "set/tavren1.bmp: Input/output error", false},
      {"the first rename fails", nullptr, "1:EIO", 1, "set/tavren1.bmp: Input/output error", false},
      {"the second rename fails", nullptr, "2:EIO", 1, "set/tavren2.bmp: Input/output error",
       false},
      {"SIGINT at the first rename", nullptr, "1:SIGINT", 128 + SIGINT, "stopped by signal 2",
       false},
      {"SIGTERM between the renames", nullptr, "2:SIGTERM", 128 + SIGTERM, "stopped by signal 15",
       false},
      {"SIGHUP between the renames", nullptr, "2:SIGHUP", 128 + SIGHUP, "stopped by signal 1",
       false},
      {"a pair not made together",
       [](const fs::path& dir, const fs::path&) {
         fs::copy_file(Work() / "own/tavren2.bmp", dir / "tavren2.bmp",
                       fs::copy_options::overwrite_existing);
       },
       "", 0, "set/tavren1.bmp and tavren2.bmp there were not made together", true},
  };
  const fs::path dir = Work() / "set", victim = Work() / "victim";
  const std::string victimBytes = "a file of someone else's";
  for (const SetCase& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteFile(victim, victimBytes);
    for (const char* art : {"tavren1.bmp", "tavren2.bmp"})
      fs::copy_file(Work() / "white" / art, dir / art);
    if (c.plant != nullptr) c.plant(dir, victim);
    if (std::string(c.name) == "a pair not made together") {
      const Outcome check =
          Command({MAKE_BINARY, "--check", dir.string()}, (Work() / "set-check.log").string());
      EXPECT_EQ(check.status, 1) << check.output;
      EXPECT_NE(check.output.find("tavren1.bmp and tavren2.bmp were not made together"),
                std::string::npos)
          << check.output;
    }
    std::vector<std::string> environment;
    if (!c.fault.empty())
      environment = {"LD_PRELOAD=" RENAME_FAULT_LIBRARY, "RENAME_FAULT=" + c.fault,
                     "ASAN_OPTIONS=verify_asan_link_order=0"};
    Outcome r;
    r.status = RunCommand(
        {MAKE_BINARY, picture, (Work() / "captions.txt").string(), "--out", dir.string()}, 120s,
        environment, (Work() / "set.log").string());
    r.output = ReadFile((Work() / "set.log").string());
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
    if (c.status != 0) {
      EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << c.name;  // one line
    }

    EXPECT_EQ(ReadFile(victim.string()), victimBytes) << c.name;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.insert(entry.path().filename().string());
    std::set<std::string> expected = c.others;
    expected.insert({"tavren1.bmp", "tavren2.bmp"});
    // The old set had no words; the new one has them.
    if (c.replaced) expected.insert("captions.txt");
    EXPECT_EQ(names, expected) << c.name;
    if (c.replaced) {
      EXPECT_EQ(ReadFile((dir / "captions.txt").string()), kCaptions) << c.name;
    }
    for (const char* art : {"tavren1.bmp", "tavren2.bmp"}) {
      if (fs::is_directory(dir / art)) continue;  // the planted folder, left as it was
      EXPECT_FALSE(fs::is_symlink(dir / art)) << c.name << ": " << art;
      // Compared whole, but not printed: a bitmap's bytes say nothing in a report.
      EXPECT_TRUE(ReadFile((dir / art).string()) ==
                  ReadFile((Work() / (c.replaced ? "own" : "white") / art).string()))
          << c.name << ": " << art << (c.replaced ? " is not the new one" : " is not the old one");
    }
  }
}

// Memory that cannot be had ends the tool in one line naming what it was doing: a GIF of 35
// bytes whose screen is 10954 x 10954 pixels, inside the tool's limits, under a limit of the
// address space that its 480 MB do not fit in.
TEST_F(MakeTest, OutOfMemoryIsOneLineNamingWhatWasBeingDone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  const std::string gif = "GIF89a" + Le16(10954) + Le16(10954) + std::string("\0\0\0", 3) + "\x2C" +
                          Le16(0) + Le16(0) + Le16(1) + Le16(1) + "\x80" + std::string(6, '\0') +
                          std::string("\x02\x02\x44\x01\x00\x3B", 6);
  ASSERT_EQ(gif.size(), 35u);
  WriteFile(Work() / "screen.gif", gif);
  // Under 42 MB the text libraries, which end the process on memory they cannot have, once
  // aborted in GLib or crashed in fontconfig; the tool makes sure of their room first.
  const struct {
    const char* kilobytes;
    fs::path picture;
    const char* doing;
  } cases[] = {{"30000", picture, "setting the captions"},
               {"36000", picture, "setting the captions"},
               {"41000", picture, "setting the captions"},
               {"400000", Work() / "screen.gif", "reading the picture"}};
  for (const auto& c : cases) {
    const Outcome r =
        Command({"sh", "-c", std::string("ulimit -v ") + c.kilobytes + " && exec \"$0\" \"$@\"",
                 MAKE_BINARY, c.picture.string(), (Work() / "captions.txt").string(), "--out",
                 (Work() / "screen").string()},
                (Work() / "screen.log").string());
    EXPECT_EQ(r.status, 1) << c.kilobytes << ": " << r.output;
    EXPECT_EQ(r.output, std::string("tavren-make: out of memory while ") + c.doing + "\n")
        << c.kilobytes;
    EXPECT_FALSE(fs::exists(Work() / "screen")) << c.kilobytes;
  }
}

// The same picture in each format the tool reads: left half red, right half blue; the JPEG
// stored turned a quarter anticlockwise with an EXIF orientation that turns it back, the PNG
// with a transparent top band laid on the bars' colour, the GIF with a second frame unlike it
// or with that band in its transparent colour.
struct FormatCase {
  const char* name;
  std::vector<std::string> convert;  // after the source, before the output file
  std::string extension;
  bool transparentTop;
  uint16_t orientation = 0;  // given by EXIF data put in after
  ExifIn exif = ExifIn::JpegApp1;
};

TEST_F(MakeTest, EachFormatComesOutUprightAndWhole) {
  if (!MissingTools({"convert"}).empty()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const fs::path dir = Work() / "formats";
  fs::create_directories(dir);
  const std::vector<FormatCase> cases = {
      {"PNG with alpha",
       {"-alpha", "set", "-region", "400x60+0+0", "-alpha", "transparent", "+region"},
       "png",
       true},
      {"JPEG turned", {"-rotate", "-90"}, "jpg", false, 6},
      {"PNG turned, by eXIf", {"-rotate", "-90"}, "png", false, 6, ExifIn::PngExif},
      {"WebP", {"-define", "webp:lossless=true"}, "webp", false},
      {"WebP turned, by EXIF as TIFF",
       {"-rotate", "-90", "-define", "webp:lossless=true"},
       "webp",
       false,
       6,
       ExifIn::WebpTiff},
      {"WebP turned, by EXIF as in a JPEG",
       {"-rotate", "-90", "-define", "webp:lossless=true"},
       "webp",
       false,
       6,
       ExifIn::WebpExifPrefixed},
      {"GIF, first frame", {"(", "-size", "400x300", "xc:#00ff00", ")"}, "gif", false},
      // Its transparent colour named in a graphics control block of the standard four bytes.
      {"GIF with a transparent colour",
       {"-alpha", "set", "-region", "400x60+0+0", "-alpha", "transparent", "+region"},
       "gif",
       true},
      {"BMP", {"-type", "TrueColor"}, "bmp", false},
  };
  for (const FormatCase& c : cases) {
    const fs::path file = dir / ("p." + c.extension);
    std::vector<std::string> argv = {"convert", "-size",   "200x300",    "xc:#ff0000",
                                     "-size",   "200x300", "xc:#0000ff", "+append"};
    argv.insert(argv.end(), c.convert.begin(), c.convert.end());
    argv.push_back((c.extension == "bmp" ? "BMP3:" : "") + file.string());
    ASSERT_EQ(RunCommand(argv, 60s, {}, (dir / "convert.log").string()), 0)
        << c.name << ": " << ReadFile((dir / "convert.log").string());
    // Stored a quarter turn anticlockwise: 300 x 400.
    if (c.orientation != 0)
      WriteFile(file, WithOrientation(ReadFile(file.string()), c.orientation, c.exif, 300, 400));
    const fs::path out = dir / c.extension;
    const Outcome r = Command({MAKE_BINARY, file.string(), (Work() / "captions.txt").string(),
                               "--out", out.string(), "--bars", "#00ff00"},
                              (dir / "make.log").string());
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.output;
    const make::Picture bg = LoadBmp(out / "tavren1.bmp");
    ASSERT_EQ(bg.width, expected::kScreenW) << c.name;
    auto near = [](make::Rgb a, make::Rgb b) {
      return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
    };
    EXPECT_TRUE(near(bg.ColourAt(100, 300), {255, 0, 0})) << c.name;
    EXPECT_TRUE(near(bg.ColourAt(540, 300), {0, 0, 255})) << c.name;
    EXPECT_TRUE(
        near(bg.ColourAt(100, 20), c.transparentTop ? make::Rgb{0, 255, 0} : make::Rgb{255, 0, 0}))
        << c.name;
  }
}

// An interlaced PNG, its seven passes put in place by the tool, is the same picture as the one
// stored plainly: of an odd size, so that passes fall short at the edges, at 8 and 16 bits a
// channel, with alpha; and one pixel.
TEST_F(MakeTest, AnInterlacedPngIsThePictureItsPlainOneIs) {
  if (!MissingTools({"convert"}).empty()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const fs::path dir = Work() / "interlaced";
  fs::create_directories(dir);
  for (const char* size : {"333x251", "5x3", "1x1"})
    for (const char* depth : {"8", "16"}) {
      SCOPED_TRACE(std::string(size) + ", " + depth + " bits");
      make::Picture made[2];
      for (int interlaced = 0; interlaced < 2; ++interlaced) {
        const fs::path file = dir / "p.png", out = dir / "out";
        ASSERT_EQ(
            RunCommand({"convert", "-size", size, "-seed", "5", "plasma:fractal", "-alpha", "set",
                        "-channel", "A", "-evaluate", "set", "60%", "+channel", "-depth", depth,
                        "-interlace", interlaced ? "PNG" : "none", file.string()},
                       60s),
            0);
        fs::remove_all(out);
        const Outcome r = Command(
            {MAKE_BINARY, file.string(), (Work() / "captions.txt").string(), "--out", out.string()},
            (dir / "make.log").string());
        ASSERT_EQ(r.status, 0) << r.output;
        made[interlaced] = LoadBmp(out / "tavren1.bmp");
      }
      EXPECT_EQ(made[0].width, expected::kScreenW);
      EXPECT_TRUE(made[0].pixels == made[1].pixels);
    }
}

// A JPEG larger than the screen is decoded at the smallest of a half, a quarter or an eighth of
// its size that keeps both sides at least twice the screen's (1280 x 960), else whole: the
// resampling to the screen then has twice the pixels it makes, for a sharp background.
TEST_F(MakeTest, ALargeJpegIsDecodedAtTwiceTheScreensSizeOrMore) {
  if (!MissingTools({"convert"}).empty()) GTEST_SKIP() << "ImageMagick's convert is missing";
  struct Case {
    int32_t w, h;                // stored
    int32_t decodedW, decodedH;  // as decoded
  };
  for (const Case& c : {Case{2560, 1920, 1280, 960}, Case{1280, 960, 1280, 960},
                        Case{2560, 960, 2560, 960}, Case{5200, 3900, 1300, 975}}) {
    const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    const fs::path file = Work() / ("large-" + size + ".jpg");
    ASSERT_EQ(RunCommand({"convert", "-size", size, "xc:#808080", file.string()}, 60s), 0) << size;
    make::PictureRead read;
    std::string error;
    ASSERT_TRUE(
        make::ReadPicture(file.string(), {}, expected::kScreenW, expected::kScreenH, read, error))
        << error;
    EXPECT_EQ(read.width, c.w) << size;
    EXPECT_EQ(read.picture.width, c.decodedW) << size;
    EXPECT_EQ(read.picture.height, c.decodedH) << size;
  }
}

// An ICC profile of sRGB's primaries and white with linear channels, as a file.
void WriteLinearProfile(const fs::path& path) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(linear);
  WriteFile(path, bytes);
}

// A colour stored under a linear profile comes out as sRGB shows it: 128 of 255 of linear
// light is 188 in sRGB, 64 is 137 and 200 is 229.
TEST_F(MakeTest, AnEmbeddedColourProfileIsConvertedToSrgb) {
  if (!MissingTools({"convert"}).empty()) GTEST_SKIP() << "ImageMagick's convert is missing";
  const fs::path dir = Work() / "profiles";
  fs::create_directories(dir);
  WriteLinearProfile(dir / "linear.icc");
  for (const char* extension : {"png", "jpg", "webp"}) {
    const fs::path file = dir / (std::string("p.") + extension);
    ASSERT_EQ(
        RunCommand({"convert", "-size", "64x48", "xc:rgb(128,64,200)", "-type", "TrueColor",
                    "-profile", (dir / "linear.icc").string(), "-quality", "100", file.string()},
                   60s),
        0);
    const fs::path out = dir / extension;
    const Outcome r = Command(
        {MAKE_BINARY, file.string(), (Work() / "captions.txt").string(), "--out", out.string()},
        (dir / "make.log").string());
    ASSERT_EQ(r.status, 0) << extension << ": " << r.output;
    EXPECT_NE(r.output.find("its colour profile converted to sRGB"), std::string::npos)
        << extension << ": " << r.output;
    const make::Rgb c = LoadBmp(out / "tavren1.bmp").ColourAt(20, 20);
    EXPECT_NEAR(c.r, 188, 3) << extension;
    EXPECT_NEAR(c.g, 137, 3) << extension;
    EXPECT_NEAR(c.b, 229, 3) << extension;
  }
}

}  // namespace
