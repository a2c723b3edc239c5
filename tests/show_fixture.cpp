// The model here is written from the show's rules alone (darken by level, blend in twentieths
// through the white key), not from the show's code, so the two can disagree.
#include "tests/show_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "app/host_runtime.h"
#include "show/form1.h"

namespace {
constexpr int32_t kW = 640, kH = 480;
constexpr int32_t kPlaceX = 180, kPlaceY = 225, kStripW = 285, kStripH = 30;
constexpr uint8_t kLoadedByte3 = 0xFF;  // what loading a 24-bit file puts in byte 3

void PutPixel(std::vector<uint8_t>& page, int32_t x, int32_t y, uint32_t rgb) {
  uint8_t* p = &page[(static_cast<size_t>(y) * kW + x) * 4];
  p[0] = rgb & 0xFF;
  p[1] = (rgb >> 8) & 0xFF;
  p[2] = (rgb >> 16) & 0xFF;
  p[3] = kLoadedByte3;
}
}  // namespace

ShowArt ShowArt::Make() {
  ShowArt art;
  art.background = Picture{kW, kH, {}};
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      art.background.rgb.push_back((((x * 7 + y) & 0xFF) << 16) | (((x + y * 3) & 0xFF) << 8) |
                                   ((x * y + 251) & 0xFF));
  art.sheet = Picture{kStripW, 300, {}};
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < kStripW; ++x) {
      const int32_t band = y / kStripH;
      const bool ink = (x + 2 * y + band) % 5 < 2;
      art.sheet.rgb.push_back(ink ? 0x102000u * (band + 1) + static_cast<uint32_t>(x & 0xFF)
                                  : 0xFFFFFFu);
    }
  return art;
}

void ShowArt::Save(const std::string& dir, bool saveBackground, bool saveSheet) const {
  if (saveBackground) SaveFile(dir + "/tavren1.bmp", WriteBmp(background, BmpLayout::Rgb24));
  if (saveSheet) SaveFile(dir + "/tavren2.bmp", WriteBmp(sheet, BmpLayout::Rgb24));
}

ShowOutcome RunShow(MemoryBackend::Options options,
                    const std::function<void(const std::vector<uint8_t>&, int64_t)>& onPage) {
  options.keepPages = false;
  MemoryBackend backend(options);
  ShowOutcome outcome;
  backend.onPresent = [&](const std::vector<uint8_t>& page, uint32_t) {
    if (onPage) onPage(page, static_cast<int64_t>(backend.presentTicks.size()) - 1);
    outcome.lastPageHash = PageHash(page);
  };
  std::ostringstream report;
  HostRun run;
  run.atEnd = [&](Form1&, int) { outcome.display = Session::Current().display; };
  outcome.exitStatus = RunHost(backend, report, run);
  outcome.report = report.str();
  outcome.presentTicks = backend.presentTicks;
  outcome.frames = static_cast<int64_t>(backend.presentTicks.size());
  outcome.polls = backend.polls;
  outcome.calls = std::move(backend.calls);
  return outcome;
}

uint64_t PageHash(const std::vector<uint8_t>& page) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i + 8 <= page.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, &page[i], 8);
    h = (h ^ word) * 1099511628211ull;
  }
  return h;
}

std::vector<uint8_t> FadeFrame(const ShowArt& art, int32_t level) {
  std::vector<uint8_t> page(static_cast<size_t>(kW) * kH * 4);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        const int32_t v = static_cast<int32_t>((art.background.At(x, y) >> (8 * c)) & 0xFF);
        rgb |= static_cast<uint32_t>(v > level ? v - level : 0) << (8 * c);
      }
      PutPixel(page, x, y, rgb);
    }
  return page;
}

std::vector<uint8_t> CaptionFrame(const ShowArt& art, int32_t band, int32_t weight) {
  std::vector<uint8_t> page = FadeFrame(art, 0);
  for (int32_t y = 0; y < kStripH; ++y)
    for (int32_t x = 0; x < kStripW; ++x) {
      const uint32_t plain = art.background.At(kPlaceX + x, kPlaceY + y);
      const uint32_t ink = art.sheet.At(x, kStripH * (band - 1) + y);
      const uint32_t over = ink == 0xFFFFFF ? plain : ink;
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        const uint32_t p = (plain >> (8 * c)) & 0xFF, o = (over >> (8 * c)) & 0xFF;
        rgb |= ((p * (20 - weight) + o * weight) / 20) << (8 * c);
      }
      PutPixel(page, kPlaceX + x, kPlaceY + y, rgb);
    }
  return page;
}

std::vector<uint8_t> ExpectedFrame(const ShowArt& art, int64_t frame) {
  constexpr int64_t kFade = 26, kCaptions = 420, kPerBand = 42;
  if (frame < kFade) return FadeFrame(art, static_cast<int32_t>(250 - 10 * frame));
  if (frame >= kFade + kCaptions)
    return FadeFrame(art, static_cast<int32_t>(10 * (frame - kFade - kCaptions)));
  const int64_t i = frame - kFade;
  const int32_t band = static_cast<int32_t>(i / kPerBand) + 1;
  const int64_t k = i % kPerBand;
  return CaptionFrame(art, band, static_cast<int32_t>(k <= 20 ? k : 41 - k));
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path = (std::filesystem::temp_directory_path() /
          ("show-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
             .string();
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  std::filesystem::remove_all(path);
}
