// The only code that reads bitmap files: headers checked against the bytes present, then each
// layout decoded here with the standard library alone, each file read as every input is.
#include "platform/bitmap_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/input_file.h"

namespace {

constexpr int64_t kMaxPixels = int64_t{1} << 25;  // 32 Mi pixels, 128 MiB once converted
constexpr int32_t kMaxSide = 32768;
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 29;
constexpr size_t kFileHeaderBytes = 14;
// The most of a file any header reads before its palette: the file header and the 124-byte one
// (a 40-byte header with its three masks after it is shorter).
constexpr size_t kLongestHeader = kFileHeaderBytes + 124;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

uint32_t U16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool Refuse(BitmapError& error, HRESULT status, std::string reason) {
  error.status = status;
  error.reason = std::move(reason);
  return false;
}

std::string Hex(uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) s += kDigits[(v >> shift) & 0xF];
  return s;
}

// One colour channel of a packed pixel. Its value widens to a byte as v * 255 / max rounded
// down, as the SDL decoder this replaced did for 1- to 6-bit channels, so old art looks the same.
struct Channel {
  uint32_t mask = 0;
  uint32_t shift = 0;
  uint64_t max = 0;  // the channel's largest value; 0 when the file has no such channel
  uint8_t Widen(uint32_t pixel, uint8_t absent) const {
    if (max == 0) return absent;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>(max == 255 ? v : v * 255 / max);
  }
};

Channel ChannelOf(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = static_cast<uint32_t>(std::countr_zero(mask));
  c.max = (uint64_t{1} << std::popcount(mask)) - 1;
  return c;
}

struct Header {
  int64_t width = 0, height = 0;
  bool topDown = false;
  uint32_t bits = 0, compression = kRgb;
  size_t paletteAt = 0, paletteEntry = 4;
  uint64_t colors = 0;  // entries in the palette, for 8 bits a pixel and fewer
  uint64_t pixelOffset = 0, rowBytes = 0;
  Channel red, green, blue, alpha;
  // 32-bit files without masks may or may not carry alpha in byte 3: all zero means none.
  bool alphaIfAnyByte3 = false;
  uint64_t paletteEnd = 0;  // the headers and the palette: the first bytes of the file
  uint64_t pixelBytes = 0;  // the bytes from pixelOffset on that decoding reads
  bool runsCut = false;     // the file holds more run-length data than the picture can need
  bool RunLengths() const { return compression == kRle8 || compression == kRle4; }
};

// Bit-field masks must each be one run of bits inside the pixel and must not share bits.
bool CheckMasks(const uint32_t (&masks)[4], uint32_t bits, std::string& why) {
  static const char* const kNames[] = {"red", "green", "blue", "alpha"};
  for (int i = 0; i < 4; ++i) {
    const uint32_t m = masks[i];
    const std::string name = std::string(kNames[i]) + " bit-field mask";
    if (m == 0) {
      if (i == 3) continue;  // no alpha channel
      why = name + " is zero";
      return false;
    }
    if (bits < 32 && (m >> bits) != 0) {
      why = name + " " + Hex(m) + " does not fit in " + std::to_string(bits) + " bits";
      return false;
    }
    const uint32_t run = m >> std::countr_zero(m);
    if ((run & (run + 1)) != 0) {
      why = name + " " + Hex(m) + " is not one run of bits";
      return false;
    }
    for (int j = 0; j < i; ++j)
      if ((masks[j] & m) != 0) {
        why = std::string(kNames[j]) + " and " + kNames[i] + " bit-field masks overlap";
        return false;
      }
  }
  return true;
}

