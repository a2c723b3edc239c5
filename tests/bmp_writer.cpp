// A deliberately plain bitmap writer: each layout spelled out field by field.
#include "tests/bmp_writer.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Writes the low 16 bits of `v`, low byte first, as bitmap files store numbers: 0x1234 goes out as
// 34 12. Higher bits are dropped without an error.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
// Low half first, so the result is little-endian too. A signed argument arrives as its two's
// complement, which is how FileOf stores a negative height: -5 becomes FB FF FF FF.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// How one BmpLayout is stored. LayoutOf fills it by position, so the order of the fields matters.
// `compression` holds the format's own code: 0 for plain pixels, 1 for 8-bit runs, 2 for 4-bit
// runs, 3 for bit fields.
struct Layout {
  uint32_t infoSize = 40;
  uint32_t bits = 24;
  uint32_t compression = 0;
  bool topDown = false;
  std::vector<uint32_t> masks;  // red, green, blue and maybe alpha; written for bit fields only
  bool endOfLineLast = false;   // run-length data: an end of line after the top row too
};

// Collects the distinct colours in the order they first appear, so a colour's index depends on the
// picture alone. More than 2^bits colours throws, since an index would no longer fit its pixel: a
// 1-bit picture may have two.
std::vector<uint32_t> PaletteOf(const Picture& p, uint32_t bits) {
  std::vector<uint32_t> palette;
  for (uint32_t c : p.rgb)
    if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
  if (palette.size() > (1u << bits)) throw std::invalid_argument("too many colours for palette");
  return palette;
}

// A colour not in the palette would give palette.size(), an index past the end. WriteBmp builds
// the palette from the same picture, so there each pixel's colour is found.
uint32_t IndexOf(const std::vector<uint32_t>& palette, uint32_t c) {
  return static_cast<uint32_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
}

// A byte narrowed into `mask`: the top bits for narrow channels, rounded up for wide ones so
// that widening gives the byte back.
uint32_t Narrow(uint32_t byte, uint32_t mask) {
  // Pack passes mask 0 for alpha when the layout has no alpha mask; that channel then adds no
  // bits.
  if (mask == 0) return 0;
  const int bits = std::popcount(mask);
  const uint64_t max = (uint64_t{1} << bits) - 1;
  // With 5 bits, 128 becomes 128 >> 3 = 16. With 10 bits it becomes (128 x 1023 + 254) / 255 =
  // 514, and 514 x 255 / 1023 truncates back to 128. The shift below moves the value to the mask's
  // lowest set bit, so a mask's bits must be contiguous.
  const uint64_t v = bits <= 8 ? byte >> (8 - bits) : (byte * max + 254) / 255;
  return static_cast<uint32_t>(v << std::countr_zero(mask));
}

// A packed pixel; bits no mask claims are set, since the decoder must ignore them.
uint32_t Pack(uint32_t rgb, uint8_t alpha, const Layout& l) {
  const uint32_t a = l.masks.size() > 3 ? l.masks[3] : 0;
  const uint32_t all = l.bits == 32 ? 0xFFFFFFFFu : 0xFFFFu;
  // The first three masks are read unchecked, so a layout that gets here must have them: the
  // 16-bit ones and the 32-bit ones with bit fields do.
  uint32_t v = Narrow((rgb >> 16) & 0xFF, l.masks[0]) | Narrow((rgb >> 8) & 0xFF, l.masks[1]) |
               Narrow(rgb & 0xFF, l.masks[2]) | Narrow(alpha, a);
  // For BitFields32 this sets the top byte, 0xFF000000; for 565 the masks claim all 16 bits and
  // nothing is added. Rgb555 has compression 0, so its bit 15 stays clear.
  if (l.compression == 3 && a == 0) v |= all & ~(l.masks[0] | l.masks[1] | l.masks[2]);
  return v;
}

