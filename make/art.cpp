// The authoring core: fitting, compositing, the captions file and the check, with no library
// but the standard one, so that any front end (the tool, a page) draws the very same art.
#include "make/art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

#include "make/unicode_marks.h"
#include "platform/bitmap_file.h"
#include "show/show_constants.h"

namespace make {

namespace {

// The show's key: where the sheet holds it, the background shows through.
constexpr Rgb kWhite{uint8_t(show::kKeyColour >> 16), uint8_t(show::kKeyColour >> 8),
                     uint8_t(show::kKeyColour)};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double Lanczos3(double t) {
  t = std::abs(t);
  if (t < 1e-9) return 1.0;
  if (t >= 3.0) return 0.0;
  const double pt = std::numbers::pi * t;
  return 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt);
}

// For each of `outCount` samples across [start, start + length) of a line of `count` source
// pixels: the first source pixel it reads and the weights of those from there on. Pixels past
// the edges repeat the edge pixel.
struct Taps {
  std::vector<int32_t> first;
  std::vector<int32_t> count;
  std::vector<float> weights;  // `span` a sample
  int32_t span = 0;
};

Taps MakeTaps(int32_t count, double start, double length, int32_t outCount) {
  const double scale = length / outCount;
  const double widen = std::max(1.0, scale);
  const double support = 3.0 * widen;
  Taps taps;
  taps.span = static_cast<int32_t>(std::ceil(2 * support)) + 2;
  taps.first.resize(outCount);
  taps.count.resize(outCount);
  taps.weights.assign(size_t(outCount) * taps.span, 0.0f);
  std::vector<double> w(taps.span);
  for (int32_t i = 0; i < outCount; ++i) {
    const double centre = start + (i + 0.5) * scale;
    const int32_t lo = static_cast<int32_t>(std::floor(centre - support));
    const int32_t hi = std::min<int32_t>(lo + taps.span - 1, int32_t(std::ceil(centre + support)));
    // Indices clamped to the picture: the edge pixel takes the weight of those beyond it.
    const int32_t first = std::clamp(lo, 0, count - 1);
    const int32_t last = std::clamp(hi, 0, count - 1);
    std::fill(w.begin(), w.end(), 0.0);
    double sum = 0;
    for (int32_t j = lo; j <= hi; ++j) {
      const double v = Lanczos3((j + 0.5 - centre) / widen);
      w[std::clamp(j, 0, count - 1) - first] += v;
      sum += v;
    }
    taps.first[i] = first;
    taps.count[i] = last - first + 1;
    for (int32_t k = 0; k < taps.count[i]; ++k)
      taps.weights[size_t(i) * taps.span + k] = static_cast<float>(w[k] / sum);
  }
  return taps;
}

uint8_t ToByte(float v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// One colour channel: `back` under `front` at `coverage` of 255, rounded.
uint8_t Over(uint8_t back, uint8_t front, uint32_t coverage) {
  return static_cast<uint8_t>((back * (255 - coverage) + front * coverage + 127) / 255);
}

std::string Size(int32_t w, int32_t h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

// sRGB's levels in linear light.
const std::array<double, 256>& LinearLevels() {
  static const std::array<double, 256> levels = [] {
    std::array<double, 256> l{};
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      l[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return l;
  }();
  return levels;
}

double LinearLuminance(Rgb c) {
  const auto& l = LinearLevels();
  return 0.2126 * l[c.r] + 0.7152 * l[c.g] + 0.0722 * l[c.b];
}

double ContrastOf(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// What the screen shows at pixel (x, y) of a band whose sheet rows begin at `top`: the sheet
// where it is not the key and (x, y) lies in the band, else the picture.
Rgb ShownAt(const Picture& sheet, int32_t top, int32_t x, int32_t y, const Picture& background) {
  if (x >= 0 && y >= 0 && x < show::kCaptionWidth && y < show::kCaptionHeight) {
    const Rgb s = sheet.ColourAt(x, top + y);
    if (s != kWhite) return s;
  }
  return background.ColourAt(std::clamp(show::kCaptionLeft + x, 0, show::kScreenWidth - 1),
                             std::clamp(show::kCaptionTop + y, 0, show::kScreenHeight - 1));
}

// The outline's width for each pixel of the letters' size.
constexpr double kOutlinePerPixel = 0.07;
// The halo is whole out to this far from the letters' edge (at least the 4 pixels around them
// that the eye reads the letters against), then fades over kHaloFade.
double HaloWhole(int32_t size) {
  return std::max(4.0, 0.22 * size);
}
constexpr float kHaloFade = 2.0f;
double HaloReach(int32_t size) {
  return HaloWhole(size) + kHaloFade;
}
// Everything a line draws: its letters' coverage, and that of its glyphs of their own colours.
Coverage Drawn(const SetLine& line) {
  Coverage drawn = line.ink;
  if (line.colour.width == 0) return drawn;
  for (int32_t y = 0; y < drawn.height; ++y)
    for (int32_t x = 0; x < drawn.width; ++x)
      drawn.At(x, y) = std::max(drawn.At(x, y), line.colour.At(x, y)[3]);
  return drawn;
}

// `back` with a premultiplied pixel (blue, green, red, coverage) laid over it.
Rgb OverPremultiplied(Rgb back, const uint8_t* front) {
  const uint32_t keep = 255 - front[3];
  const auto one = [&](uint8_t b, uint8_t f) {
    return static_cast<uint8_t>(std::min<uint32_t>(255, (b * keep + 127) / 255 + f));
  };
  return {one(back.r, front[2]), one(back.g, front[1]), one(back.b, front[0])};
}

// The backing aims a little above kLegibleContrast, so that rounding never leaves it under.
constexpr double kAimedContrast = 4.7;
// The outline's own colour backs the letters when it stands this far from the ink: WCAG's
// higher level, room for the picture to show through a weaker backing.
constexpr double kOwnOutlineContrast = 7.0;

// The colour most often found deepest inside what a band touches (farthest from the key, where
// the letters are, past any outline and backing): the letters' colour in art the tool may not
// have made.
Rgb DeepestColour(const Picture& sheet, int32_t band) {
  constexpr int32_t kW = show::kCaptionWidth, kH = show::kCaptionHeight;
  const int32_t top = (band - 1) * kH;
  // Steps to the nearest key pixel, in eight directions, by two passes.
  constexpr int32_t kNone = 1 << 20;
  std::vector<int32_t> depth(size_t(kW) * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      depth[size_t(y) * kW + x] = sheet.ColourAt(x, top + y) == kWhite ? 0 : kNone;
  const auto relax = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
    const int32_t nx = x + dx, ny = y + dy;
    if (nx < 0 || ny < 0 || nx >= kW || ny >= kH) return;
    int32_t& d = depth[size_t(y) * kW + x];
    d = std::min(d, depth[size_t(ny) * kW + nx] + 1);
  };
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      for (const auto& [dx, dy] : {std::pair{-1, -1}, {0, -1}, {1, -1}, {-1, 0}})
        relax(x, y, dx, dy);
  for (int32_t y = kH - 1; y >= 0; --y)
    for (int32_t x = kW - 1; x >= 0; --x)
      for (const auto& [dx, dy] : {std::pair{1, 1}, {0, 1}, {-1, 1}, {1, 0}}) relax(x, y, dx, dy);
  int32_t deepest = 0;
  for (const int32_t d : depth) deepest = std::max(deepest, d == kNone ? 0 : d);
  std::map<uint32_t, size_t> seen;
  const auto key = [](Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; };
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const int32_t d = depth[size_t(y) * kW + x];
      if (d > 0 && (d == kNone || d * 3 >= deepest * 2)) ++seen[key(sheet.ColourAt(x, top + y))];
    }
  uint32_t most = 0;
  size_t count = 0;
  for (const auto& [colour, n] : seen)
    if (n > count) most = colour, count = n;
  return {uint8_t(most >> 16), uint8_t(most >> 8), uint8_t(most)};
}

// The letters of a band as the art alone shows them, their colour `letters` as shown: their
// solid pixels, those of that colour (255), and their smoothed edge (128), every pixel beside a
// solid one that the band touches, since a blend of the ink with the rim can lie nearer the
// picture's colour than the ink's.
Coverage SolidLetters(const Picture& sheet, int32_t band, Rgb letters) {
  constexpr int32_t kW = show::kCaptionWidth, kH = show::kCaptionHeight;
  const int32_t top = (band - 1) * kH;
  Coverage solid(kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      solid.At(x, y) = sheet.ColourAt(x, top + y) == letters ? 255 : 0;
  Coverage found = solid;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const Rgb c = sheet.ColourAt(x, top + y);
      if (solid.At(x, y) != 0 || c == kWhite) continue;
      bool beside = false;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          beside |= nx >= 0 && ny >= 0 && nx < kW && ny < kH && solid.At(nx, ny) != 0;
        }
      if (beside) found.At(x, y) = 128;
    }
  return found;
}

// Room left on each side of a band for the outline and a little air.
constexpr int32_t kSideMargin = 3;
constexpr int32_t kTopMargin = 1;

}  // namespace

bool CheckPictureSize(int64_t w, int64_t h, std::string& why) {
  if (w <= 0 || h <= 0) {
    why = "states an empty size, " + std::to_string(w) + " x " + std::to_string(h);
    return false;
  }
  if (w > kLargestSide || h > kLargestSide || w * h > kLargestPicture) {
    why = "is " + std::to_string(w) + " x " + std::to_string(h) +
          " pixels; tavren-make takes at most " + std::to_string(kLargestSide) + " on a side and " +
          std::to_string(kLargestPicture / 1'000'000) + " million pixels";
    return false;
  }
  return true;
}

namespace {

// How a line laid out at some size stands in its band: its place, or whether it is too wide or
// too tall, with the ink's width and height, and how far past the margins it reaches down the
// band on the baseline that every line of the size shares.
struct Fitting {
  std::optional<PenPlace> pen;
  bool wide = false, tall = false;
  double width = 0, height = 0, above = 0, below = 0;
};

Fitting FitLine(const LineExtents& e) {
  constexpr int32_t kW = show::kCaptionWidth, kH = show::kCaptionHeight;
  const PenPlace pen{static_cast<int32_t>(std::lround((kW - e.inkLeft - e.inkRight) / 2)),
                     static_cast<int32_t>(std::lround((kH + e.ascent - e.descent) / 2))};
  // A hair of slack: engines report whole-pixel boxes through floating point.
  constexpr double kSlack = 1e-6;
  Fitting f;
  f.width = e.inkRight - e.inkLeft;
  f.height = e.inkBottom - e.inkTop;
  f.above = kTopMargin - (pen.baseline + e.inkTop);
  f.below = pen.baseline + e.inkBottom - (kH - kTopMargin);
  f.wide = f.width > kW - 2 * kSideMargin + kSlack;
  f.tall = f.above > kSlack || f.below > kSlack;
  if (!f.wide && !f.tall) f.pen = pen;
  return f;
}

// Why a line fits at no size, from how it stood at the smallest: "is too wide for the band even
// at 10 px: ...", the width or the height of its letters against the band's.
std::string NoFit(const Fitting& f) {
  constexpr int32_t kW = show::kCaptionWidth, kH = show::kCaptionHeight;
  constexpr int32_t kRoomAcross = kW - 2 * kSideMargin, kRoomDown = kH - 2 * kTopMargin;
  const auto px = [](double v) { return std::to_string(static_cast<int64_t>(std::ceil(v))); };
  std::string why = std::string("is too ") +
                    (f.wide && f.tall ? "wide and too tall"
                     : f.wide         ? "wide"
                                      : "tall") +
                    " for the band even at " + std::to_string(kSmallestSize) + " px: ";
  if (f.wide)
    why += "its letters are " + px(f.width) + " px wide, where the band is " + std::to_string(kW) +
           " px (" + std::to_string(kRoomAcross) + " within its margins)";
  if (f.tall && f.height > kRoomDown)
    why += std::string(f.wide ? "; and " : "its letters are ") + px(f.height) + " px high, where " +
           (f.wide ? "it" : "the band") + " is " + std::to_string(kH) + " px (" +
           std::to_string(kRoomDown) + " within its margins)";
  else if (f.tall)
    // Short enough, but set on the baseline the size puts every line on, they stand out of it.
    why += std::string(f.wide ? "; and " : "its letters are ") + px(f.height) +
           " px high but reach " + px(std::max(f.above, f.below)) + " px past the band's " +
           (f.above > f.below ? "top" : "bottom") + " margin on the line's baseline";
  return why;
}

void Problem(CaptionProblems& problems, size_t index, const std::string& why) {
  problems.push_back({index + 1, "line " + std::to_string(index + 1) + " " + why});
}

}  // namespace

std::optional<PenPlace> PlaceLine(const LineExtents& e) {
  return FitLine(e).pen;
}

bool SetCaptions(LineFace& face, const std::vector<std::string>& lines, int32_t size, Sizing sizing,
                 std::vector<SetLine>& set, CaptionProblems& problems) {
  set.assign(lines.size(), SetLine{});
  const size_t before = problems.size();
  // The line laid out last, at `px`, drawn into its band.
  const auto draw = [&](size_t i, int32_t px, const LineExtents& extents, PenPlace pen) {
    SetLine& line = set[i];
    line.ink = Coverage(show::kCaptionWidth, show::kCaptionHeight);
    line.colour = Picture();
    line.size = px;
    line.width = static_cast<int32_t>(std::lround(extents.inkRight - extents.inkLeft));
    face.Draw(pen, line);
  };
  // Each line's own largest size that fits, 0 for one that cannot be set.
  std::vector<int32_t> largest(lines.size(), 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    LineExtents extents;
    Fitting fitting;
    std::string error;
    bool measured = true;
    for (int32_t px = size; px >= kSmallestSize; --px) {
      if (!(measured = face.Measure(lines[i], px, extents, error))) break;
      if ((fitting = FitLine(extents)).pen) {
        largest[i] = px;
        break;
      }
    }
    if (!measured)
      Problem(problems, i, "cannot be set: " + error);
    else if (largest[i] == 0)
      Problem(problems, i, NoFit(fitting));
    else if (sizing == Sizing::EachLine)
      draw(i, largest[i], extents, *fitting.pen);
  }
  if (sizing == Sizing::OneSize && problems.size() == before) {
    // The largest size every line fits at: none larger than the least of their own, and the
    // first at or under it where all fit (an engine's hinting can make fitting not quite
    // follow the size).
    int32_t common = size;
    for (const int32_t own : largest)
      if (own != 0) common = std::min(common, own);
    std::vector<std::pair<LineExtents, PenPlace>> placed(lines.size());
    const auto allFit = [&](int32_t px) {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        std::string error;
        if (!face.Measure(lines[i], px, placed[i].first, error)) return false;
        const Fitting fitting = FitLine(placed[i].first);
        if (!fitting.pen) return false;
        placed[i].second = *fitting.pen;
      }
      return true;
    };
    while (common >= kSmallestSize && !allFit(common)) --common;
    if (common < kSmallestSize) {
      problems.push_back({0, "no one size from " + std::to_string(kSmallestSize) +
                                 " px fits every line; --size-each-line sets each at its own"});
    } else {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        std::string error;
        face.Measure(lines[i], common, placed[i].first, error);  // the one to draw, measured last
        draw(i, common, placed[i].first, placed[i].second);
      }
    }
  }
  std::stable_sort(
      problems.begin(), problems.end(),
      [](const CaptionProblem& a, const CaptionProblem& b) { return a.line < b.line; });
  return problems.size() == before;
}