// Everything decoding relies on, checked against a file of `size` bytes of which `data` holds
// at least the first min(size, kLongestHeader); nothing past those is read here.
// The file's and the info header's fields: the picture's size, depth and compression, each
// checked against what the loader reads.
bool ParseInfo(const uint8_t* data, uint64_t size, Header& h, uint32_t& infoSize,
               uint32_t& colorsUsed, BitmapError& error) {
  auto bad = [&](std::string why) { return Refuse(error, DDERR_BADFILE, std::move(why)); };
  if (size < kFileHeaderBytes + 4) return bad("file is too short to be a bitmap");
  if (data[0] != 'B' || data[1] != 'M') return bad("not a Windows bitmap (no BM signature)");
  h.pixelOffset = U32(data + 10);
  infoSize = U32(data + 14);
  if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
      infoSize != 124)
    return bad("unknown bitmap header size " + std::to_string(infoSize));
  const size_t infoEnd = kFileHeaderBytes + infoSize;
  if (size < infoEnd) return bad("file is truncated inside its header");
  const uint8_t* info = data + kFileHeaderBytes;

  uint32_t planes;
  if (infoSize == 12) {
    // The oldest header's sizes are unsigned; it has no top-down form.
    h.width = U16(info + 4);
    h.height = U16(info + 6);
    planes = U16(info + 8);
    h.bits = U16(info + 10);
    h.paletteEntry = 3;
  } else {
    h.width = static_cast<int32_t>(U32(info + 4));
    h.height = static_cast<int32_t>(U32(info + 8));
    planes = U16(info + 12);
    h.bits = U16(info + 14);
    h.compression = U32(info + 16);
    colorsUsed = U32(info + 32);
  }
  h.topDown = h.height < 0;
  if (h.topDown) h.height = -h.height;
  const std::string dims = std::to_string(h.width) + "x" + std::to_string(h.height);
  if (h.width <= 0 || h.height <= 0) return bad("picture size " + dims + " is empty or negative");
  if (h.width > kMaxSide || h.height > kMaxSide || h.width * h.height > kMaxPixels)
    return bad("picture size " + dims + " is too large");
  if (planes != 1) return bad("plane count " + std::to_string(planes) + " is not 1");
  const uint32_t bits = h.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return bad("unsupported bit depth " + std::to_string(bits));

  const uint32_t compression = h.compression;
  if (compression == kRle8 && bits != 8) return bad("run-length 8 data needs 8 bits a pixel");
  if (compression == kRle4 && bits != 4) return bad("run-length 4 data needs 4 bits a pixel");
  if (compression == kBitFields && bits != 16 && bits != 32)
    return bad("bit fields need 16 or 32 bits a pixel");
  if (compression > kBitFields)
    return bad("compression " + std::to_string(compression) + " is not supported");
  if (h.RunLengths() && h.topDown) return bad("run-length data cannot be stored top-down");
  return true;
}

// The channels' masks, stated (bit fields) or the depth's own; `tablesEnd` moves past masks
// kept after a 40-byte header.
bool ParseMasks(const uint8_t* data, uint64_t size, uint32_t infoSize, size_t& tablesEnd, Header& h,
                BitmapError& error) {
  auto bad = [&](std::string why) { return Refuse(error, DDERR_BADFILE, std::move(why)); };
  const uint8_t* info = data + kFileHeaderBytes;
  const uint32_t bits = h.bits, compression = h.compression;
  uint32_t masks[4] = {};
  if (compression == kBitFields) {
    // A 40-byte header keeps its three masks after it; larger headers hold them inside, and
    // from 56 bytes on an alpha mask with them.
    const uint8_t* at = info + 40;
    if (infoSize == 40) {
      tablesEnd += 12;
      if (size < tablesEnd) return bad("file is truncated inside its bit-field masks");
    }
    for (int i = 0; i < (infoSize >= 56 ? 4 : 3); ++i) masks[i] = U32(at + 4 * i);
    std::string why;
    if (!CheckMasks(masks, bits, why)) return bad(why);
  } else if (bits == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000;
    h.alphaIfAnyByte3 = true;
  }
  h.red = ChannelOf(masks[0]);
  h.green = ChannelOf(masks[1]);
  h.blue = ChannelOf(masks[2]);
  h.alpha = ChannelOf(masks[3]);
  return true;
}

// The palette and the pixels' place and extent, each inside the file and apart from the rest.
bool PlacePixels(uint64_t size, uint32_t colorsUsed, size_t tablesEnd, Header& h,
                 BitmapError& error) {
  auto bad = [&](std::string why) { return Refuse(error, DDERR_BADFILE, std::move(why)); };
  const uint32_t bits = h.bits;
  uint64_t paletteEnd = tablesEnd;
  if (bits <= 8) {
    const uint64_t maxColors = uint64_t{1} << bits;
    if (colorsUsed > maxColors)
      return bad("palette of " + std::to_string(colorsUsed) + " colours is too large for " +
                 std::to_string(bits) + " bits a pixel");
    h.colors = colorsUsed != 0 ? colorsUsed : maxColors;
    h.paletteAt = tablesEnd;
    paletteEnd = tablesEnd + h.colors * h.paletteEntry;
    if (paletteEnd > size) return bad("file is truncated in its palette");
  }
  h.paletteEnd = paletteEnd;
  // Pixels that shared bytes with the headers or the palette would be read as both.
  const std::string offset = "pixel data offset " + std::to_string(h.pixelOffset);
  if (h.pixelOffset < tablesEnd) return bad(offset + " lies inside the headers");
  if (h.pixelOffset < paletteEnd) return bad(offset + " lies inside the palette");
  if (h.pixelOffset >= size) return bad(offset + " lies outside the file");
  if (h.RunLengths()) {
    // Run-length data states no end but its end mark. Data that stays inside the picture
    // spends at most 2 bytes a pixel (runs of one), 2 a row (its end of line) and 2 on the end
    // mark; whatever the file holds past that is never read, so a file cannot make the loader
    // hold more than its picture's worth.
    const uint64_t most =
        2 * static_cast<uint64_t>(h.width * h.height) + 2 * static_cast<uint64_t>(h.height) + 2;
    const uint64_t present = size - h.pixelOffset;
    h.pixelBytes = std::min(present, most);
    h.runsCut = present > most;
    return true;
  }
  h.rowBytes = ((static_cast<uint64_t>(h.width) * bits + 31) / 32) * 4;
  h.pixelBytes = h.rowBytes * static_cast<uint64_t>(h.height);
  if (h.pixelOffset + h.pixelBytes > size) return bad("file is truncated in its pixel data");
  return true;
}

