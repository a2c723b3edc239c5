// A deliberately plain bitmap writer: each layout spelled out field by field.
#include "tests/bmp_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct Layout {
  uint32_t infoSize = 40;
  uint32_t bits = 24;
  uint32_t compression = 0;
  bool topDown = false;
  std::vector<uint32_t> masks;  // red, green, blue, for bit fields
};

std::vector<uint32_t> PaletteOf(const Picture& p, uint32_t bits) {
  std::vector<uint32_t> palette;
  for (uint32_t c : p.rgb)
    if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
  if (palette.size() > (1u << bits)) throw std::invalid_argument("too many colours for palette");
  return palette;
}

uint32_t IndexOf(const std::vector<uint32_t>& palette, uint32_t c) {
  return static_cast<uint32_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
}

uint32_t Pack(uint32_t rgb, uint32_t rBits, uint32_t gBits, uint32_t bBits) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return ((r >> (8 - rBits)) << (gBits + bBits)) | ((g >> (8 - gBits)) << bBits) |
         (b >> (8 - bBits));
}

// One row of uncompressed pixels, padded to 4 bytes.
std::vector<uint8_t> Row(const Picture& p, int32_t y, const Layout& l,
                         const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> row;
  uint32_t acc = 0, accBits = 0;
  for (int32_t x = 0; x < p.width; ++x) {
    const uint32_t c = p.At(x, y);
    switch (l.bits) {
      case 24:
        row.push_back(c & 0xFF);
        row.push_back((c >> 8) & 0xFF);
        row.push_back((c >> 16) & 0xFF);
        break;
      case 32:
        Put32(row, c | 0xFF000000u);
        break;
      case 16:
        Put16(row, l.compression == 3 ? Pack(c, 5, 6, 5) : Pack(c, 5, 5, 5));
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
  if (accBits > 0) row.push_back(static_cast<uint8_t>(acc << (8 - accBits)));
  while (row.size() % 4 != 0) row.push_back(0);
  return row;
}

std::vector<uint8_t> RleRows(const Picture& p, const Layout& l,
                             const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> data;
  for (int32_t y = p.height - 1; y >= 0; --y) {
    int32_t x = 0;
    while (x < p.width) {
      const uint32_t index = IndexOf(palette, p.At(x, y));
      int32_t run = 1;
      while (x + run < p.width && run < 255 && IndexOf(palette, p.At(x + run, y)) == index) ++run;
      data.push_back(static_cast<uint8_t>(run));
      data.push_back(static_cast<uint8_t>(l.bits == 4 ? (index << 4) | index : index));
      x += run;
    }
    data.push_back(0);
    data.push_back(y == 0 ? 1 : 0);  // end of line, or end of picture after the top row
  }
  return data;
}

Layout LayoutOf(BmpLayout layout) {
  switch (layout) {
    case BmpLayout::Rgb24:
      return {};
    case BmpLayout::Rgb24TopDown:
      return {40, 24, 0, true, {}};
    case BmpLayout::Rgb24Core:
      return {12, 24, 0, false, {}};
    case BmpLayout::Rgb32:
      return {40, 32, 0, false, {}};
    case BmpLayout::Rgb555:
      return {40, 16, 0, false, {}};
    case BmpLayout::BitFields565:
      return {40, 16, 3, false, {0xF800, 0x07E0, 0x001F}};
    case BmpLayout::BitFields32:
      return {40, 32, 3, false, {0xFF0000, 0x00FF00, 0x0000FF}};
    case BmpLayout::Palette1:
      return {40, 1, 0, false, {}};
    case BmpLayout::Palette4:
      return {40, 4, 0, false, {}};
    case BmpLayout::Palette8:
      return {40, 8, 0, false, {}};
    case BmpLayout::Rle4:
      return {40, 4, 2, false, {}};
    case BmpLayout::Rle8:
      return {40, 8, 1, false, {}};
    case BmpLayout::Rgb24V5:
      return {124, 24, 0, false, {}};
  }
  throw std::invalid_argument("unknown layout");
}

}  // namespace

std::vector<uint8_t> WriteBmp(const Picture& p, BmpLayout which) {
  const Layout l = LayoutOf(which);
  const std::vector<uint32_t> palette =
      l.bits <= 8 ? PaletteOf(p, l.bits) : std::vector<uint32_t>{};
  std::vector<uint8_t> pixels;
  if (l.compression == 1 || l.compression == 2) {
    pixels = RleRows(p, l, palette);
  } else {
    for (int32_t i = 0; i < p.height; ++i) {
      const int32_t y = l.topDown ? i : p.height - 1 - i;
      const auto row = Row(p, y, l, palette);
      pixels.insert(pixels.end(), row.begin(), row.end());
    }
  }
  std::vector<uint8_t> info;
  Put32(info, l.infoSize);
  if (l.infoSize == 12) {
    Put16(info, p.width);
    Put16(info, p.height);
    Put16(info, 1);
    Put16(info, l.bits);
  } else {
    Put32(info, p.width);
    Put32(info, l.topDown ? -p.height : p.height);
    Put16(info, 1);
    Put16(info, l.bits);
    Put32(info, l.compression);
    Put32(info, static_cast<uint32_t>(pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, static_cast<uint32_t>(palette.size()));
    Put32(info, 0);
    for (uint32_t m : l.masks) Put32(info, m);  // after a 40-byte header
    while (info.size() < l.infoSize + (l.infoSize == 40 ? l.masks.size() * 4 : 0))
      info.push_back(0);
  }
  for (uint32_t c : palette) {
    info.push_back(c & 0xFF);
    info.push_back((c >> 8) & 0xFF);
    info.push_back((c >> 16) & 0xFF);
    if (l.infoSize != 12) info.push_back(0);
  }
  std::vector<uint8_t> file{'B', 'M'};
  const uint32_t offset = 14 + static_cast<uint32_t>(info.size());
  Put32(file, offset + static_cast<uint32_t>(pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

void SaveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Picture PatternPicture(int32_t width, int32_t height, const std::vector<uint32_t>& colours) {
  Picture p{width, height, {}};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) p.rgb.push_back(colours[(x / 2 + y * 3) % colours.size()]);
  return p;
}
