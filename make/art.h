// The authoring core of tavren-make, plain C++ with no library: a picture fitted to the show's
// screen, caption bands composited over the background under their place, the captions file
// read, and the check of a finished pair of art files. Only make/ and its tests use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "show/show_constants.h"
#include "words/words_file.h"

namespace make {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// "#RRGGBB", and nothing else.
std::optional<Rgb> ParseColour(std::string_view text);
// The colour as ParseColour reads it, in small letters: "#f4c95d".
std::string ColourText(Rgb colour);

// Pixels of 4 bytes, blue, green, red, alpha, as the platform holds them; rows packed.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;

  Picture() = default;
  Picture(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
  uint8_t* At(int32_t x, int32_t y) { return &pixels[(size_t(y) * size_t(width) + x) * 4]; }
  const uint8_t* At(int32_t x, int32_t y) const {
    return &pixels[(size_t(y) * size_t(width) + x) * 4];
  }
  Rgb ColourAt(int32_t x, int32_t y) const {
    const uint8_t* p = At(x, y);
    return {p[2], p[1], p[0]};
  }
  void Set(int32_t x, int32_t y, Rgb c) {
    uint8_t* p = At(x, y);
    p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 0xFF;
  }
};

// What the art is drawn with unless the user says otherwise: the page always draws with these.
inline constexpr std::string_view kDefaultFamily = "DejaVu Sans";            // bold
constexpr int32_t kDefaultSize = 18, kSmallestSize = 10, kLargestSize = 28;  // pixels
constexpr Rgb kDefaultInk{0xF4, 0xC9, 0x5D}, kDefaultOutline{0x2A, 0x14, 0x06};
constexpr Rgb kDefaultBars{0, 0, 0};

// The largest picture taken, checked on the size a file states before any pixel is decoded.
constexpr int64_t kLargestSide = 30000;
constexpr int64_t kLargestPicture = 120'000'000;  // pixels
// False with the reason ("is 100 x 0 pixels; ...") when a picture of w x h is not taken.
bool CheckPictureSize(int64_t w, int64_t h, std::string& why);
// What is said of a file that holds no picture the tool reads.
inline constexpr std::string_view kNotAPicture = "not a PNG, JPEG, WebP, GIF or BMP picture";

// The picture turned upright as an EXIF orientation (1 to 8) says it must be shown: 6 turns it a
// quarter clockwise, 2, 4, 5 and 7 mirror it. Other values leave it as it is, and uncopied: a
// picture given by std::move is handed back without a second one in memory.
Picture Upright(Picture picture, int orientation);

// Every pixel's alpha laid on `colour`; the picture is opaque afterwards.
void LayOn(Picture& picture, Rgb colour);

// The part [x, x + w) x [y, y + h) of `source`, in source pixels and fractions of them, brought
// to `width` x `height` through a Lanczos filter of three lobes, widened when shrinking so that
// every source pixel counts (nothing is skipped as nearest or bilinear sampling would).
Picture Resample(const Picture& source, double x, double y, double w, double h, int32_t width,
                 int32_t height);

enum class Fit { Cover, Contain };
// The picture on the show's screen: `Cover` crops its middle to the screen's shape and fills
// it; `Contain` shows it whole, centred, with bars of `bars` around it. Opaque pictures only.
Picture FitToScreen(const Picture& source, Fit fit, Rgb bars);
// How many times `fit` enlarges a picture of w x h on the screen (under 1 where it shrinks it).
double Enlargement(int32_t w, int32_t h, Fit fit);
// A picture enlarged more than this shows its pixels as blurred blocks, and is warned of.
constexpr double kMostEnlargement = 2.0;

// The coverage (0 to 255) of one caption band's pixels, kCaptionWidth x kCaptionHeight.
struct Coverage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> values;

  Coverage() = default;
  Coverage(int32_t w, int32_t h) : width(w), height(h), values(size_t(w) * size_t(h), 0) {}
  uint8_t& At(int32_t x, int32_t y) { return values[size_t(y) * size_t(width) + x]; }
  uint8_t At(int32_t x, int32_t y) const { return values[size_t(y) * size_t(width) + x]; }
};

// How far from the letters' edge each pixel lies, in pixels, read from their coverage: a pixel
// of coverage c has the edge (c - 1/2) of a pixel beyond its middle, and the distance is the
// least over the letters within `reach` (negative inside them); kFar beyond that.
struct DistanceField {
  int32_t width = 0, height = 0;
  std::vector<float> values;
  float At(int32_t x, int32_t y) const { return values[size_t(y) * size_t(width) + x]; }
};
constexpr float kFar = 1e6f;
DistanceField DistanceFromInk(const Coverage& ink, double reach);

// The outline's width at a letter size, in pixels: a rim that grows with the letters, thin
// enough at the smallest size to leave counters open and marks apart.
double OutlineWidth(int32_t size);
// The outline's coverage, a round rim `width` pixels wide around the letters, smooth over its
// last pixel.
Coverage Outline(const DistanceField& distance, double width);
Coverage Outline(const Coverage& ink, double width);