bool ParseHeader(const uint8_t* data, uint64_t size, Header& h, BitmapError& error) {
  uint32_t infoSize = 0, colorsUsed = 0;
  if (!ParseInfo(data, size, h, infoSize, colorsUsed, error)) return false;
  size_t tablesEnd = kFileHeaderBytes + infoSize;
  return ParseMasks(data, size, infoSize, tablesEnd, h, error) &&
         PlacePixels(size, colorsUsed, tablesEnd, h, error);
}

// Palette indices, row 0 at the top, from run-length data. The walk refuses any run or jump
// that leaves the picture, so every write lands inside it; pixels never written keep index 0.
bool DecodeRunLengths(const uint8_t* p, size_t size, const Header& h, std::vector<uint8_t>& out,
                      BitmapError& error) {
  auto bad = [&](std::string why) { return Refuse(error, DDERR_BADFILE, std::move(why)); };
  constexpr uint8_t kEscape = 0, kEndOfLine = 0, kEndOfPicture = 1, kDelta = 2;
  const bool fourBits = h.compression == kRle4;
  const int64_t width = h.width, height = h.height;
  out.assign(static_cast<size_t>(width * height), 0);
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint32_t index) {
    if (index >= h.colors)
      return bad("palette index " + std::to_string(index) + " is beyond the palette of " +
                 std::to_string(h.colors) + " colours");
    out[static_cast<size_t>((height - 1 - y) * width + x++)] = static_cast<uint8_t>(index);
    return true;
  };
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t count = p[at], value = p[at + 1];
    at += 2;
    if (count != kEscape) {
      if (y >= height || x + count > width) return bad("run-length data runs past the picture");
      // A four-bit run alternates the two indices its byte holds, high one first.
      for (int i = 0; i < count; ++i)
        if (!put(fourBits ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value)) return false;
      continue;
    }
    if (value == kEndOfLine) {
      x = 0;
      if (++y > height) return bad("run-length data runs past the picture");
    } else if (value == kEndOfPicture) {
      return true;
    } else if (value == kDelta) {
      if (at + 2 > size) break;
      x += p[at];
      y += p[at + 1];
      at += 2;
      if (x > width || y > height) return bad("run-length data jumps past the picture");
    } else {  // a literal run of `value` pixels, padded to an even number of bytes
      const size_t bytes = fourBits ? (value + 1u) / 2 : value;
      if (y >= height || x + value > width) return bad("run-length data runs past the picture");
      if (at + bytes > size) break;
      for (int i = 0; i < value; ++i) {
        const uint8_t b = p[at + (fourBits ? i / 2 : i)];
        if (!put(fourBits ? (i % 2 == 0 ? b >> 4 : b & 0xF) : b)) return false;
      }
      at += bytes + (bytes & 1);
    }
  }
  if (h.runsCut)
    return bad("run-length data goes on past the " + std::to_string(size) + " bytes a " +
               std::to_string(width) + "x" + std::to_string(height) + " picture can need");
  return bad("run-length data ends without its end mark");
}