// One row of uncompressed pixels, padded to 4 bytes.
std::vector<uint8_t> Row(const Picture& p, int32_t y, const Layout& l,
                         const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> row;
  uint32_t acc = 0, accBits = 0;
  for (int32_t x = 0; x < p.width; ++x) {
    const uint32_t c = p.At(x, y);
    switch (l.bits) {
      // Colours are held as 0xRRGGBB but stored blue first.
      case 24:
        row.push_back(c & 0xFF);
        row.push_back((c >> 8) & 0xFF);
        row.push_back((c >> 16) & 0xFF);
        break;
      case 32:
        // Without bit fields there are no masks to pack by, so alpha simply takes the top byte
        // above the colour.
        Put32(row, l.compression == 3 ? Pack(c, p.AlphaAt(x, y), l)
                                      : c | static_cast<uint32_t>(p.AlphaAt(x, y)) << 24);
        break;
      case 16:
        Put16(row, Pack(c, p.AlphaAt(x, y), l));
        break;
      default:  // 1, 4, 8 bits: indices packed from the high bits down
        acc = (acc << l.bits) | IndexOf(palette, c);
        accBits += l.bits;
        if (accBits == 8) {
          row.push_back(static_cast<uint8_t>(acc));
          acc = accBits = 0;
        }
    }
  }
  // Moves a part-filled last byte up to the high bits. At 1 bit and width 9, the first eight
  // pixels fill a byte and the ninth lands in bit 7 of the next; two zero bytes then pad the row
  // to 4.
  if (accBits > 0) row.push_back(static_cast<uint8_t>(acc << (8 - accBits)));
  while (row.size() % 4 != 0) row.push_back(0);
  return row;
}

// Encodes the rows from the bottom up as pairs of a count and a colour byte, using runs only,
// never jumps or literal pixels. The data carries its own row ends, so rows get no padding to 4
// bytes.
std::vector<uint8_t> RleRows(const Picture& p, const Layout& l,
                             const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> data;
  for (int32_t y = p.height - 1; y >= 0; --y) {
    int32_t x = 0;
    while (x < p.width) {
      const uint32_t index = IndexOf(palette, p.At(x, y));
      // A run starts at 1 because a count of 0 marks an escape code, and stops at 255 because the
      // count is one byte. A longer stretch of one colour is split into several runs.
      int32_t run = 1;
      while (x + run < p.width && run < 255 && IndexOf(palette, p.At(x + run, y)) == index) ++run;
      data.push_back(static_cast<uint8_t>(run));
      // A 4-bit run alternates between the two halves of its byte, so both hold the same index:
      // three pixels of index 2 are 03 22.
      data.push_back(static_cast<uint8_t>(l.bits == 4 ? (index << 4) | index : index));
      x += run;
    }
    // This zero opens the escape that closes the row. With endOfLineLast, the two zeros inserted
    // after it make the top row end 00 00 00 01: an end of line, then the end of the picture.
    data.push_back(0);
    if (y == 0 && l.endOfLineLast) data.insert(data.end(), {0, 0});
    data.push_back(y == 0 ? 1 : 0);  // end of line, or end of picture after the top row
  }
  return data;
}

