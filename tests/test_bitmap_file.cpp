// Bitmap files into surfaces: every layout decodes to exactly its colours and byte 3, other
// sizes are fitted to the description, and broken files and places that are not files are
// refused with their path and the reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

#include "app/tavren/art_files.h"
#include "platform/bitmap_file.h"
#include "tests/bmp_writer.h"
#include "tests/platform_fixture.h"

namespace {

namespace fs = std::filesystem;

class BitmapTest : public PlatformTest {
 protected:
  fs::path dir;
  void SetUp() override {
    PlatformTest::SetUp();
    dir = fs::temp_directory_path() / ("bitmap-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  HRESULT Load(const std::string& name, const std::vector<uint8_t>& bytes, int32_t w, int32_t h,
               DirectDrawSurface7** s) {
    SaveFile((dir / name).string(), bytes);
    return LoadPath((dir / name).string(), w, h, s);
  }
  HRESULT LoadPath(const std::string& path, int32_t w, int32_t h, DirectDrawSurface7** s) {
    DDSURFACEDESC2 desc{};
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = static_cast<uint32_t>(w);
    desc.dwHeight = static_cast<uint32_t>(h);
    return dd->CreateSurfaceFromFile(path, desc, s);
  }
};

const std::vector<uint32_t> kFour = {0x000000, 0xFFFFFF, 0xFF0000, 0x0084FF};
// 5- and 6-bit channels hold 0 and 255 exactly; how they widen between is the decoder's choice.
const std::vector<uint32_t> kFourWide = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FFFF};
const std::vector<uint32_t> kTwo = {0x21FF84, 0x000000};

// Byte 3 as written into the layouts that carry it: exact at 1, 4 and 8 bits as given.
const std::vector<uint8_t> kAlpha8 = {0xFF, 0x00, 0x40, 0xC3};
const std::vector<uint8_t> kAlpha4 = {0xFF, 0x00, 0x44, 0xBB};
const std::vector<uint8_t> kAlpha1 = {0xFF, 0x00};
const std::vector<uint8_t> kNoAlpha = {0x00};
const std::vector<uint8_t> kOpaque = {0xFF};

struct Variant {
  const char* name;
  BmpLayout layout;
  const std::vector<uint32_t>* colours;
  const std::vector<uint8_t>* written = &kOpaque;  // byte 3 put in, where the layout has one
  const std::vector<uint8_t>* read = &kOpaque;     // and byte 3 expected back
};

class BitmapVariant : public BitmapTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(BitmapVariant, DecodesToTheColoursWritten) {
  const Variant& v = GetParam();
  Picture picture = PatternPicture(7, 5, *v.colours);
  for (int32_t i = 0; i < 7 * 5; ++i) picture.alpha.push_back((*v.written)[i % v.written->size()]);
  DirectDrawSurface7* s = nullptr;
  ASSERT_EQ(Load("v.bmp", WriteBmp(picture, v.layout), 7, 5, &s), DD_OK)
      << session.lastFailure.reason;
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const uint32_t alpha = (*v.read)[(y * 7 + x) % v.read->size()];
      EXPECT_EQ(PixelAt(s, x, y), alpha << 24 | picture.At(x, y)) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BitmapVariant,
    ::testing::Values(
        Variant{"Rgb24", BmpLayout::Rgb24, &kFour},
        Variant{"Rgb24TopDown", BmpLayout::Rgb24TopDown, &kFour},
        Variant{"Rgb24Core", BmpLayout::Rgb24Core, &kFour},
        Variant{"Rgb24V5", BmpLayout::Rgb24V5, &kFour},
        Variant{"Rgb32", BmpLayout::Rgb32, &kFour, &kAlpha8, &kAlpha8},
        Variant{"Rgb32TopDown", BmpLayout::Rgb32TopDown, &kFour, &kAlpha8, &kAlpha8},
        // No byte 3 set anywhere: the file is taken to have no alpha at all.
        Variant{"Rgb32ByteThreeAllZero", BmpLayout::Rgb32, &kFour, &kNoAlpha, &kOpaque},
        Variant{"Rgb555", BmpLayout::Rgb555, &kFourWide},
        Variant{"BitFields565", BmpLayout::BitFields565, &kFourWide},
        Variant{"BitFields565V2", BmpLayout::BitFields565V2, &kFourWide},
        Variant{"BitFields32", BmpLayout::BitFields32, &kFour},
        Variant{"BitFields32Bgr", BmpLayout::BitFields32Bgr, &kFour},
        Variant{"BitFields32Odd", BmpLayout::BitFields32Odd, &kFour},
        Variant{"BitFields101010", BmpLayout::BitFields101010, &kFour},
        Variant{"BitFields4444V3", BmpLayout::BitFields4444V3, &kFourWide, &kAlpha4, &kAlpha4},
        Variant{"BitFields1555V4", BmpLayout::BitFields1555V4, &kFourWide, &kAlpha1, &kAlpha1},
        Variant{"BitFields32V5Alpha", BmpLayout::BitFields32V5Alpha, &kFour, &kAlpha8, &kAlpha8},
        // An alpha mask the file states is kept even when every value under it is zero.
        Variant{"BitFields32V5AlphaZero", BmpLayout::BitFields32V5Alpha, &kFour, &kNoAlpha,
                &kNoAlpha},
        Variant{"Palette1", BmpLayout::Palette1, &kTwo},
        Variant{"Palette4", BmpLayout::Palette4, &kFour},
        Variant{"Palette8", BmpLayout::Palette8, &kFour},
        Variant{"Palette8Core", BmpLayout::Palette8Core, &kFour},
        Variant{"Rle4", BmpLayout::Rle4, &kFour}, Variant{"Rle8", BmpLayout::Rle8, &kFour},
        Variant{"Rle4EndOfLineLast", BmpLayout::Rle4EndOfLineLast, &kFour},
        Variant{"Rle8EndOfLineLast", BmpLayout::Rle8EndOfLineLast, &kFour}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapTest, PictureOfAnotherSizeIsScaledToTheDescription) {
  const Picture picture{2, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0}};
  DirectDrawSurface7* s = nullptr;
  ASSERT_EQ(Load("small.bmp", WriteBmp(picture, BmpLayout::Rgb24), 4, 6, &s), DD_OK);
  EXPECT_EQ(s->Width(), 4);
  EXPECT_EQ(s->Height(), 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(PixelAt(s, x, y) & 0xFFFFFF, picture.At(x / 2, y / 3)) << x << "," << y;
}

TEST_F(BitmapTest, BackslashesInThePathAreSeparators) {
  const Picture picture = PatternPicture(3, 3, kFour);
  SaveFile((dir / "sep.bmp").string(), WriteBmp(picture, BmpLayout::Rgb24));
  DirectDrawSurface7* s = nullptr;
  EXPECT_EQ(LoadPath(dir.string() + "\\sep.bmp", 3, 3, &s), DD_OK) << LastReason();
}

// Only the separator the show writes, the last backslash, is one: a directory whose name holds
// backslashes is read as it is named, and a failure names the path as it was read.
#ifdef _WIN32
// On Windows every backslash is a separator, the show's own among them: paths go as they are.
TEST_F(BitmapTest, EveryBackslashIsASeparatorOnWindows) {
  const std::filesystem::path sub = dir / "sub";
  std::filesystem::create_directories(sub);
  SaveFile((sub / "sep.bmp").string(), WriteBmp(PatternPicture(3, 3, kFour), BmpLayout::Rgb24));
  DirectDrawSurface7* s = nullptr;
  EXPECT_EQ(LoadPath(dir.string() + "\\sub\\sep.bmp", 3, 3, &s), DD_OK) << LastReason();
  EXPECT_EQ(NativePath("a\\b\\c.bmp"), "a\\b\\c.bmp");
  EXPECT_NE(LoadPath(sub.string() + "\\missing.bmp", 3, 3, &s), DD_OK);
  EXPECT_EQ(LastReason().rfind(sub.string() + "\\missing.bmp: ", 0), 0u) << LastReason();
}
#endif

TEST_F(BitmapTest, OnlyTheLastBackslashIsASeparator) {
#ifdef _WIN32
  GTEST_SKIP() << "a backslash is always a separator on Windows";
#endif
  const std::filesystem::path odd = dir / "bs\\dir\\x";
  std::filesystem::create_directories(odd);
  const Picture picture = PatternPicture(3, 3, kFour);
  SaveFile((odd / "sep.bmp").string(), WriteBmp(picture, BmpLayout::Rgb24));
  DirectDrawSurface7* s = nullptr;
  EXPECT_EQ(LoadPath(odd.string() + "\\sep.bmp", 3, 3, &s), DD_OK) << LastReason();
  EXPECT_EQ(NativePath("a\\b\\c.bmp"), "a\\b/c.bmp");
  EXPECT_EQ(NativePath("/plain/c.bmp"), "/plain/c.bmp");
  EXPECT_NE(LoadPath(odd.string() + "\\missing.bmp", 3, 3, &s), DD_OK);
  EXPECT_EQ(LastReason().rfind(odd.string() + "/missing.bmp: ", 0), 0u) << LastReason();
}

// A valid file with some bytes changed.
std::vector<uint8_t> Patched(std::vector<uint8_t> file, size_t at, std::vector<uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) file[at + i] = bytes[i];
  return file;
}

struct Broken {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* reason;
};

class BrokenBitmap : public BitmapTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenBitmap, IsRefusedWithThePathAndTheReason) {
  DirectDrawSurface7* s = nullptr;
  EXPECT_TRUE(FAILED(Load("broken.bmp", GetParam().bytes, 7, 5, &s)));
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(session.lastFailure.operation, "CreateSurfaceFromFile");
  EXPECT_NE(LastReason().find("broken.bmp"), std::string::npos) << LastReason();
  EXPECT_NE(LastReason().find(GetParam().reason), std::string::npos) << LastReason();
}