Art MakeArt(const Picture& picture, Fit fit, Rgb bars, const std::vector<SetLine>& set, Rgb ink,
            Rgb outline, Backing backing) {
  Art art{FitToScreen(picture, fit, bars), BlankSheet(), 0, BackingColour(backing, ink, outline),
          std::vector<BandMade>(show::kBands)};
  for (size_t i = 0; i < set.size() && i < size_t(show::kBands); ++i) {
    const SetLine& line = set[i];
    if (line.size == 0) continue;
    const int32_t band = static_cast<int32_t>(i + 1);
    // The rim and the halo go round everything drawn, glyphs of their own colours too.
    const Coverage drawn = Drawn(line);
    const DistanceField distance = DistanceFromInk(drawn, HaloReach(line.size));
    const Coverage rim = Outline(distance, OutlineWidth(line.size));
    Coverage halo;
    uint8_t strength = 0;
    if (art.backing) {
      halo = Halo(distance, line.size);
      strength = BackingStrength(halo, rim, ink, *art.backing, art.background, kAimedContrast);
    }
    uint8_t last = strength;  // the strength the band was last composited at
    const auto composite = [&](uint8_t s) {
      last = s;
      CompositeBand(art.sheet, band, line.ink, rim, ink, outline, art.background,
                    s != 0 ? &halo : nullptr, art.backing.value_or(Rgb{}), s,
                    line.colour.width != 0 ? &line.colour : nullptr);
      KeepEdgesBlended(art.sheet, band, art.background);
      return BandContrast(art.sheet, band, art.background, ink);
    };
    double contrast = composite(strength);
    // The halo is judged by the figure the report and --check give, read from the art itself:
    // where the pixels under it let that fall short, the least stronger halo that reaches it.
    // A colour that no strength lifts so far keeps the strength it had.
    if (art.backing && contrast < kLegibleContrast && strength < 255 &&
        composite(255) >= kLegibleContrast) {
      int low = strength, high = 255;  // low falls short, high reaches
      while (high - low > 1) {
        const int middle = (low + high) / 2;
        (composite(static_cast<uint8_t>(middle)) >= kLegibleContrast ? high : low) = middle;
      }
      strength = static_cast<uint8_t>(high);
    }
    if (strength != last) contrast = composite(strength);
    art.bands[i] = {strength, contrast};
  }
  art.mark = ArtMark(art.background, art.sheet);
  return art;
}