Layout LayoutOf(BmpLayout layout) {
  const std::vector<uint32_t> m555 = {0x7C00, 0x03E0, 0x001F};
  const std::vector<uint32_t> m565 = {0xF800, 0x07E0, 0x001F};
  switch (layout) {
    case BmpLayout::Rgb24:
      return {};
    case BmpLayout::Rgb24TopDown:
      return {40, 24, 0, true, {}};
    case BmpLayout::Rgb24Core:
      return {12, 24, 0, false, {}};
    case BmpLayout::Rgb32:
      return {40, 32, 0, false, {}};
    case BmpLayout::Rgb32TopDown:
      return {40, 32, 0, true, {}};
    case BmpLayout::Rgb555:
      // These masks only guide Pack. With compression 0, FileOf does not write them, and a reader
      // has to take 5-5-5 as the format's default for 16 bits.
      return {40, 16, 0, false, m555};
    case BmpLayout::BitFields565:
      return {40, 16, 3, false, m565};
    case BmpLayout::BitFields565V2:
      return {52, 16, 3, false, m565};
    case BmpLayout::BitFields32:
      return {40, 32, 3, false, {0xFF0000, 0x00FF00, 0x0000FF}};
    case BmpLayout::BitFields32Bgr:
      return {40, 32, 3, false, {0x0000FF, 0x00FF00, 0xFF0000}};
    case BmpLayout::BitFields32Odd:
      // Red sits in bits 8 to 15, green in 24 to 31 and blue in 0 to 7, so the unclaimed byte lies
      // between two channels.
      return {40, 32, 3, false, {0x0000FF00, 0xFF000000, 0x000000FF}};
    case BmpLayout::BitFields101010:
      return {40, 32, 3, false, {0x3FF00000, 0x000FFC00, 0x000003FF}};
    case BmpLayout::BitFields4444V3:
      return {56, 16, 3, false, {0x0F00, 0x00F0, 0x000F, 0xF000}};
    case BmpLayout::BitFields1555V4:
      return {108, 16, 3, false, {0x7C00, 0x03E0, 0x001F, 0x8000}};
    case BmpLayout::BitFields32V5Alpha:
      return {124, 32, 3, false, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}};
    case BmpLayout::Palette1:
      return {40, 1, 0, false, {}};
    case BmpLayout::Palette4:
      return {40, 4, 0, false, {}};
    case BmpLayout::Palette8:
      return {40, 8, 0, false, {}};
    case BmpLayout::Palette8Core:
      return {12, 8, 0, false, {}};
    case BmpLayout::Rle4:
      return {40, 4, 2, false, {}};
    case BmpLayout::Rle8:
      return {40, 8, 1, false, {}};
    case BmpLayout::Rgb24V5:
      return {124, 24, 0, false, {}};
    case BmpLayout::Rle4EndOfLineLast:
      return {40, 4, 2, false, {}, true};
    case BmpLayout::Rle8EndOfLineLast:
      return {40, 8, 1, false, {}, true};
  }
  throw std::invalid_argument("unknown layout");
}