// WCAG 2's relative luminance of an sRGB colour (0 to 1), and the contrast of two colours (1 to
// 21).
double Luminance(Rgb colour);
double Contrast(Rgb a, Rgb b);
// A contrast as it is said: "4.6:1", to a tenth, never rounded up past what it is.
std::string ContrastText(double contrast);
// The contrast the letters reach by default, and the one under which a band is said to be faint.
constexpr double kLegibleContrast = 4.5, kFaintContrast = 3.0;

// What is laid behind a line, between the picture and the outline, so that the letters stand
// apart from any picture: a soft halo of one colour around the letters, in each band as strong
// as the picture under it needs for the letters to reach kLegibleContrast, and no stronger.
// `Auto` takes the outline's colour when it is far enough from the ink, else black or white,
// whichever is farther; `None` lays nothing.
struct Backing {
  enum class Kind { Auto, None, Colour };
  Kind kind = Kind::Auto;
  Rgb colour{};  // for Colour
  friend bool operator==(const Backing&, const Backing&) = default;
};
// The backing's colour for these letters, or nothing for `None`.
std::optional<Rgb> BackingColour(Backing backing, Rgb ink, Rgb outline);
// The halo's coverage: whole out to a few pixels from the letters' edge, fading after.
Coverage Halo(const DistanceField& distance, int32_t size);

// Band `band` (1 to kBands) of the caption sheet: where nothing touches, pure white, the show's
// key; elsewhere the backing (`backingColour` by the halo's coverage times `strength` of 255),
// the outline and the ink laid in turn over the background pixel the band covers on the
// screen, each by its coverage, and last the glyphs of colours of their own (`colour`, as
// SetLine holds them) over all, moved off pure white should it land there. `background` is the
// fitted picture, kScreenWidth x kScreenHeight.
void CompositeBand(Picture& sheet, int32_t band, const Coverage& ink, const Coverage& outline,
                   Rgb inkColour, Rgb outlineColour, const Picture& background,
                   const Coverage* halo = nullptr, Rgb backingColour = {}, uint8_t strength = 0,
                   const Picture* colour = nullptr);

// The least strength (0 to 255) of a backing of `colour` for which ink of `inkColour` reaches
// `aim` against every pixel of the band that the halo wholly covers and the outline leaves some
// of; where none does, the strength that comes nearest.
uint8_t BackingStrength(const Coverage& halo, const Coverage& outline, Rgb inkColour, Rgb colour,
                        const Picture& background, double aim);

// The one figure said of a band's letters, by the tool as it makes the art and by --check of
// any art: each of the letters' solid pixels (those of the ink's colour) against the median
// luminance of what the screen shows 2 to 4 pixels from it, the letters and the pixels beside
// them (their smoothed edge) left out, so that what is measured is the rim, the backing or the
// picture; the figure that 95 % of them reach, or 0 for a band with no solid pixel. The tool
// knows its ink; for art it may not have made, `ink` is left out and taken as the colour found
// deepest inside what the band touches. Read from the art alone, it comes a little under what
// the letters' own coverage would give, not over.
double BandContrast(const Picture& sheet, int32_t band, const Picture& background,
                    std::optional<Rgb> ink = std::nullopt);

// A pixel at the art's edge (touched, beside the key or the band's border) that lies further
// than this in a channel outside every blend of the colours around it (the screen's, where they
// are the key) and the picture under it is fringe: letters smoothed against another picture, or
// against white, and then keyed.
constexpr int kBlendSlack = 12;
// How far (0 for none) pixel (x, y) of band `band` lies outside those blends, if at the edge.
int OffBlend(const Picture& sheet, int32_t band, int32_t x, int32_t y, const Picture& background);
// The band's edge pixels that compositing left outside those blends (a soft edge over a lone
// pixel of the picture, a thin rim between strong colours) brought just inside them, or as a
// last resort laid on the picture under them, so that the tool's own art is never fringe.
void KeepEdgesBlended(Picture& sheet, int32_t band, const Picture& background);

// A caption's line as a text engine lays it out at some size, in pixels with y going down,
// from the pen's start on the baseline: the box its ink covers, and the main font's ascent and
// descent, so that every line of one size sits on the same baseline whatever its letters.
struct LineExtents {
  double inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;
  double ascent = 0, descent = 0;
};
// Where a line's pen starts in its band: the ink centred across, the font centred down.
struct PenPlace {
  int32_t x = 0, baseline = 0;
};
// The place of a line in its band, or nothing when its ink would not fit inside the band's
// margins at that size.
std::optional<PenPlace> PlaceLine(const LineExtents& extents);

// A caption's line as set in its band.
struct SetLine {
  Coverage ink;  // kCaptionWidth x kCaptionHeight
  // The pixels of glyphs drawn in colours of their own (colour emoji), kCaptionWidth x
  // kCaptionHeight: blue, green and red premultiplied by the glyphs' coverage, then that
  // coverage. 0 x 0 for a line drawn in ink alone, which is then composited as it always was.
  Picture colour;
  int32_t size = 0;   // pixels, after any shrinking to fit
  int32_t width = 0;  // of its ink, in pixels
  // The horizontal extents, in band pixels, of the first and last characters of the text (in
  // the order written, not as drawn), where the text engine tells them; for reports and tests.
  int32_t firstLeft = 0, firstRight = 0, lastLeft = 0, lastRight = 0;
};

