// The recorder's frame files: a fixed 54-byte header and the rows from the bottom up, each file
// written whole under its name or not at all, never through a link.
#include "app/frame_file.h"

#include <cstddef>
#include <cstdio>

#include "app/page_sink.h"
#include "platform/backend.h"

namespace {
// Low byte first, as the bitmap format wants on any machine: 0x1234 is written as 34 12. Bits
// above the low 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
constexpr uint32_t kHeaderBytes = 14 + 40;

class FrameFiles : public PageSink {
 public:
  explicit FrameFiles(std::shared_ptr<Folder> folder) : folder_(std::move(folder)) {}

  // The steps stop at the first failure, which leaves its reason in `error`. Commit comes last, so
  // a failed write is never committed. The page must hold a full display of pixels, as the rows
  // are copied without a length check.
  bool Add(const PresentedPage& page, std::string& error) override {
    const std::vector<uint8_t> bytes = FrameFileBytes(page.pixels, kDisplayWidth, kDisplayHeight);
    const auto file = SafeFile::Create(folder_, FrameName(page.index), error);
    return file != nullptr && file->Write(bytes.data(), bytes.size(), error) && file->Commit(error);
  }
  // Add has already committed each file by itself, so nothing is left to close at the end.
  bool Finish(int64_t, uint32_t, std::string&) override { return true; }

 private:
  std::shared_ptr<Folder> folder_;
};

}  // namespace

std::string FrameName(int64_t index) {
  // Even the longest index, 20 characters with its sign, fits: 6 + 20 + 4 and the terminator make
  // 31.
  char name[32];
  // Three digits are a minimum: 7 gives frame-007.bmp and 1234 gives frame-1234.bmp, so names sort
  // in frame order only up to 999.
  std::snprintf(name, sizeof name, "frame-%03lld.bmp", static_cast<long long>(index));
  return name;
}

std::vector<uint8_t> FrameFileBytes(const std::vector<uint8_t>& page, int32_t width,
                                    int32_t height) {
  // Four bytes a pixel make each row a multiple of 4, so the format's row padding is never needed.
  // At 640 x 480 a row is 2560 bytes, the pixels 1228800 and the file 1228854.
  const uint32_t rowBytes = static_cast<uint32_t>(width) * 4;
  const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(height);
  std::vector<uint8_t> file{'B', 'M'};
  file.reserve(kHeaderBytes + pixelBytes);
  Put32(file, kHeaderBytes + pixelBytes);
  Put32(file, 0);
  Put32(file, kHeaderBytes);
  Put32(file, 40);  // BITMAPINFOHEADER
  Put32(file, static_cast<uint32_t>(width));
  Put32(file, static_cast<uint32_t>(height));  // positive: bottom-up
  Put16(file, 1);
  Put16(file, 32);
  Put32(file, 0);  // uncompressed
  Put32(file, pixelBytes);
  Put32(file, 2835);
  Put32(file, 2835);
  // No palette: 32-bit pixels carry their colours themselves.
  Put32(file, 0);
  Put32(file, 0);
  // The last row goes first, to agree with the positive height in the header.
  for (int32_t y = height - 1; y >= 0; --y) {
    const auto row = page.begin() + static_cast<std::ptrdiff_t>(y) * rowBytes;
    file.insert(file.end(), row, row + rowBytes);
  }
  return file;
}

std::unique_ptr<PageSink> FrameFileSink(std::shared_ptr<Folder> folder) {
  return std::make_unique<FrameFiles>(std::move(folder));
}