std::optional<Rgb> ParseColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int v[6];
  for (int i = 0; i < 6; ++i)
    if ((v[i] = HexDigit(text[i + 1])) < 0) return std::nullopt;
  return Rgb{uint8_t(v[0] * 16 + v[1]), uint8_t(v[2] * 16 + v[3]), uint8_t(v[4] * 16 + v[5])};
}

std::string ColourText(Rgb colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  for (const uint8_t c : {colour.r, colour.g, colour.b}) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

Picture Upright(Picture picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const int32_t w = picture.width, h = picture.height;
  const bool turned = orientation >= 5;
  Picture out(turned ? h : w, turned ? w : h);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      int32_t sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        case 6:
          sx = y, sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y, sy = x;
          break;
      }
      std::copy_n(picture.At(sx, sy), 4, out.At(x, y));
    }
  return out;
}

void LayOn(Picture& picture, Rgb colour) {
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    uint8_t* p = &picture.pixels[i];
    const uint32_t a = p[3];
    p[0] = Over(colour.b, p[0], a);
    p[1] = Over(colour.g, p[1], a);
    p[2] = Over(colour.r, p[2], a);
    p[3] = 0xFF;
  }
}

Picture Resample(const Picture& source, double x, double y, double w, double h, int32_t width,
                 int32_t height) {
  const Taps across = MakeTaps(source.width, x, w, width);
  const Taps down = MakeTaps(source.height, y, h, height);
  // Only the source rows some output row reads are filtered across.
  const int32_t top = down.first.front();
  const int32_t bottom = down.first.back() + down.count.back();
  std::vector<float> rows(size_t(bottom - top) * width * 3);
  for (int32_t sy = top; sy < bottom; ++sy) {
    const uint8_t* in = source.At(0, sy);
    float* out = &rows[size_t(sy - top) * width * 3];
    for (int32_t i = 0; i < width; ++i, out += 3) {
      const float* wt = &across.weights[size_t(i) * across.span];
      const uint8_t* p = in + size_t(across.first[i]) * 4;
      float b = 0, g = 0, r = 0;
      for (int32_t k = 0; k < across.count[i]; ++k, p += 4) {
        b += wt[k] * p[0];
        g += wt[k] * p[1];
        r += wt[k] * p[2];
      }
      out[0] = b, out[1] = g, out[2] = r;
    }
  }
  Picture result(width, height);
  std::vector<float> sum(size_t(width) * 3);
  for (int32_t oy = 0; oy < height; ++oy) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* wt = &down.weights[size_t(oy) * down.span];
    for (int32_t k = 0; k < down.count[oy]; ++k) {
      const float* row = &rows[size_t(down.first[oy] + k - top) * width * 3];
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += wt[k] * row[i];
    }
    uint8_t* out = result.At(0, oy);
    for (int32_t i = 0; i < width; ++i, out += 4) {
      out[0] = ToByte(sum[3 * i]);
      out[1] = ToByte(sum[3 * i + 1]);
      out[2] = ToByte(sum[3 * i + 2]);
      out[3] = 0xFF;
    }
  }
  return result;
}