// A text engine's part in setting lines: it lays a line out and draws its letters' coverage;
// the core chooses the size and the place, so that every engine sets lines by one rule.
class LineFace {
 public:
  virtual ~LineFace() = default;
  // Lays `text` out at `px` pixels. False with a reason when it cannot be set at any size (a
  // character no font has).
  virtual bool Measure(const std::string& text, int32_t px, LineExtents& extents,
                       std::string& error) = 0;
  // Draws the line last measured, its pen at `pen`, as coverage into `line.ink`; fills in
  // `line`'s character extents where the engine knows them.
  virtual void Draw(PenPlace pen, SetLine& line) = 0;
};

// Something in the captions that keeps them from being made, said whole ("line 3 is too wide
// ..."): of line `line` (from 1), or of the whole file (0); the words' room's own. All of them are
// found in one run, so that a file is put right at once.
using CaptionProblem = words::Problem;
using CaptionProblems = std::vector<CaptionProblem>;

// How the lines' size is chosen: `OneSize`, the largest at which every line fits, so that the
// captions read as one text; `EachLine`, each line at the largest at which it fits alone.
enum class Sizing { OneSize, EachLine };

// Sets every non-empty line at `size` pixels at the most, smaller as `sizing` says where a line
// is too wide or too tall for its band, down to kSmallestSize. False when a line cannot be set:
// each such line (one that no size fits, with the width or height it needs against the band's,
// or that the engine cannot set) is added to `problems`, which is then in the lines' order.
bool SetCaptions(LineFace& face, const std::vector<std::string>& lines, int32_t size, Sizing sizing,
                 std::vector<SetLine>& set, CaptionProblems& problems);

// The show's two pictures made from an upright, opaque picture and the set lines: the
// background fitted to the screen, and the caption sheet with each line composited over it.
// What each band came to: the backing's strength (0 where the picture needed none) and the
// letters' contrast (BandContrast; 0 for an empty band).
struct BandMade {
  uint8_t strength = 0;
  double contrast = 0;
};
struct Art {
  Picture background, sheet;
  uint32_t mark = 0;            // ArtMark of the two
  std::optional<Rgb> backing;   // the backing's colour, or nothing for none
  std::vector<BandMade> bands;  // kBands of them
};
Art MakeArt(const Picture& picture, Fit fit, Rgb bars, const std::vector<SetLine>& set, Rgb ink,
            Rgb outline, Backing backing = {});

// The screen as the show shows band `band` of the art at its full weight: the background, and
// over it at the caption's place every pixel of the band that is not the key.
Picture ShownAtFullWeight(const Art& art, int32_t band);

// An empty caption sheet: kCaptionWidth x kSheetHeight of pure white.
Picture BlankSheet();

// The most a line can hold and still fit a band: a band is kCaptionWidth pixels wide, no
// character that shows is narrower than a pixel even at kSmallestSize, and each may carry up to
// kMostMarks marks (as many as Unicode's stream-safe text puts on one character). The words'
// room bounds a line's bytes by the same figures.
constexpr size_t kMostCharacters = show::kCaptionWidth;  // on a line, marks not counted
constexpr size_t kMostMarks = 30;                        // on one character
static_assert(words::kLongestLine == kMostCharacters * (1 + kMostMarks) * 4);

// The lines of a captions file, read by the words' room's grammar (words::ReadLines: UTF-8, at
// most ten lines, no control character, a line's byte bound), and then each line that has more
// than kMostCharacters characters or kMostMarks marks on one character refused too, before any
// text engine sees it (no such line can fit, and engines take time with the square of a
// letter's marks). False with every problem in `problems`, in the lines' order. A line refused
// is left empty in `lines`, so that the others can still be set and what is wrong with them
// found in the same run.
bool ReadCaptions(std::string_view bytes, std::vector<std::string>& lines,
                  CaptionProblems& problems);

// What --check finds in a pair of art files, decoded at their own sizes.
struct ArtFindings {
  std::vector<std::string> lines;  // one a finding, or a line of what was found well
  bool faulty = false;
};
// `backgroundMark` and `sheetMark` are the files' marks (BitmapMark), 0 where there is none.
ArtFindings CheckArt(const Picture& background, const Picture& sheet, uint32_t backgroundMark = 0,
                     uint32_t sheetMark = 0);

// The mark that the two files of one making carry, never 0: a digest of both pictures. A pair
// whose marks differ was not made together, such as a run stopped between writing its files
// leaves.
uint32_t ArtMark(const Picture& background, const Picture& sheet);

// Writes a 24-bit Windows bitmap, rows bottom-up, of an opaque picture, with `mark` in the file
// header's two reserved words, which readers of the format skip.
std::vector<uint8_t> EncodeBitmap(const Picture& picture, uint32_t mark = 0);
// The mark of a bitmap file from its first bytes; 0 for none, or a file too short to hold one.
uint32_t BitmapMark(const std::vector<uint8_t>& head);

}  // namespace make
