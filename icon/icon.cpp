/*
 * Shrinks the middle square of a picture to a small opaque icon by averaging areas, and writes
 * such pixels as a PNG file without a compression library. The weights along each axis are worked
 * out once, and a pixel's weight is the product of its row's and its column's. For the file, the
 * rows are gathered with their filter bytes, put in a zlib stream of stored blocks and wrapped in
 * chunks that carry their own checksums.
 */
#include "icon/icon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace {

// The share of each picture pixel along one side in each icon pixel: `from` source pixels
// (starting at `offset`) onto `to`, as rows of (first source pixel, its weights).
struct Span {
  int32_t first;
  std::vector<double> weights;  // summing to 1
};

// With 5 pixels onto 2 a step is 2.5: the first span starts at 0 with weights 0.4, 0.4, 0.2, the
// second at 2 with 0.2, 0.4, 0.4, sharing pixel 2 between them.
std::vector<Span> Spans(int32_t offset, int32_t from, int32_t to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int32_t i = 0; i < to; ++i) {
    const double start = i * step, end = (i + 1) * step;
    Span& span = spans[static_cast<size_t>(i)];
    span.first = offset + static_cast<int32_t>(std::floor(start));
    // The test against `from` stops a last `end` rounded slightly too high from reaching past the
    // square.
    for (auto p = static_cast<int32_t>(std::floor(start)); p < end && p < from; ++p) {
      const double covered = std::min<double>(end, p + 1) - std::max<double>(start, p);
      if (covered > 0) span.weights.push_back(covered / step);
    }
  }
  return spans;
}

// Highest byte first, as PNG's numbers and zlib's Adler-32 are stored.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// A chunk: its length, its type and data, and the CRC of those two.
void Chunk(std::vector<uint8_t>& png, std::string_view type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  // The CRC leaves out the length, so it starts from here.
  const size_t from = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  Put32(png, Crc32(&png[from], png.size() - from));
}

// A zlib stream of `raw` in stored blocks of at most 65535 bytes each, with its Adler-32.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> z{0x78, 0x01};
  size_t at = 0;
  // Runs once even for empty input, as the stream needs a final block. 70000 bytes make two: 65535
  // marked 0, then 4465 marked 1 as the last.
  do {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    z.push_back(at + n == raw.size() ? 1 : 0);
    // Unlike the rest of the file, a block's length goes low byte first, followed by its
    // complement.
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, b << 16 | a);
  return z;
}

}  // namespace

std::vector<uint8_t> IconPixels(const std::vector<uint8_t>& bgrx, int32_t width, int32_t height,
                                int32_t size) {
  const int32_t side = std::min(width, height);
  if (side <= 0 || size <= 0 || bgrx.size() < static_cast<size_t>(width) * height * 4) return {};
  // A 640 x 480 picture gives a side of 480, so columns start at 80 and rows at 0.
  const std::vector<Span> columns = Spans((width - side) / 2, side, size);
  const std::vector<Span> rows = Spans((height - side) / 2, side, size);
  std::vector<uint8_t> icon;
  icon.reserve(static_cast<size_t>(size) * size * 4);
  for (const Span& row : rows)
    for (const Span& column : columns) {
      double sum[3] = {0, 0, 0};
      for (size_t dy = 0; dy < row.weights.size(); ++dy)
        for (size_t dx = 0; dx < column.weights.size(); ++dx) {
          const double w = row.weights[dy] * column.weights[dx];
          const uint8_t* p =
              &bgrx[((static_cast<size_t>(row.first) + dy) * width + column.first + dx) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += w * p[2 - c];  // red first
        }
      for (double channel : sum)
        icon.push_back(static_cast<uint8_t>(std::clamp(std::lround(channel), 0L, 255L)));
      icon.push_back(0xFF);
    }
  return icon;
}

// `rgba` must hold size x size x 4 bytes. At size 16 the raw data is 16 rows of 1 + 64 bytes, 1040
// in all.
std::vector<uint8_t> PngFile(const std::vector<uint8_t>& rgba, int32_t size) {
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(size));
  Put32(header, static_cast<uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits a channel, RGBA, no interlace
  Chunk(png, "IHDR", header);
  // Each row after its filter byte, 0: none.
  std::vector<uint8_t> raw;
  const size_t stride = static_cast<size_t>(size) * 4;
  for (size_t y = 0; y < static_cast<size_t>(size); ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * stride),
               rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
  }
  Chunk(png, "IDAT", Stored(raw));
  Chunk(png, "IEND", {});
  return png;
}