Picture FitToScreen(const Picture& source, Fit fit, Rgb bars) {
  constexpr int32_t kW = show::kScreenWidth, kH = show::kScreenHeight;
  const double sw = source.width, sh = source.height;
  if (fit == Fit::Cover) {
    // The largest middle part of the screen's shape.
    double cw = sw, ch = sh;
    if (sw * kH > sh * kW)
      cw = sh * kW / kH;
    else
      ch = sw * kH / kW;
    return Resample(source, (sw - cw) / 2, (sh - ch) / 2, cw, ch, kW, kH);
  }
  // Whole: the side that meets the screen's edge fills it, the other is rounded to whole pixels.
  int32_t w = kW, h = kH;
  if (sw * kH > sh * kW)
    h = std::max<int32_t>(1, static_cast<int32_t>(std::lround(sh * kW / sw)));
  else
    w = std::max<int32_t>(1, static_cast<int32_t>(std::lround(sw * kH / sh)));
  const Picture inner = Resample(source, 0, 0, sw, sh, w, h);
  Picture screen(kW, kH);
  for (int32_t yy = 0; yy < kH; ++yy)
    for (int32_t xx = 0; xx < kW; ++xx) screen.Set(xx, yy, bars);
  const int32_t left = (kW - w) / 2, top = (kH - h) / 2;
  for (int32_t yy = 0; yy < h; ++yy)
    std::copy_n(inner.At(0, yy), size_t(w) * 4, screen.At(left, top + yy));
  return screen;
}

