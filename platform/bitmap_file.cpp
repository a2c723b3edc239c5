// The only code that reads bitmap files. SDL2's decoder does the decoding; what it would take on
// trust (sizes, offsets, compressions) is checked here first, since it allocates from the header.
#include "platform/bitmap_file.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kMaxPixels = int64_t{1} << 25;  // 32 Mi pixels, 128 MiB once converted
constexpr int32_t kMaxSide = 32768;
constexpr size_t kMaxFileBytes = size_t{1} << 29;
constexpr size_t kFileHeaderBytes = 14;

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

// Walks run-length data as the decoder will: every run and jump must stay inside the picture,
// and the data must reach its end mark. Null when it does, else what is wrong.
const char* CheckRunLengths(const uint8_t* p, size_t size, int64_t width, int64_t height,
                            bool fourBits) {
  constexpr uint8_t kEscape = 0, kEndOfLine = 0, kEndOfPicture = 1, kDelta = 2;
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t count = p[at], value = p[at + 1];
    at += 2;
    if (count != kEscape) {
      if (y >= height || x + count > width) return "run-length data runs past the picture";
      x += count;
      continue;
    }
    if (value == kEndOfLine) {
      x = 0;
      if (++y > height) return "run-length data runs past the picture";
    } else if (value == kEndOfPicture) {
      return nullptr;
    } else if (value == kDelta) {
      if (at + 2 > size) break;
      x += p[at];
      y += p[at + 1];
      at += 2;
      if (x > width || y > height) return "run-length data jumps past the picture";
    } else {  // a literal run of `value` pixels, padded to an even number of bytes
      const size_t bytes = fourBits ? (value + 1u) / 2 : value;
      if (y >= height || x + value > width) return "run-length data runs past the picture";
      x += value;
      at += bytes + (bytes & 1);
      if (at > size) break;
    }
  }
  return "run-length data ends without its end mark";
}

// Everything the decoder would otherwise trust, checked against the bytes actually present.
bool CheckHeader(const uint8_t* data, size_t size, BitmapError& error) {
  auto bad = [&](std::string why) { return Refuse(error, DDERR_BADFILE, std::move(why)); };
  if (size < kFileHeaderBytes + 4) return bad("file is too short to be a bitmap");
  if (data[0] != 'B' || data[1] != 'M') return bad("not a Windows bitmap (no BM signature)");
  const uint64_t pixelOffset = U32(data + 10);
  const uint32_t infoSize = U32(data + 14);
  if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
      infoSize != 124)
    return bad("unknown bitmap header size " + std::to_string(infoSize));
  const size_t infoEnd = kFileHeaderBytes + infoSize;
  if (size < infoEnd) return bad("file is truncated inside its header");
  const uint8_t* info = data + kFileHeaderBytes;

  int64_t width, height;
  uint32_t planes, bits, compression = kRgb, colorsUsed = 0;
  size_t paletteEntry = 4;
  if (infoSize == 12) {
    width = static_cast<int16_t>(U16(info + 4));
    height = static_cast<int16_t>(U16(info + 6));
    planes = U16(info + 8);
    bits = U16(info + 10);
    paletteEntry = 3;
  } else {
    width = static_cast<int32_t>(U32(info + 4));
    height = static_cast<int32_t>(U32(info + 8));
    planes = U16(info + 12);
    bits = U16(info + 14);
    compression = U32(info + 16);
    colorsUsed = U32(info + 32);
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0)
    return bad("picture size " + std::to_string(width) + "x" + std::to_string(height) +
               " is empty or negative");
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
    return bad("picture size " + std::to_string(width) + "x" + std::to_string(height) +
               " is too large");
  if (planes != 1) return bad("plane count " + std::to_string(planes) + " is not 1");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return bad("unsupported bit depth " + std::to_string(bits));

  const bool rle = compression == kRle8 || compression == kRle4;
  if (compression == kRle8 && bits != 8) return bad("run-length 8 data needs 8 bits a pixel");
  if (compression == kRle4 && bits != 4) return bad("run-length 4 data needs 4 bits a pixel");
  if (compression == kBitFields && bits != 16 && bits != 32)
    return bad("bit fields need 16 or 32 bits a pixel");
  if (compression > kBitFields)
    return bad("compression " + std::to_string(compression) + " is not supported");
  if (rle && topDown) return bad("run-length data cannot be stored top-down");

  size_t tablesEnd = infoEnd;
  if (compression == kBitFields) {
    // A 40-byte header keeps its three masks after it; larger headers hold them inside.
    const uint8_t* masks = info + 40;
    if (infoSize == 40) {
      tablesEnd += 12;
      if (size < tablesEnd) return bad("file is truncated inside its bit-field masks");
    }
    if (U32(masks) == 0 || U32(masks + 4) == 0 || U32(masks + 8) == 0)
      return bad("a bit-field mask is zero");
  }
  if (bits <= 8) {
    const uint64_t maxColors = uint64_t{1} << bits;
    if (colorsUsed > maxColors)
      return bad("palette of " + std::to_string(colorsUsed) + " colours is too large for " +
                 std::to_string(bits) + " bits a pixel");
    const uint64_t colors = colorsUsed != 0 ? colorsUsed : maxColors;
    if (tablesEnd + colors * paletteEntry > size) return bad("file is truncated in its palette");
  }
  if (pixelOffset < tablesEnd || pixelOffset >= size)
    return bad("pixel data offset " + std::to_string(pixelOffset) + " lies outside the file");
  if (rle) {
    const char* fault = CheckRunLengths(data + pixelOffset, size - pixelOffset, width, height,
                                        compression == kRle4);
    if (fault != nullptr) return bad(fault);
    return true;
  }
  const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  if (pixelOffset + rowBytes * static_cast<uint64_t>(height) > size)
    return bad("file is truncated in its pixel data");
  return true;
}

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

}  // namespace