const std::vector<uint8_t> kValid = WriteBmp(PatternPicture(7, 5, kFour), BmpLayout::Rgb24);
const std::vector<uint8_t> kValidRle = WriteBmp(PatternPicture(7, 5, kFour), BmpLayout::Rle8);
const std::vector<uint8_t> kValidPalette =
    WriteBmp(PatternPicture(7, 5, kFour), BmpLayout::Palette8);
const std::vector<uint8_t> kValidMasks =
    WriteBmp(PatternPicture(7, 5, kFourWide), BmpLayout::BitFields565);
const std::vector<uint8_t> kValidAlphaMask =
    WriteBmp(PatternPicture(7, 5, kFourWide), BmpLayout::BitFields4444V3);
// The oldest header, stating a height it can hold but the loader refuses.
const std::vector<uint8_t> kTallCore =
    WriteBmp(PatternPicture(1, 40000, kFour), BmpLayout::Rgb24Core);
constexpr size_t kRleData = 14 + 40 + 4 * 4;  // after the headers and a palette of four
constexpr size_t kPaletteData = kRleData;

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenBitmap,
    ::testing::Values(
        Broken{"Empty", {}, "too short"},
        Broken{"WrongSignature", Patched(kValid, 0, {'P', 'K'}), "signature"},
        Broken{"TruncatedPixels", std::vector<uint8_t>(kValid.begin(), kValid.end() - 9),
               "truncated"},
        Broken{"TruncatedHeader", std::vector<uint8_t>(kValid.begin(), kValid.begin() + 30),
               "truncated"},
        Broken{"UnknownCompression", Patched(kValid, 30, {4}), "compression 4"},
        Broken{"ZeroWidth", Patched(kValid, 18, {0, 0, 0, 0}), "empty"},
        Broken{"NegativeWidth", Patched(kValid, 18, {0xF9, 0xFF, 0xFF, 0xFF}), "negative"},
        Broken{"AbsurdSize", Patched(kValidRle, 18, {0xA0, 0x86, 1, 0, 0xA0, 0x86, 1, 0}),
               "too large"},
        Broken{"UnknownDepth", Patched(kValid, 28, {7}), "bit depth 7"},
        Broken{"PixelOffsetPastEnd", Patched(kValid, 10, {0xFF, 0xFF, 0, 0}), "outside"},
        Broken{"PixelOffsetInTheHeaders", Patched(kValid, 10, {53, 0, 0, 0}),
               "pixel data offset 53 lies inside the headers"},
        Broken{"PixelOffsetInThePalette", Patched(kValidPalette, 10, {kPaletteData - 1, 0, 0, 0}),
               "pixel data offset 69 lies inside the palette"},
        Broken{"UnknownHeader", Patched(kValid, 14, {41}), "header size 41"},
        Broken{"PaletteTooLarge", Patched(kValidPalette, 46, {0x2C, 0x01}), "too large for 8"},
        Broken{"PlaneCount", Patched(kValid, 26, {2}), "plane count 2 is not 1"},
        Broken{"ZeroMask", Patched(kValidMasks, 54, {0, 0, 0, 0}), "mask is zero"},
        Broken{"ZeroGreenMask", Patched(kValidMasks, 58, {0, 0, 0, 0}),
               "green bit-field mask is zero"},
        Broken{"ZeroBlueMask", Patched(kValidMasks, 62, {0, 0, 0, 0}),
               "blue bit-field mask is zero"},
        Broken{"MaskWithAGap", Patched(kValidMasks, 58, {0xE0, 0x06}),
               "green bit-field mask 0x000006E0 is not one run"},
        Broken{"MasksOverlap", Patched(kValidMasks, 58, {0x00, 0xFC}),
               "red and green bit-field masks overlap"},
        Broken{"MaskPastThePixel", Patched(kValidMasks, 64, {1}), "does not fit in 16 bits"},
        Broken{"AlphaMaskOverlaps", Patched(kValidAlphaMask, 66, {0x00, 0xF8}),
               "red and alpha bit-field masks overlap"},
        Broken{"IndexPastThePalette", Patched(kValidPalette, kPaletteData + 6, {9}),
               "palette index 9 is beyond the palette of 4"},
        Broken{"RunIndexPastThePalette", Patched(kValidRle, kRleData + 1, {9}),
               "palette index 9 is beyond"},
        // The first index past the end, in either form.
        Broken{"IndexJustPastThePalette", Patched(kValidPalette, kPaletteData + 6, {4}),
               "palette index 4 is beyond the palette of 4 colours"},
        Broken{"RunIndexJustPastThePalette", Patched(kValidRle, kRleData + 1, {4}),
               "palette index 4 is beyond the palette of 4 colours"},
        // The oldest header's sizes are unsigned 16-bit: 40,000 rows is over the limit, not a
        // top-down picture of 25,536.
        Broken{"CoreHeightPastTheLimit", kTallCore, "picture size 1x40000 is too large"},
        Broken{"RunPastTheRow", Patched(kValidRle, kRleData, {200}), "runs past the picture"},
        Broken{"LiteralPastTheRow", Patched(kValidRle, kRleData, {0, 9}), "runs past"},
        Broken{"JumpPastThePicture", Patched(kValidRle, kRleData, {0, 2, 0, 9}), "jumps past"},
        // A jump to one column past the 7-pixel row, then the end mark: nothing is drawn there,
        // but the jump itself leaves the picture.
        Broken{"JumpPastTheRightEdge", Patched(kValidRle, kRleData, {0, 2, 8, 0, 0, 1}),
               "jumps past"},
        Broken{"RunsWithoutEndMark", std::vector<uint8_t>(kValidRle.begin(), kValidRle.end() - 2),
               "end mark"},
        // Runs of one, an end of line a row and the end mark: the most a 2x1 picture needs,
        // here with a jump that moves nowhere before its end mark.
        Broken{"RunsPastWhatThePictureNeeds",
               WriteRunLengths(2, 1, false, {0x102030}, {1, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 1}),
               "run-length data goes on past the 8 bytes a 2x1 picture can need"},
        Broken{"RunLengthTopDown", Patched(kValidRle, 22, {0xFB, 0xFF, 0xFF, 0xFF}), "top-down"}),
    [](const auto& info) { return std::string(info.param.name); });