double Enlargement(int32_t w, int32_t h, Fit fit) {
  const double across = double(show::kScreenWidth) / w, down = double(show::kScreenHeight) / h;
  return fit == Fit::Cover ? std::max(across, down) : std::min(across, down);
}

DistanceField DistanceFromInk(const Coverage& ink, double reach) {
  DistanceField field{ink.width, ink.height, std::vector<float>(ink.values.size(), kFar)};
  const int32_t k = static_cast<int32_t>(std::ceil(reach + 0.5));
  std::vector<float> apart(size_t(2 * k + 1) * (2 * k + 1));
  for (int32_t dy = -k; dy <= k; ++dy)
    for (int32_t dx = -k; dx <= k; ++dx)
      apart[size_t(dy + k) * (2 * k + 1) + (dx + k)] = std::sqrt(float(dx * dx + dy * dy));
  // Each touched pixel offers its edge to the pixels within reach, which keep the nearest.
  for (int32_t y = 0; y < ink.height; ++y)
    for (int32_t x = 0; x < ink.width; ++x) {
      const uint8_t c = ink.At(x, y);
      if (c == 0) continue;
      const float inside = c / 255.0f - 0.5f;
      for (int32_t ny = std::max(0, y - k); ny <= std::min(ink.height - 1, y + k); ++ny)
        for (int32_t nx = std::max(0, x - k); nx <= std::min(ink.width - 1, x + k); ++nx) {
          float& d = field.values[size_t(ny) * ink.width + nx];
          d = std::min(d, apart[size_t(ny - y + k) * (2 * k + 1) + (nx - x + k)] - inside);
        }
    }
  return field;
}

double OutlineWidth(int32_t size) {
  return kOutlinePerPixel * size;
}

Coverage Outline(const DistanceField& distance, double width) {
  Coverage out(distance.width, distance.height);
  for (size_t i = 0; i < out.values.size(); ++i)
    out.values[i] =
        ToByte(255.0f * std::clamp(float(width) + 0.5f - distance.values[i], 0.0f, 1.0f));
  return out;
}

Coverage Outline(const Coverage& ink, double width) {
  return Outline(DistanceFromInk(ink, width + 1), width);
}

double Luminance(Rgb colour) {
  return LinearLuminance(colour);
}

double Contrast(Rgb a, Rgb b) {
  return ContrastOf(Luminance(a), Luminance(b));
}

std::string ContrastText(double contrast) {
  const long tenths = static_cast<long>(std::floor(contrast * 10 + 1e-9));
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + ":1";
}

std::optional<Rgb> BackingColour(Backing backing, Rgb ink, Rgb outline) {
  switch (backing.kind) {
    case Backing::Kind::None:
      return std::nullopt;
    case Backing::Kind::Colour:
      return backing.colour;
    case Backing::Kind::Auto:
      break;
  }
  if (Contrast(ink, outline) >= kOwnOutlineContrast) return outline;
  constexpr Rgb kBlack{0, 0, 0};
  return Contrast(ink, kBlack) >= Contrast(ink, kWhite) ? kBlack : kWhite;
}

Coverage Halo(const DistanceField& distance, int32_t size) {
  const float whole = float(HaloWhole(size));
  Coverage out(distance.width, distance.height);
  for (size_t i = 0; i < out.values.size(); ++i)
    out.values[i] = ToByte(
        255.0f * std::clamp((whole + kHaloFade - distance.values[i]) / kHaloFade, 0.0f, 1.0f));
  return out;
}