// The palette index of pixel `x` in a row of 1, 4 or 8 bits a pixel, packed from the high bits.
uint32_t IndexAt(const uint8_t* row, int64_t x, uint32_t bits) {
  const uint64_t bit = static_cast<uint64_t>(x) * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// A palette that does not cover every index in use is a broken file, wherever the pixel is.
bool CheckIndices(const uint8_t* pixels, const Header& h, BitmapError& error) {
  if (h.colors >= (uint64_t{1} << h.bits)) return true;
  for (int64_t y = 0; y < h.height; ++y) {
    const uint8_t* row = pixels + y * h.rowBytes;
    for (int64_t x = 0; x < h.width; ++x) {
      const uint32_t index = IndexAt(row, x, h.bits);
      if (index >= h.colors)
        return Refuse(error, DDERR_BADFILE,
                      "palette index " + std::to_string(index) + " is beyond the palette of " +
                          std::to_string(h.colors) + " colours");
    }
  }
  return true;
}

bool AnyByte3(const uint8_t* pixels, const Header& h) {
  for (int64_t y = 0; y < h.height; ++y) {
    const uint8_t* row = pixels + y * h.rowBytes;
    for (int64_t x = 0; x < h.width; ++x)
      if (row[4 * x + 3] != 0) return true;
  }
  return false;
}

}  // namespace

std::string NativePath(const std::string& path) {
#ifdef _WIN32
  return path;  // the show's own separator is the system's
#else
  // The show writes one separator, between its directory and the file's name; a backslash
  // anywhere before it belongs to a name of this system, where it is an ordinary character.
  std::string native = path;
  if (const size_t last = native.rfind('\\'); last != std::string::npos) native[last] = '/';
  return native;
#endif
}

bool BitmapSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height,
                BitmapError& error) {
  Header h;
  if (!ParseHeader(data, size, h, error)) return false;
  width = static_cast<int32_t>(h.width);  // within kMaxSide
  height = static_cast<int32_t>(h.height);
  return true;
}

namespace {

// Decodes a picture whose header has been checked, from the file's first h.paletteEnd bytes
// (`head`) and the h.pixelBytes from its pixel offset on (`source`).
bool DecodeParsed(const uint8_t* head, const uint8_t* source, const Header& h, int32_t width,
                  int32_t height, uint8_t* pixels, int32_t stride, BitmapError& error) {
  std::vector<uint8_t> indices;  // run-length pictures, expanded to one byte a pixel
  if (h.RunLengths()) {
    if (!DecodeRunLengths(source, h.pixelBytes, h, indices, error)) return false;
  } else if (h.bits <= 8 && !CheckIndices(source, h, error)) {
    return false;
  }
  Channel alpha = h.alpha;
  if (h.alphaIfAnyByte3 && !AnyByte3(source, h)) alpha = Channel{};
  const uint8_t* palette = head + h.paletteAt;

  if (width <= 0 || height <= 0) return true;  // nothing to fill, though the file was checked
  // The nearest source pixel fills a surface of another size.
  std::vector<int64_t> columns(static_cast<size_t>(width));
  for (int32_t x = 0; x < width; ++x) columns[x] = int64_t{x} * h.width / width;
  for (int32_t y = 0; y < height; ++y) {
    const int64_t sy = int64_t{y} * h.height / height;  // from the top
    const int64_t fileRow = h.topDown ? sy : h.height - 1 - sy;
    const uint8_t* row = source + fileRow * h.rowBytes;
    uint8_t* out = pixels + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      const int64_t sx = columns[x];
      if (h.bits <= 8) {
        const uint32_t index =
            h.RunLengths() ? indices[sy * h.width + sx] : IndexAt(row, sx, h.bits);
        const uint8_t* entry = palette + index * h.paletteEntry;
        // The fourth byte of a palette entry is reserved, not alpha.
        out[0] = entry[0], out[1] = entry[1], out[2] = entry[2], out[3] = 0xFF;
      } else if (h.bits == 24) {
        const uint8_t* p = row + 3 * sx;
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 0xFF;
      } else {
        const uint32_t v = h.bits == 16 ? U16(row + 2 * sx) : U32(row + 4 * sx);
        out[0] = h.blue.Widen(v, 0);
        out[1] = h.green.Widen(v, 0);
        out[2] = h.red.Widen(v, 0);
        out[3] = alpha.Widen(v, 0xFF);
      }
    }
  }
  return true;
}

}  // namespace

bool DecodeBitmap(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* pixels,
                  int32_t stride, BitmapError& error) {
  Header h;
  if (!ParseHeader(data, size, h, error)) return false;
  return DecodeParsed(data, data + h.pixelOffset, h, width, height, pixels, stride, error);
}