// Joins file header, info header, masks, palette and pixel data. `pixels` must already be encoded
// for the layout and is copied unchanged; `palette` is taken by value because the 12-byte header's
// branch may enlarge it.
std::vector<uint8_t> FileOf(const Layout& l, int32_t width, int32_t height,
                            std::vector<uint32_t> palette, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> info;
  Put32(info, l.infoSize);
  const uint32_t colorsUsed = static_cast<uint32_t>(palette.size());
  if (l.infoSize == 12) {
    Put16(info, width);
    Put16(info, height);
    Put16(info, 1);
    Put16(info, l.bits);
    // This header cannot say how many colours are used: its palette is always full.
    if (l.bits <= 8) palette.resize(size_t{1} << l.bits, 0);
  } else {
    Put32(info, width);
    // A negative height tells the reader that the first stored row is the top one; WriteBmp must
    // emit the rows in that order.
    Put32(info, l.topDown ? -height : height);
    Put16(info, 1);
    Put16(info, l.bits);
    Put32(info, l.compression);
    Put32(info, static_cast<uint32_t>(pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, colorsUsed);
    Put32(info, 0);
    // With a 40-byte header the masks follow it, taking `info` to 52 bytes. In the longer headers
    // the same position lies inside the header, so they count towards infoSize and zeros fill the
    // rest: BitFields1555V4 reaches 56 with its four masks and is padded to 108.
    const size_t masks = l.compression == 3 ? l.masks.size() : 0;
    for (size_t i = 0; i < masks; ++i) Put32(info, l.masks[i]);  // after a 40-byte header
    while (info.size() < l.infoSize + (l.infoSize == 40 ? masks * 4 : 0)) info.push_back(0);
  }
  // Palette entries are blue, green, red, with a fourth zero byte except after the 12-byte header,
  // whose entries are 3 bytes.
  for (uint32_t c : palette) {
    info.push_back(c & 0xFF);
    info.push_back((c >> 8) & 0xFF);
    info.push_back((c >> 16) & 0xFF);
    if (l.infoSize != 12) info.push_back(0);
  }
  std::vector<uint8_t> file{'B', 'M'};
  // The pixels start after the 14-byte file header and everything in `info`, palette included:
  // Palette4 with four colours gives 14 + 40 + 16 = 70.
  const uint32_t offset = 14 + static_cast<uint32_t>(info.size());
  Put32(file, offset + static_cast<uint32_t>(pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

}  // namespace

const std::vector<BmpLayout>& AllLayouts() {
  static const std::vector<BmpLayout> all = {BmpLayout::Rgb24,
                                             BmpLayout::Rgb24TopDown,
                                             BmpLayout::Rgb24Core,
                                             BmpLayout::Rgb32,
                                             BmpLayout::Rgb32TopDown,
                                             BmpLayout::Rgb555,
                                             BmpLayout::BitFields565,
                                             BmpLayout::BitFields565V2,
                                             BmpLayout::BitFields32,
                                             BmpLayout::BitFields32Bgr,
                                             BmpLayout::BitFields32Odd,
                                             BmpLayout::BitFields101010,
                                             BmpLayout::BitFields4444V3,
                                             BmpLayout::BitFields1555V4,
                                             BmpLayout::BitFields32V5Alpha,
                                             BmpLayout::Palette1,
                                             BmpLayout::Palette4,
                                             BmpLayout::Palette8,
                                             BmpLayout::Palette8Core,
                                             BmpLayout::Rle4,
                                             BmpLayout::Rle8,
                                             BmpLayout::Rgb24V5,
                                             BmpLayout::Rle4EndOfLineLast,
                                             BmpLayout::Rle8EndOfLineLast};
  return all;
}

std::string LayoutName(BmpLayout layout) {
  // Indexed by the enumerator's value without a check, so the names must keep the enumerators'
  // order, one for each.
  static const char* const kNames[] = {"Rgb24",
                                       "Rgb24TopDown",
                                       "Rgb24Core",
                                       "Rgb32",
                                       "Rgb32TopDown",
                                       "Rgb555",
                                       "BitFields565",
                                       "BitFields565V2",
                                       "BitFields32",
                                       "BitFields32Bgr",
                                       "BitFields32Odd",
                                       "BitFields101010",
                                       "BitFields4444V3",
                                       "BitFields1555V4",
                                       "BitFields32V5Alpha",
                                       "Palette1",
                                       "Palette4",
                                       "Palette8",
                                       "Palette8Core",
                                       "Rle4",
                                       "Rle8",
                                       "Rgb24V5",
                                       "Rle4EndOfLineLast",
                                       "Rle8EndOfLineLast"};
  return kNames[static_cast<size_t>(layout)];
}

// Tells SeedFiles which layouts get a picture with varied alpha. The two Rgb32 layouts count
// because Row stores alpha in their top byte, though no mask names it.
bool CarriesAlpha(BmpLayout layout) {
  return layout == BmpLayout::Rgb32 || layout == BmpLayout::Rgb32TopDown ||
         layout == BmpLayout::BitFields4444V3 || layout == BmpLayout::BitFields1555V4 ||
         layout == BmpLayout::BitFields32V5Alpha;
}

std::vector<uint8_t> WriteBmp(const Picture& p, BmpLayout which) {
  const Layout l = LayoutOf(which);
  const std::vector<uint32_t> palette =
      l.bits <= 8 ? PaletteOf(p, l.bits) : std::vector<uint32_t>{};
  std::vector<uint8_t> pixels;
  if (l.compression == 1 || l.compression == 2) {
    pixels = RleRows(p, l, palette);
  } else {
    // Rows are stored bottom first unless the layout is top-down: at height 5 the order of `y` is
    // 4, 3, 2, 1, 0.
    for (int32_t i = 0; i < p.height; ++i) {
      const int32_t y = l.topDown ? i : p.height - 1 - i;
      const auto row = Row(p, y, l, palette);
      pixels.insert(pixels.end(), row.begin(), row.end());
    }
  }
  return FileOf(l, p.width, p.height, palette, pixels);
}

// Wraps run-length data made by hand in valid headers. The data is not checked against the size or
// the palette, so a caller can store sequences RleRows never produces.
std::vector<uint8_t> WriteRunLengths(int32_t width, int32_t height, bool fourBits,
                                     const std::vector<uint32_t>& palette,
                                     const std::vector<uint8_t>& data) {
  return FileOf(LayoutOf(fourBits ? BmpLayout::Rle4 : BmpLayout::Rle8), width, height, palette,
                data);
}

void SaveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed as well, so this one test covers both opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Colours come in pairs along a row, and each row starts three colours further on. With four
// colours, row 0 runs 0 0 1 1 2 2 3 3 and row 1 runs 3 3 0 0 1 1 2 2. `colours` must not be empty,
// as its size is the divisor.
Picture PatternPicture(int32_t width, int32_t height, const std::vector<uint32_t>& colours) {
  Picture p{width, height, {}, {}};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) p.rgb.push_back(colours[(x / 2 + y * 3) % colours.size()]);
  return p;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedFiles() {
  const std::vector<uint32_t> colours = {0x000000, 0xFFFFFF, 0xFF0000, 0x0084FF};
  // Width 9 leaves a part-filled byte at 1 and 4 bits, and makes 24-bit rows need padding, from 27
  // bytes to 28.
  const Picture two = PatternPicture(9, 5, {0x21FF84, 0x000000});
  Picture four = PatternPicture(9, 5, colours);
  Picture translucent = four;
  // Each third pixel is opaque and the rest vary, wrapping at 256: pixel 1 gets 37, pixel 2 gets
  // 74, and pixel 7 gets 259 - 256 = 3.
  for (int32_t i = 0; i < 9 * 5; ++i)
    translucent.alpha.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0xFF : i * 37));
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (BmpLayout layout : AllLayouts()) {
    const Picture& picture = layout == BmpLayout::Palette1 ? two
                             : CarriesAlpha(layout)        ? translucent
                                                           : four;
    files.emplace_back(LayoutName(layout), WriteBmp(picture, layout));
  }
  // Run-length data with what a plain writer never makes: jumps, literal runs with their pad
  // byte, and an early end that leaves pixels unwritten.
  const std::vector<uint32_t> palette = {0x102030, 0x405060, 0x708090};
  // Two pixels of index 1, a jump one to the right, three literal pixels with a pad byte, and an
  // end of line. The next jump goes three right and one up, skipping the middle row, and two
  // pixels of index 2 precede the end.
  files.emplace_back("Rle8Jumps",
                     WriteRunLengths(8, 3, false, palette, {2, 1, 0, 2, 1, 0, 0, 3, 2, 1, 2,
                                                            0, 0, 0, 0, 2, 3, 1, 2, 2, 0, 1}));
  // The run 3, 0x12 gives indices 1, 2, 1. Three literal pixels fill two bytes and need no pad,
  // while the five in the next row take three bytes and one pad byte. The picture ends there, with
  // the top row unwritten.
  files.emplace_back("Rle4Jumps", WriteRunLengths(8, 3, true, palette,
                                                  {3, 0x12, 0, 2, 1,    0,    0,    3, 0x21, 0x20,
                                                   0, 0,    0, 5, 0x01, 0x20, 0x10, 0, 0,    1}));
  return files;
}

Picture ReadBmp24(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  auto fail = [&](const std::string& why) { return std::runtime_error(path + ": " + why); };
  // A file that did not open leaves the stream failed, and is reported here rather than as
  // something that is not a bitmap.
  if (!in.eof() && !in) throw fail("cannot read");
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(f[at] | f[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The size test must come first: u16 and u32 do not check bounds, and the fields read below lie
  // within the first 54 bytes.
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') throw fail("not a bitmap file");
  const uint32_t offset = u32(10);
  const int32_t width = static_cast<int32_t>(u32(18)), height = static_cast<int32_t>(u32(22));
  if (u32(14) != 40 || u16(26) != 1 || u16(28) != 24 || u32(30) != 0 || width <= 0 || height <= 0 ||
      width > 65536 || height > 65536)
    throw fail("not an uncompressed 24-bit bottom-up bitmap with a 40-byte header");
  // Rounds up to a multiple of 4, as Row pads: width 9 gives (27 + 3) / 4 x 4 = 28. Bytes after
  // the last row are accepted.
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  if (offset < 54 || offset + rowBytes * height > f.size()) throw fail("truncated");
  Picture p{width, height, {}, {}};
  for (int32_t y = 0; y < height; ++y) {
    // The file's last row is the picture's top one: at height 5 with 28-byte rows, y = 0 is read
    // 112 bytes past `offset`.
    const uint8_t* row = f.data() + offset + (height - 1 - y) * rowBytes;
    for (int32_t x = 0; x < width; ++x)
      p.rgb.push_back(row[3 * x] | row[3 * x + 1] << 8 |
                      static_cast<uint32_t>(row[3 * x + 2]) << 16);
  }
  return p;
}