uint8_t BackingStrength(const Coverage& halo, const Coverage& outline, Rgb inkColour, Rgb colour,
                        const Picture& background, double aim) {
  const double ink = Luminance(inkColour);
  // The pixels the backing shows on: wholly in the halo, not wholly under the outline.
  std::vector<Rgb> under;
  for (int32_t y = 0; y < show::kCaptionHeight; ++y)
    for (int32_t x = 0; x < show::kCaptionWidth; ++x)
      if (halo.At(x, y) == 255 && outline.At(x, y) < 255)
        under.push_back(background.ColourAt(show::kCaptionLeft + x, show::kCaptionTop + y));
  if (under.empty()) return 0;
  int best = 0;
  double bestWorst = -1;
  for (int strength = 0; strength <= 255; ++strength) {
    double worst = 1e9;
    for (const Rgb u : under) {
      const Rgb c{Over(u.r, colour.r, strength), Over(u.g, colour.g, strength),
                  Over(u.b, colour.b, strength)};
      worst = std::min(worst, ContrastOf(ink, Luminance(c)));
      if (worst < bestWorst) break;  // no better than one already found
    }
    if (worst >= aim) return static_cast<uint8_t>(strength);
    if (worst > bestWorst) bestWorst = worst, best = strength;
  }
  return static_cast<uint8_t>(best);
}

Picture ShownAtFullWeight(const Art& art, int32_t band) {
  Picture screen = art.background;
  const int32_t top = (band - 1) * show::kCaptionHeight;
  for (int32_t y = 0; y < show::kCaptionHeight; ++y)
    for (int32_t x = 0; x < show::kCaptionWidth; ++x)
      if (const Rgb c = art.sheet.ColourAt(x, top + y); c != kWhite)
        screen.Set(show::kCaptionLeft + x, show::kCaptionTop + y, c);
  return screen;
}

Picture BlankSheet() {
  Picture sheet(show::kCaptionWidth, show::kSheetHeight);
  std::fill(sheet.pixels.begin(), sheet.pixels.end(), 0xFF);
  return sheet;
}

void CompositeBand(Picture& sheet, int32_t band, const Coverage& ink, const Coverage& outline,
                   Rgb inkColour, Rgb outlineColour, const Picture& background,
                   const Coverage* halo, Rgb backingColour, uint8_t strength,
                   const Picture* colour) {
  const int32_t top = (band - 1) * show::kCaptionHeight;
  for (int32_t y = 0; y < show::kCaptionHeight; ++y)
    for (int32_t x = 0; x < show::kCaptionWidth; ++x) {
      const uint32_t a = ink.At(x, y);
      const uint32_t o = std::max<uint32_t>(outline.At(x, y), a);
      const uint32_t b = halo != nullptr ? (halo->At(x, y) * uint32_t{strength} + 127) / 255 : 0;
      if (o == 0 && b == 0) {
        sheet.Set(x, top + y, kWhite);
        continue;
      }
      const Rgb under = background.ColourAt(show::kCaptionLeft + x, show::kCaptionTop + y);
      const Rgb backed{Over(under.r, backingColour.r, b), Over(under.g, backingColour.g, b),
                       Over(under.b, backingColour.b, b)};
      const Rgb rim{Over(backed.r, outlineColour.r, o), Over(backed.g, outlineColour.g, o),
                    Over(backed.b, outlineColour.b, o)};
      Rgb c{Over(rim.r, inkColour.r, a), Over(rim.g, inkColour.g, a), Over(rim.b, inkColour.b, a)};
      if (colour != nullptr) c = OverPremultiplied(c, colour->At(x, y));
      // Pure white would let the background through: one step of blue off it looks the same.
      if (c == kWhite) c.b = 0xFE;
      sheet.Set(x, top + y, c);
    }
}

namespace {

// The contrast of the letters of `letters`' coverage 255, shown whole in `inkColour`, against
// the median luminance of what the screen shows 2 to 4 pixels from each, the pixels the
// coverage touches at all left out; the figure that 95 % of them reach (BandContrast).
double LettersContrast(const Picture& sheet, int32_t band, const Coverage& letters, Rgb inkColour,
                       const Picture& background) {
  constexpr int32_t kW = show::kCaptionWidth, kH = show::kCaptionHeight;
  const int32_t top = (band - 1) * kH;
  std::vector<std::pair<int32_t, int32_t>> ring;
  for (int32_t dy = -4; dy <= 4; ++dy)
    for (int32_t dx = -4; dx <= 4; ++dx)
      if (dx * dx + dy * dy >= 4 && dx * dx + dy * dy <= 16) ring.emplace_back(dx, dy);
  const double ink = Luminance(inkColour);
  std::vector<double> reached, around;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      if (letters.At(x, y) != 255) continue;
      around.clear();
      for (const auto& [dx, dy] : ring) {
        const int32_t nx = x + dx, ny = y + dy;
        const bool inBand = nx >= 0 && ny >= 0 && nx < kW && ny < kH;
        if (inBand && letters.At(nx, ny) != 0) continue;
        around.push_back(Luminance(ShownAt(sheet, top, nx, ny, background)));
      }
      if (around.empty()) continue;
      const auto middle = around.begin() + around.size() / 2;
      std::nth_element(around.begin(), middle, around.end());
      reached.push_back(ContrastOf(ink, *middle));
    }
  if (reached.empty()) return 0;
  // The figure 95 % of the pixels reach: the one a twentieth of the way up.
  const auto fifth = reached.begin() + reached.size() / 20;
  std::nth_element(reached.begin(), fifth, reached.end());
  return *fifth;
}

}  // namespace