std::string NativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

bool DecodeBitmap(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* pixels,
                  int32_t stride, BitmapError& error) {
  if (!CheckHeader(data, size, error)) return false;
  SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
  SurfacePtr decoded(stream != nullptr ? SDL_LoadBMP_RW(stream, 1) : nullptr);
  if (decoded == nullptr)
    return Refuse(error, DDERR_BADFILE, std::string("cannot decode: ") + SDL_GetError());
  if (SDL_LockSurface(decoded.get()) != 0)
    return Refuse(error, DDERR_BADFILE, std::string("cannot read the picture: ") + SDL_GetError());
  // Each pixel is widened channel by channel through the decoded format, so a 5- or 6-bit
  // channel at its top is 255; the nearest source pixel fills a surface of another size.
  const SDL_Surface& picture = *decoded;
  const int bytesPerPixel = picture.format->BytesPerPixel;
  const auto* source = static_cast<const uint8_t*>(picture.pixels);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row =
        source + static_cast<size_t>(int64_t{y} * picture.h / height) * picture.pitch;
    uint8_t* out = pixels + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      const uint8_t* p = row + static_cast<size_t>(int64_t{x} * picture.w / width) * bytesPerPixel;
      uint32_t value = 0;
      for (int b = 0; b < bytesPerPixel; ++b) value |= static_cast<uint32_t>(p[b]) << (8 * b);
      SDL_GetRGBA(value, picture.format, &out[2], &out[1], &out[0], &out[3]);
    }
  }
  SDL_UnlockSurface(decoded.get());
  return true;
}

bool LoadBitmapFile(const std::string& path, int32_t width, int32_t height, uint8_t* pixels,
                    int32_t stride, BitmapError& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return Refuse(error, errno == ENOENT ? DDERR_FILENOTFOUND : DDERR_BADFILE,
                  std::string("cannot open: ") + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > kMaxFileBytes) break;
  }
  const bool readFailed = std::ferror(file) != 0;
  const int readErrno = errno;
  std::fclose(file);
  if (readFailed)
    return Refuse(error, DDERR_BADFILE, std::string("cannot read: ") + std::strerror(readErrno));
  if (bytes.size() > kMaxFileBytes) return Refuse(error, DDERR_BADFILE, "file is too large");
  return DecodeBitmap(bytes.data(), bytes.size(), width, height, pixels, stride, error);
}