namespace {

// A file's headers and palette (`head`, its first h.paletteEnd bytes) and the pixel data its
// header says decoding reads (`source`), each read from its own offset, whatever the file's size
// and wherever its pixels lie.
struct ReadBitmap {
  Header header;
  std::vector<uint8_t> head, source;
};

bool Read(InputFile& file, bool pixels, ReadBitmap& read, BitmapError& error) {
  const uint64_t size = file.size();
  if (size > kMaxFileBytes) return Refuse(error, DDERR_BADFILE, "file is too large");
  std::string reason;
  auto cannotRead = [&] { return Refuse(error, DDERR_BADFILE, reason); };
  if (!file.ReadAt(0, kLongestHeader, read.head, reason)) return cannotRead();
  Header& header = read.header;
  // A file that shrank since its size was taken is refused as a short one would be.
  if (!ParseHeader(read.head.data(), read.head.size() < kLongestHeader ? read.head.size() : size,
                   header, error))
    return false;
  if (!pixels) return true;
  if (!file.ReadAt(0, std::max<uint64_t>(kLongestHeader, header.paletteEnd), read.head, reason))
    return cannotRead();
  if (read.head.size() < header.paletteEnd)
    return Refuse(error, DDERR_BADFILE, "file is truncated in its palette");
  if (!file.ReadAt(header.pixelOffset, header.pixelBytes, read.source, reason)) return cannotRead();
  if (read.source.size() < header.pixelBytes) {
    if (!header.RunLengths())
      return Refuse(error, DDERR_BADFILE, "file is truncated in its pixel data");
    header.pixelBytes = read.source.size();
    header.runsCut = false;
  }
  return true;
}

std::unique_ptr<InputFile> OpenBitmap(const std::string& path, BitmapError& error) {
  std::string reason;
  int code = 0;
  auto file = InputFile::Open(path, reason, &code);
  if (file == nullptr) Refuse(error, code == ENOENT ? DDERR_FILENOTFOUND : DDERR_BADFILE, reason);
  return file;
}

}  // namespace

bool LoadBitmapFile(const std::string& path, int32_t width, int32_t height, uint8_t* pixels,
                    int32_t stride, BitmapError& error) {
  const auto file = OpenBitmap(path, error);
  ReadBitmap read;
  return file != nullptr && Read(*file, true, read, error) &&
         DecodeParsed(read.head.data(), read.source.data(), read.header, width, height, pixels,
                      stride, error);
}

bool LoadBitmapFile(InputFile& file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                    BitmapError& error) {
  ReadBitmap read;
  if (!Read(file, true, read, error)) return false;
  width = static_cast<int32_t>(read.header.width);  // within kMaxSide
  height = static_cast<int32_t>(read.header.height);
  pixels.assign(size_t(width) * size_t(height) * 4, 0);
  return DecodeParsed(read.head.data(), read.source.data(), read.header, width, height,
                      pixels.data(), width * 4, error);
}

bool LoadBitmapFile(const std::string& path, std::vector<uint8_t>& pixels, int32_t& width,
                    int32_t& height, BitmapError& error) {
  const auto file = OpenBitmap(path, error);
  return file != nullptr && LoadBitmapFile(*file, pixels, width, height, error);
}

bool BitmapFileSize(const std::string& path, int32_t& width, int32_t& height, BitmapError& error) {
  const auto file = OpenBitmap(path, error);
  ReadBitmap read;
  if (file == nullptr || !Read(*file, false, read, error)) return false;
  width = static_cast<int32_t>(read.header.width);
  height = static_cast<int32_t>(read.header.height);
  return true;
}

uint32_t BitmapRowBytes(int32_t width, uint16_t bits) {
  return (static_cast<uint32_t>(width) * bits / 8 + 3) & ~3u;
}

std::vector<uint8_t> BitmapHeaders(int32_t width, int32_t height, uint16_t bits, uint32_t mark) {
  constexpr uint32_t kHeadersBytes = kFileHeaderBytes + 40;
  const uint32_t pixelBytes = BitmapRowBytes(width, bits) * static_cast<uint32_t>(height);
  std::vector<uint8_t> file{'B', 'M'};
  file.reserve(kHeadersBytes + pixelBytes);
  auto put16 = [&](uint32_t v) {
    file.push_back(v & 0xFF);
    file.push_back((v >> 8) & 0xFF);
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put32(kHeadersBytes + pixelBytes);
  put32(mark);
  put32(kHeadersBytes);
  put32(40);  // the info header's size
  put32(static_cast<uint32_t>(width));
  put32(static_cast<uint32_t>(height));  // positive: bottom-up
  put16(1);
  put16(bits);
  put32(kRgb);
  put32(pixelBytes);
  put32(2835);  // 72 dots an inch
  put32(2835);
  put32(0);
  put32(0);
  return file;
}