double BandContrast(const Picture& sheet, int32_t band, const Picture& background,
                    std::optional<Rgb> ink) {
  // Ink of the key's white is shown a step of blue off it, as compositing leaves it.
  const Rgb shown = !ink ? DeepestColour(sheet, band) : *ink == kWhite ? Rgb{255, 255, 0xFE} : *ink;
  return LettersContrast(sheet, band, SolidLetters(sheet, band, shown), shown, background);
}

namespace {

// What OffBlend finds of one pixel: whether it lies at the edge, and the box, channel by
// channel, of every blend of the colours around it and the picture under it.
struct Blends {
  bool edge = false;
  Rgb low, high;
};

Blends BlendsAround(const Picture& sheet, int32_t band, int32_t x, int32_t y,
                    const Picture& background) {
  constexpr int32_t kW = show::kCaptionWidth, kH = show::kCaptionHeight;
  const int32_t top = (band - 1) * kH;
  const auto under = [&](int32_t bx, int32_t by) {
    return background.ColourAt(show::kCaptionLeft + bx, show::kCaptionTop + by);
  };
  Blends b{false, under(x, y), under(x, y)};
  const auto take = [&](Rgb c) {
    b.low = {std::min(b.low.r, c.r), std::min(b.low.g, c.g), std::min(b.low.b, c.b)};
    b.high = {std::max(b.high.r, c.r), std::max(b.high.g, c.g), std::max(b.high.b, c.b)};
  };
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const int32_t nx = x + dx, ny = y + dy;
      // Beyond the band the screen shows the picture, as it does through the key.
      const bool inBand = nx >= 0 && ny >= 0 && nx < kW && ny < kH;
      const Rgb c = inBand ? sheet.ColourAt(nx, top + ny) : kWhite;
      take(under(nx, ny));
      if (c == kWhite)
        b.edge = true;
      else
        take(c);
    }
  return b;
}

}  // namespace

int OffBlend(const Picture& sheet, int32_t band, int32_t x, int32_t y, const Picture& background) {
  const Rgb s = sheet.ColourAt(x, (band - 1) * show::kCaptionHeight + y);
  if (s == kWhite) return 0;
  const Blends b = BlendsAround(sheet, band, x, y, background);
  if (!b.edge) return 0;
  const auto outside = [](uint8_t v, uint8_t lo, uint8_t hi) {
    return std::max({0, lo - v, v - hi});
  };
  return std::max({outside(s.r, b.low.r, b.high.r), outside(s.g, b.low.g, b.high.g),
                   outside(s.b, b.low.b, b.high.b)});
}

void KeepEdgesBlended(Picture& sheet, int32_t band, const Picture& background) {
  const int32_t top = (band - 1) * show::kCaptionHeight;
  // First each such pixel is brought just inside its blends, which changes its colour least; as
  // that may leave a neighbour outside its own, again, a few times. Should any still be outside,
  // it is laid on the picture under it, which is inside its blends for good: again until none is.
  for (int pass = 0;; ++pass) {
    bool changed = false;
    for (int32_t y = 0; y < show::kCaptionHeight; ++y)
      for (int32_t x = 0; x < show::kCaptionWidth; ++x) {
        if (OffBlend(sheet, band, x, y, background) <= kBlendSlack) continue;
        Rgb c = background.ColourAt(show::kCaptionLeft + x, show::kCaptionTop + y);
        if (pass < 8) {
          const Blends b = BlendsAround(sheet, band, x, y, background);
          const Rgb s = sheet.ColourAt(x, top + y);
          const auto clamp = [](uint8_t v, uint8_t lo, uint8_t hi) {
            return uint8_t(std::clamp<int>(v, lo - kBlendSlack, hi + kBlendSlack));
          };
          c = {clamp(s.r, b.low.r, b.high.r), clamp(s.g, b.low.g, b.high.g),
               clamp(s.b, b.low.b, b.high.b)};
        }
        if (c == kWhite) c.b = 0xFE;
        sheet.Set(x, top + y, c);
        changed = true;
      }
    if (!changed) return;
  }
}

bool ReadCaptions(std::string_view bytes, std::vector<std::string>& lines,
                  CaptionProblems& problems) {
  words::Lines read = words::ReadLines(bytes);
  lines = std::move(read.lines);
  const size_t before = problems.size();
  for (size_t index = 0; index < lines.size(); ++index) {
    std::string& line = lines[index];
    // Spaces at either end take no room in the band, which places a line by its ink.
    const size_t inkFrom = line.find_first_not_of(' '), inkTo = line.find_last_not_of(' ');
    size_t characters = 0, marks = 0;
    std::string why;
    for (size_t i = 0; i < line.size() && why.empty();) {
      uint32_t code = 0;
      const size_t n = words::Utf8At(line, i, code);  // valid: the grammar let the line by
      if (!IsMark(code)) {
        marks = 0;
        characters += i >= inkFrom && i <= inkTo;
      } else if (++marks > kMostMarks) {
        why = " has more than " + std::to_string(kMostMarks) + " marks on one character (at byte " +
              std::to_string(i + 1) + ")";
      }
      i += n;
    }
    if (why.empty() && characters > kMostCharacters)
      why = " is too long for the band even at " + std::to_string(kSmallestSize) +
            " px: " + std::to_string(characters) + " characters, where at most " +
            std::to_string(kMostCharacters) + " fit";
    if (!why.empty()) {
      problems.push_back({index + 1, "line " + std::to_string(index + 1) + why});
      line.clear();
    }
  }
  problems.insert(problems.end(), read.problems.begin(), read.problems.end());
  std::stable_sort(
      problems.begin() + static_cast<std::ptrdiff_t>(before), problems.end(),
      [](const CaptionProblem& a, const CaptionProblem& b) { return a.line < b.line; });
  return problems.size() == before;
}

