// Our bitmap decoder against SDL2's, an independent decoder, over every layout the test writer
// makes, every fuzzing seed, crafted corner cases and the project's own art: all four bytes of
// every pixel agree for each file both read, except where listed below with the reason.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bitmap_file.h"
#include "tests/bmp_writer.h"

namespace {

struct Decoded {
  bool ok = false;
  std::string why;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
};

Decoded BySdl(const std::vector<uint8_t>& file) {
  Decoded d;
  SDL_Surface* s =
      SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
  if (s == nullptr) {
    d.why = SDL_GetError();
    return d;
  }
  SDL_LockSurface(s);
  d.ok = true;
  d.width = s->w, d.height = s->h;
  const int bytes = s->format->BytesPerPixel;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const auto* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * bytes;
      uint32_t v = 0;
      for (int b = 0; b < bytes; ++b) v |= static_cast<uint32_t>(p[b]) << (8 * b);
      uint8_t r, g, b, a;
      SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
      d.bgra.insert(d.bgra.end(), {b, g, r, a});
    }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return d;
}

// The picture's own size as its header states it, read here so ours decodes without scaling.
void StatedSize(const std::vector<uint8_t>& f, int32_t& w, int32_t& h) {
  w = h = 1;
  if (f.size() < 26) return;
  auto u32 = [&](size_t at) {
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
  };
  int64_t width, height;
  if (u32(14) == 12) {
    width = f[18] | f[19] << 8, height = f[20] | f[21] << 8;
  } else {
    // A negative height is a top-down picture; in 64 bits even the least 32-bit one negates.
    width = static_cast<int32_t>(u32(18)), height = static_cast<int32_t>(u32(22));
    if (height < 0) height = -height;
  }
  if (width <= 0 || height <= 0 || width * height > (1 << 22)) return;
  w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
}

Decoded ByOurs(const std::vector<uint8_t>& file) {
  Decoded d;
  StatedSize(file, d.width, d.height);
  d.bgra.resize(static_cast<size_t>(d.width) * d.height * 4);
  BitmapError error;
  d.ok =
      DecodeBitmap(file.data(), file.size(), d.width, d.height, d.bgra.data(), d.width * 4, error);
  d.why = error.reason;
  return d;
}

enum class Differs { SdlRefuses, WeRefuse, Bytes };

// Every way we part from SDL, by case.
struct Difference {
  const char* key;
  Differs how;
  const char* reason;
};
const Difference kDifferences[] = {
    {"BitFields32Odd", Differs::SdlRefuses,
     "SDL reads only the mask sets of its own pixel formats (\"Unknown pixel format\"); these "
     "masks are valid"},
    {"BitFields101010", Differs::SdlRefuses,
     "no SDL pixel format has 10-bit channels without a 2-bit alpha mask beside them"},
    {"BitFields4444NoAlpha", Differs::SdlRefuses,
     "SDL has 4-4-4 formats only with 12 bits a pixel, so a 16-bit file of them is unknown"},
    {"TenBitChannelsTwoBitAlpha", Differs::Bytes,
     "SDL widens a 10-bit channel through its table for 8 bits or fewer, past that table's end; "
     "we give v * 255 / 1023"},
    {"RunIndexPastThePalette", Differs::WeRefuse,
     "SDL gives a run-length pixel past the palette transparent black, yet refuses the same "
     "index uncompressed; we refuse both"},
    {"EndOfLinePastTheTopRow", Differs::WeRefuse,
     "SDL skips end-of-line marks past the top row; we refuse them as we refuse any run or jump "
     "past the picture: no writer puts them there, and refusing keeps every stream we accept "
     "within the 2 bytes a pixel, 2 a row and the end mark that the loader reads"},
};

const Difference* DifferenceOf(const std::string& key) {
  for (const Difference& d : kDifferences)
    if (key == d.key) return &d;
  return nullptr;
}