// Things that can sit where a bitmap file is expected; each is refused at once by its kind, by
// the loader and by the host's look at the size of the art it is pointed to, which then says
// nothing and leaves the refusal to the show.
struct Place {
  const char* name;
  void (*make)(const fs::path& at);
  const char* reason;
};

class HostilePlace : public BitmapTest, public ::testing::WithParamInterface<Place> {};

TEST_P(HostilePlace, IsRefusedAtOnceNamingItsKind) {
  const fs::path at = dir / "tavren1.bmp";
  GetParam().make(at);
  std::vector<std::string> warnings = {"not looked at"};
  auto load = std::async(std::launch::async, [&] {
    DirectDrawSurface7* s = nullptr;
    const HRESULT loaded = LoadPath(at.string(), 7, 5, &s);
    warnings = ArtSizeWarnings(dir.string());
    return loaded;
  });
  if (load.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << "still loading after 5 s";
#ifndef _WIN32
    close(open(at.c_str(), O_WRONLY | O_NONBLOCK));  // a writer that comes and goes ends a wait
#endif
  }
  EXPECT_EQ(load.get(), DDERR_BADFILE);
  EXPECT_NE(LastReason().find(at.string()), std::string::npos) << LastReason();
  EXPECT_NE(LastReason().find(GetParam().reason), std::string::npos) << LastReason();
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

const Place kHostilePlaces[] = {
// A FIFO and a device have no place in a Windows folder.
#ifndef _WIN32
    Place{"Fifo", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
          "is a FIFO, not a regular file"},
    Place{"LinkToDevZero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
          "is a character device, not a regular file"},
#endif
    Place{"Directory", [](const fs::path& at) { fs::create_directory(at); },
          "is a directory, not a regular file"},
    // Sparse, so it costs no disk; refused by its size before any of it is read.
    Place{"HugeFile",
          [](const fs::path& at) {
            SaveFile(at.string(), kValid);
            fs::resize_file(at, uintmax_t{1} << 30);
          },
          "file is too large"}};

INSTANTIATE_TEST_SUITE_P(Places, HostilePlace, ::testing::ValuesIn(kHostilePlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Art of the user's own beside the show's sizes, 640 x 480 for the background and 285 x 300 for
// the caption sheet: a warning for each file that differs in either size, and only for those.
struct ArtSizes {
  const char* name;
  int32_t backgroundW, backgroundH, sheetW, sheetH;
  std::vector<std::string> warned;  // "file is W x H" for each file warned of
};

void PrintTo(const ArtSizes& c, std::ostream* out) {
  *out << c.name;
}

class ArtSizeWarning : public BitmapTest, public ::testing::WithParamInterface<ArtSizes> {};

TEST_P(ArtSizeWarning, NamesEachFileOfAnotherWidthOrHeight) {
  const ArtSizes& c = GetParam();
  SaveFile((dir / "tavren1.bmp").string(),
           WriteBmp(PatternPicture(c.backgroundW, c.backgroundH, kFour), BmpLayout::Palette8));
  SaveFile((dir / "tavren2.bmp").string(),
           WriteBmp(PatternPicture(c.sheetW, c.sheetH, kFour), BmpLayout::Palette8));
  std::vector<std::string> expected;
  for (const std::string& warned : c.warned) {
    const bool sheet = warned.starts_with("tavren2");
    expected.push_back((dir / warned).string() + "; the show expects " +
                       (sheet ? "285 x 300" : "640 x 480") + " and stretches it");
  }
  EXPECT_EQ(ArtSizeWarnings(dir.string()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ArtSizeWarning,
    ::testing::Values(
        ArtSizes{"BothRight", 640, 480, 285, 300, {}},
        ArtSizes{"BackgroundOneRowShort", 640, 479, 285, 300, {"tavren1.bmp is 640 x 479"}},
        ArtSizes{"BackgroundOneColumnShort", 639, 480, 285, 300, {"tavren1.bmp is 639 x 480"}},
        ArtSizes{"SheetOneRowMore", 640, 480, 285, 301, {"tavren2.bmp is 285 x 301"}},
        ArtSizes{"SheetOneColumnMore", 640, 480, 286, 300, {"tavren2.bmp is 286 x 300"}},
        ArtSizes{"BothWrong",
                 320,
                 240,
                 100,
                 30,
                 {"tavren1.bmp is 320 x 240", "tavren2.bmp is 100 x 30"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes `bytes` at `at` in a file of `size` bytes that is otherwise a hole, costing no disk.
void SaveSparse(const fs::path& path, uint64_t size,
                const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& pieces) {
  SaveFile(path.string(), {});
  fs::resize_file(path, size);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [at, bytes] : pieces) {
    out.seekp(static_cast<std::streamoff>(at));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_TRUE(out.good()) << path;
}

// Pixels are read from where the header puts them, however far into the file; run-length data
// is read up to its end mark, whatever follows it.
TEST_F(BitmapTest, PixelsFarIntoASparseFileLoad) {
  constexpr uint64_t kFar = uint64_t{511} << 20;
  const std::vector<uint8_t> one = WriteBmp(Picture{1, 1, {0x123456}}, BmpLayout::Rgb24);
  std::vector<uint8_t> headers(one.begin(), one.begin() + 54);
  headers[10] = 0, headers[11] = 0, headers[12] = 0xF0, headers[13] = 0x1F;  // 511 MiB
  SaveSparse(dir / "far.bmp", kFar + 4, {{0, headers}, {kFar, {0x56, 0x34, 0x12, 0}}});
  DirectDrawSurface7* s = nullptr;
  ASSERT_EQ(LoadPath((dir / "far.bmp").string(), 1, 1, &s), DD_OK) << LastReason();
  EXPECT_EQ(PixelAt(s, 0, 0), 0xFF123456u);

  const std::vector<uint8_t> runs =
      WriteRunLengths(1, 1, false, {0x102030, 0xA0B0C0}, {1, 1, 0, 1});
  SaveSparse(dir / "long.bmp", kFar, {{0, runs}});
  ASSERT_EQ(LoadPath((dir / "long.bmp").string(), 1, 1, &s), DD_OK) << LastReason();
  EXPECT_EQ(PixelAt(s, 0, 0), 0xFFA0B0C0u);
}

// Runs of one pixel, an end of line after every row and the end mark: the longest data a
// picture that stays inside itself can have, and still read whole.
TEST_F(BitmapTest, TheLongestRunLengthDataLoads) {
  const std::vector<uint32_t> palette = {0x102030, 0x405060, 0x708090};
  const std::vector<uint8_t> runs = {1, 2, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 2, 0, 0, 0, 1};
  DirectDrawSurface7* s = nullptr;
  ASSERT_EQ(Load("longest.bmp", WriteRunLengths(3, 2, false, palette, runs), 3, 2, &s), DD_OK)
      << LastReason();
  const uint32_t expected[2][3] = {{0x102030, 0x405060, 0x708090}, {0x708090, 0x405060, 0x102030}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(PixelAt(s, x, y), 0xFF000000u | expected[y][x]) << x << "," << y;
}

// The oldest header's height is unsigned: 32768 rows, the most the loader takes, stored bottom
// up as that header always is, and not a top-down picture of as many.
TEST_F(BitmapTest, TheOldestHeadersHeightIsUnsigned) {
  Picture tall{1, 32768, {}};
  for (int32_t y = 0; y < 32768; ++y) tall.rgb.push_back(kFour[y / 8192]);  // a colour a quarter
  const std::vector<uint8_t> file = WriteBmp(tall, BmpLayout::Rgb24Core);
  ASSERT_EQ(file[14 + 6] | file[14 + 7] << 8, 32768);
  DirectDrawSurface7* s = nullptr;
  ASSERT_EQ(Load("tall.bmp", file, 1, 4, &s), DD_OK) << LastReason();
  for (int32_t y = 0; y < 4; ++y)
    EXPECT_EQ(PixelAt(s, 0, y), 0xFF000000u | tall.At(0, y * 8192)) << y;
}

TEST_F(BitmapTest, MissingFileIsNamed) {
  DirectDrawSurface7* s = nullptr;
  const std::string path = (dir / "absent.bmp").string();
  EXPECT_EQ(LoadPath(path, 7, 5, &s), DDERR_FILENOTFOUND);
  EXPECT_NE(LastReason().find(path), std::string::npos);
  EXPECT_NE(LastReason().find("No such file"), std::string::npos);
}

// The host's warnings before a show of one's own: each file of another size, and the two
// swapped, which only the pair shows.
TEST_F(BitmapTest, ArtOfAnotherSizeIsWarnedOfAndSwappedArtIsNamed) {
  struct Case {
    int32_t backgroundW, backgroundH, sheetW, sheetH;
    std::vector<std::string> said;  // with "@/" for the folder
  };
  const std::string big = "@/tavren1.bmp is 800 x 600; the show expects 640 x 480 and stretches it";
  const std::string small =
      "@/tavren1.bmp is 100 x 100; the show expects 640 x 480 and stretches it";
  const Case cases[] = {
      {640, 480, 285, 300, {}},
      {800, 600, 285, 300, {big}},
      {100, 100, 285, 300, {small}},
      {640,
       480,
       640,
       480,
       {"@/tavren2.bmp is 640 x 480; the show expects 285 x 300 and stretches it"}},
      {285,
       300,
       640,
       480,
       {"@/tavren1.bmp is 285 x 300; the show expects 640 x 480 and stretches it",
        "@/tavren2.bmp is 640 x 480; the show expects 285 x 300 and stretches it",
        "@/tavren1.bmp and @/tavren2.bmp look swapped: each is the size the other should be"}},
      {285,
       300,
       285,
       300,
       {"@/tavren1.bmp is 285 x 300; the show expects 640 x 480 and stretches it"}},
  };
  for (const Case& c : cases) {
    SaveFile((dir / "tavren1.bmp").string(),
             WriteBmp(PatternPicture(c.backgroundW, c.backgroundH, kTwo), BmpLayout::Palette1));
    SaveFile((dir / "tavren2.bmp").string(),
             WriteBmp(PatternPicture(c.sheetW, c.sheetH, kTwo), BmpLayout::Palette1));
    // The files named as the system names them: "@/" is the folder with its own separator.
    std::vector<std::string> said = c.said;
    for (std::string& line : said)
      for (size_t at; (at = line.find("@/")) != std::string::npos;)
        line.replace(at, 2, (dir / "").string());
    EXPECT_EQ(ArtSizeWarnings(dir.string() + "/"), said) << c.backgroundW << " x " << c.backgroundH;
  }
}

}  // namespace