ArtFindings CheckArt(const Picture& background, const Picture& sheet, uint32_t backgroundMark,
                     uint32_t sheetMark) {
  ArtFindings f;
  if (backgroundMark != 0 && sheetMark != 0 && backgroundMark != sheetMark) {
    f.lines.push_back(std::string(show::kBackgroundFile) + " and " +
                      std::string(show::kCaptionSheetFile) +
                      " were not made together: a run of tavren-make was stopped between "
                      "writing them, or they come from two shows; make the show again");
    f.faulty = true;
  }
  auto size = [&](std::string_view name, const Picture& p, int32_t w, int32_t h) {
    const bool right = p.width == w && p.height == h;
    f.lines.push_back(std::string(name) + ": " + Size(p.width, p.height) +
                      (right ? ", as the show expects" : "; the show expects " + Size(w, h)));
    f.faulty |= !right;
    return right;
  };
  const bool backgroundRight =
      size(show::kBackgroundFile, background, show::kScreenWidth, show::kScreenHeight);
  if (!size(show::kCaptionSheetFile, sheet, show::kCaptionWidth, show::kSheetHeight)) return f;

  size_t white = 0;
  for (int32_t band = 1; band <= show::kBands; ++band) {
    size_t bandWhite = 0, fringe = 0;
    int32_t firstX = 0, firstY = 0;
    const int32_t top = (band - 1) * show::kCaptionHeight;
    for (int32_t y = 0; y < show::kCaptionHeight; ++y)
      for (int32_t x = 0; x < show::kCaptionWidth; ++x) {
        if (sheet.ColourAt(x, top + y) == kWhite) {
          ++bandWhite;
          continue;
        }
        if (backgroundRight && OffBlend(sheet, band, x, y, background) > kBlendSlack &&
            fringe++ == 0)
          firstX = x, firstY = y;
      }
    white += bandWhite;
    const std::string name = std::string(show::kCaptionSheetFile) + " band " + std::to_string(band);
    if (bandWhite == size_t(show::kCaptionWidth) * show::kCaptionHeight) {
      f.lines.push_back(name + ": empty (pure white throughout)");
      continue;
    }
    if (backgroundRight) {
      const Rgb letters = DeepestColour(sheet, band);
      const double contrast = BandContrast(sheet, band, background, letters);
      f.lines.push_back(name + ": letters of " + ColourText(letters) + " at " +
                        ContrastText(contrast) + " against what is behind them" +
                        (contrast < kFaintContrast ? ", hard to read" : ""));
    }
    if (fringe > 0) {
      f.lines.push_back(name + ": " + std::to_string(fringe) +
                        " fringe pixels at the letters' edge, no blend of the colours around them "
                        "and the picture under them (the first at x " +
                        std::to_string(firstX) + ", y " + std::to_string(firstY) + ")");
      f.faulty = true;
    }
  }
  if (white == 0) {
    f.lines.push_back(std::string(show::kCaptionSheetFile) +
                      ": no pure white, so no band lets the background through");
    f.faulty = true;
  }
  if (!backgroundRight)
    f.lines.push_back(std::string(show::kCaptionSheetFile) +
                      ": not checked for fringe against a background of another size");
  return f;
}

uint32_t ArtMark(const Picture& background, const Picture& sheet) {
  // FNV-1a over both pictures' sizes and pixels.
  uint32_t h = 2166136261u;
  auto take = [&h](uint8_t byte) { h = (h ^ byte) * 16777619u; };
  for (const Picture* p : {&background, &sheet}) {
    for (const int32_t side : {p->width, p->height})
      for (int shift = 0; shift < 32; shift += 8) take(uint8_t(uint32_t(side) >> shift));
    for (const uint8_t byte : p->pixels) take(byte);
  }
  return h != 0 ? h : 1;
}

uint32_t BitmapMark(const std::vector<uint8_t>& head) {
  if (head.size() < 10) return 0;
  return head[6] | head[7] << 8 | head[8] << 16 | uint32_t(head[9]) << 24;
}

std::vector<uint8_t> EncodeBitmap(const Picture& picture, uint32_t mark) {
  std::vector<uint8_t> file = BitmapHeaders(picture.width, picture.height, 24, mark);
  const uint32_t padding = BitmapRowBytes(picture.width, 24) - uint32_t(picture.width) * 3;
  for (int32_t y = picture.height - 1; y >= 0; --y) {
    const uint8_t* p = picture.At(0, y);
    for (int32_t x = 0; x < picture.width; ++x, p += 4) file.insert(file.end(), p, p + 3);
    file.resize(file.size() + padding, 0);
  }
  return file;
}

}  // namespace make