struct Case {
  std::string name;  // the test's name
  std::string key;   // what kDifferences lists it by
  std::vector<uint8_t> file;
};

// A valid file with some bytes changed.
std::vector<uint8_t> Patched(std::vector<uint8_t> file, size_t at, std::vector<uint8_t> bytes) {
  std::memcpy(file.data() + at, bytes.data(), bytes.size());
  return file;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture whose columns step through every value of channels up to 6 bits wide, byte 3 too.
Picture Ramp() {
  Picture p(64, 3, {});
  for (int32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      p.rgb.push_back((x << 3 & 0xF8) << 16 | (x << 2) << 8 | (255 - (x << 2)));
      p.alpha.push_back(static_cast<uint8_t>(y == 1 ? x << 2 : x << 4));
    }
  return p;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const std::vector<uint32_t> four = {0x000000, 0xFFFFFF, 0xFF0000, 0x0084FF};
  Picture translucent = PatternPicture(9, 5, four);
  for (int32_t i = 0; i < 45; ++i) translucent.alpha.push_back(static_cast<uint8_t>(i * 29));
  const Picture odd = PatternPicture(13, 3, {0x123456, 0xFEDCBA, 0x00FF7F, 0x808080});
  for (BmpLayout layout : AllLayouts()) {
    const std::string name = LayoutName(layout);
    const bool fewColours = layout == BmpLayout::Palette1 || layout == BmpLayout::Palette4 ||
                            layout == BmpLayout::Rle4 || layout == BmpLayout::Rle4EndOfLineLast;
    if (layout != BmpLayout::Palette1) {
      cases.push_back({name + "_OddWidth", name, WriteBmp(odd, layout)});
      cases.push_back({name + "_Translucent", name, WriteBmp(translucent, layout)});
    }
    if (!fewColours) cases.push_back({name + "_Ramp", name, WriteBmp(Ramp(), layout)});
  }
  for (auto& [name, file] : SeedFiles()) cases.push_back({"Seed_" + name, name, file});

  // Byte 3 of 32-bit files without masks: alpha only if some pixel sets it.
  Picture clear = PatternPicture(5, 3, four);
  clear.alpha.assign(15, 0);
  cases.push_back({"Rgb32ByteThreeAllZero", "", WriteBmp(clear, BmpLayout::Rgb32)});
  clear.alpha[7] = 1;
  cases.push_back({"Rgb32ByteThreeOneSet", "", WriteBmp(clear, BmpLayout::Rgb32)});
  const auto v5 = WriteBmp(translucent, BmpLayout::BitFields32V5Alpha);
  cases.push_back({"V5AlphaMaskZero", "", Patched(v5, 66, {0, 0, 0, 0})});
  cases.push_back(
      {"TenBitChannelsTwoBitAlpha", "TenBitChannelsTwoBitAlpha",
       Patched(v5, 54, {0, 0, 0xF0, 0x3F, 0, 0xFC, 0x0F, 0, 0xFF, 3, 0, 0, 0, 0, 0, 0xC0})});
  const auto v3 = WriteBmp(Ramp(), BmpLayout::BitFields4444V3);
  cases.push_back({"BitFields4444NoAlpha", "BitFields4444NoAlpha", Patched(v3, 66, {0, 0})});
  // The fourth byte of palette entries is reserved; a palette that says nothing of its length.
  auto palette = WriteBmp(translucent, BmpLayout::Palette8);
  for (size_t i = 0; i < 4; ++i) palette[54 + 4 * i + 3] = static_cast<uint8_t>(0x80 + i);
  cases.push_back({"PaletteFourthBytes", "", palette});
  const auto two = WriteBmp(PatternPicture(9, 5, {0x21FF84, 0}), BmpLayout::Palette1);
  cases.push_back({"PaletteLengthUnstated", "", Patched(two, 46, {0})});
  const auto pal8 = WriteBmp(translucent, BmpLayout::Palette8);
  cases.push_back({"IndexPastThePalette", "", Patched(pal8, 54 + 16, {7})});
  cases.push_back(
      {"RunIndexPastThePalette", "RunIndexPastThePalette",
       WriteRunLengths(4, 1, false, {0x102030, 0x405060, 0x708090}, {2, 5, 2, 1, 0, 1})});
  // An end of line after the top row, one more than the picture has rows, then the end mark.
  cases.push_back({"EndOfLinePastTheTopRow", "EndOfLinePastTheTopRow",
                   WriteRunLengths(2, 1, false, four, {2, 1, 0, 0, 0, 0, 0, 1})});
  // The least height a 32-bit field holds: no picture either way, and none for the test to size.
  cases.push_back({"HeightOfTheLeast32BitNumber", "",
                   Patched(WriteBmp(odd, BmpLayout::Rgb24), 22, {0, 0, 0, 0x80})});
  for (const char* art : {"tavren1", "tavren2"})
    cases.push_back(
        {std::string("Art_") + art, "", ReadAll(std::string(ASSET_DIR) + "/" + art + ".bmp")});
  return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class Oracle : public ::testing::TestWithParam<Case> {};

TEST_P(Oracle, AgreesWithSdlOrDiffersAsListed) {
  const Case& c = GetParam();
  const Decoded sdl = BySdl(c.file), ours = ByOurs(c.file);
  const Difference* listed = DifferenceOf(c.key);
  if (listed != nullptr) {
    SCOPED_TRACE(listed->reason);
    EXPECT_EQ(listed->how == Differs::SdlRefuses, !sdl.ok) << sdl.why;
    EXPECT_EQ(listed->how == Differs::WeRefuse, !ours.ok) << ours.why;
    if (listed->how == Differs::Bytes) {
      EXPECT_NE(ours.bgra, sdl.bgra);
    }
    return;
  }
  ASSERT_EQ(ours.ok, sdl.ok) << "ours: " << ours.why << "; SDL: " << sdl.why;
  if (!ours.ok) return;
  ASSERT_EQ(ours.width, sdl.width);
  ASSERT_EQ(ours.height, sdl.height);
  for (size_t i = 0; i < ours.bgra.size(); i += 4) {
    const size_t pixel = i / 4;
    ASSERT_EQ(std::vector<uint8_t>(ours.bgra.begin() + i, ours.bgra.begin() + i + 4),
              std::vector<uint8_t>(sdl.bgra.begin() + i, sdl.bgra.begin() + i + 4))
        << "pixel " << pixel % ours.width << "," << pixel / ours.width << " (B, G, R, A)";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Oracle, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// The project's art, read by the plain reader of the tests, is what the loader gives.
TEST(ProjectArt, DecodesAsThePlainReaderReadsIt) {
  for (const char* art : {"tavren1", "tavren2"}) {
    const std::string path = std::string(ASSET_DIR) + "/" + art + ".bmp";
    const Picture plain = ReadBmp24(path);
    const Decoded ours = ByOurs(ReadAll(path));
    ASSERT_TRUE(ours.ok) << ours.why;
    ASSERT_EQ(ours.width, plain.width);
    ASSERT_EQ(ours.height, plain.height);
    for (int32_t y = 0; y < plain.height; ++y)
      for (int32_t x = 0; x < plain.width; ++x) {
        const uint8_t* p = &ours.bgra[(static_cast<size_t>(y) * plain.width + x) * 4];
        ASSERT_EQ(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24,
                  0xFF000000u | plain.At(x, y))
            << art << " " << x << "," << y;
      }
  }
}

TEST(ProjectArt, PlainReaderRefusesOtherLayoutsNamingThePath) {
  const std::string path = ::testing::TempDir() + "/not-24-bit.bmp";
  SaveFile(path, WriteBmp(PatternPicture(4, 4, {0x102030}), BmpLayout::Rle8));
  try {
    ReadBmp24(path);
    ADD_FAILURE() << "read a run-length file";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  std::remove(path.c_str());
}

}  // namespace
