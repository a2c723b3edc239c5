// The recorder's frame files: 32-bit bitmaps, their rows from the bottom up, each file written
// whole under its name or not at all, never through a link.
#include "app/show-record/frame_file.h"

#include <cstddef>
#include <cstdio>

#include "app/show-record/sinks.h"
#include "platform/backend.h"
#include "platform/bitmap_file.h"

namespace {

// Turns each presented page into a whole bitmap in memory and writes it to the shared folder at
// once, so a failure comes back from the Add of the page it hit.
class FrameFiles : public PageSink {
 public:
  explicit FrameFiles(std::shared_ptr<Folder> folder) : folder_(std::move(folder)) {}

  bool Add(const PresentedPage& page, std::string& error) override {
    const std::vector<uint8_t> bytes = FrameFileBytes(page.pixels, kDisplayWidth, kDisplayHeight);
    const auto file = SafeFile::Create(folder_, FrameName(page.index), error);
    return file != nullptr && file->Write(bytes.data(), bytes.size(), error) && file->Commit(error);
  }
  // Add has already committed each page's file, so nothing is left to write, and a run without
  // pages succeeds here too.
  bool Finish(int64_t, uint32_t, std::string&) override { return true; }

 private:
  std::shared_ptr<Folder> folder_;
};

}  // namespace

std::string FrameName(int64_t index) {
  // Three digits are a minimum: 7 gives frame-007.bmp, 1000 gives frame-1000.bmp.
  char name[32];
  std::snprintf(name, sizeof name, "frame-%03lld.bmp", static_cast<long long>(index));
  return name;
}

std::vector<uint8_t> FrameFileBytes(const std::vector<uint8_t>& page, int32_t width,
                                    int32_t height) {
  std::vector<uint8_t> file = BitmapHeaders(width, height, 32);
  // At 32 bits a pixel a row needs no padding, so the packed page's rows are copied as they are:
  // for 2 x 2 pixels, bytes 8 to 15 first, then 0 to 7.
  const uint32_t rowBytes = BitmapRowBytes(width, 32);
  for (int32_t y = height - 1; y >= 0; --y) {
    const auto row = page.begin() + static_cast<std::ptrdiff_t>(y) * rowBytes;
    file.insert(file.end(), row, row + rowBytes);
  }
  return file;
}

std::unique_ptr<PageSink> FrameFileSink(std::shared_ptr<Folder> folder) {
  return std::make_unique<FrameFiles>(std::move(folder));
}
