// The model here is written from the show's rules alone (darken by level, blend in twentieths
// through the white key), not from the show's code, so the two can disagree.
#include "tests/show_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/host_runtime.h"
#include "show/form1.h"
#include "tests/expected_show.h"

using namespace expected;

namespace {

// Draws the show's art, runs the whole program over it on the memory backend, and works out from
// the same art what each frame should hold. Art has to be written with `Save` into the directory
// the options name before `RunShow` can show it. `ExpectedFrame` then picks a fade or a caption
// model for an index, and a caption is built upon the fade at level 0. Pages are rows of blue,
// green, red and byte 3, top row first, and recorded files are brought to that same form for
// comparison.
void PutPixel(std::vector<uint8_t>& page, int32_t x, int32_t y, uint32_t rgb, uint8_t byte3) {
  uint8_t* p = &page[(static_cast<size_t>(y) * kScreenW + x) * 4];
  p[0] = rgb & 0xFF;
  p[1] = (rgb >> 8) & 0xFF;
  p[2] = (rgb >> 16) & 0xFF;
  p[3] = byte3;
}

}  // namespace

ShowArt ShowArt::Make() {
  ShowArt art;
  art.background = Picture{kScreenW, kScreenH, {}};
  // Each channel follows its own slope, so a shifted or swapped pixel shows up: at x 10, y 2 the
  // red is 72, the green 16 and the blue 271 & 0xFF = 15.
  for (int32_t y = 0; y < kScreenH; ++y)
    for (int32_t x = 0; x < kScreenW; ++x)
      art.background.rgb.push_back((((x * 7 + y) & 0xFF) << 16) | (((x + y * 3) & 0xFF) << 8) |
                                   ((x * y + 251) & 0xFF));
  art.sheet = Picture{kStripW, kSheetH, {}};
  for (int32_t y = 0; y < kSheetH; ++y)
    for (int32_t x = 0; x < kStripW; ++x) {
      const int32_t band = y / kStripH;
      // Two pixels in five are ink, on a slant that moves with the band. At x 0, y 0 band 0 has
      // ink 0x102000; x 3 in that row is white, the key.
      const bool ink = (x + 2 * y + band) % 5 < 2;
      art.sheet.rgb.push_back(ink ? 0x102000u * (band + 1) + static_cast<uint32_t>(x & 0xFF)
                                  : 0xFFFFFFu);
    }
  return art;
}

ShowArt ShowArt::MakeWithByte3() {
  ShowArt art = Make();
  art.layout = BmpLayout::Rgb32;
  for (Picture* p : {&art.background, &art.sheet})
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x)
        p->alpha.push_back(static_cast<uint8_t>((x * 5 + y * 11) & 0xFF));
  return art;
}

// Leaving a picture out only skips its write; a file already in `dir` stays.
void ShowArt::Save(const std::string& dir, bool saveBackground, bool saveSheet) const {
  if (saveBackground) SaveFile(dir + "/tavren1.bmp", WriteBmp(background, layout));
  if (saveSheet) SaveFile(dir + "/tavren2.bmp", WriteBmp(sheet, layout));
}

ShowOutcome RunShow(MemoryBackend::Options options,
                    const std::function<void(const std::vector<uint8_t>&, int64_t)>& onPage,
                    std::optional<CallLog::Failing> failing) {
  // Overrides the caller's choice: pages are seen through `onPage` and the last one's hash.
  options.keepPages = false;
  MemoryBackend backend(options);
  CallLog log(failing);
  ShowOutcome outcome;
  backend.onPresent = [&](const std::vector<uint8_t>& page) {
    // The index relies on the tick being recorded before this call: one tick, index 0.
    if (onPage) onPage(page, static_cast<int64_t>(backend.presentTicks.size()) - 1);
    outcome.lastPageHash = PageHash(page);
  };
  HostRun run;
  run.observer = &log;
  // Taken within the run, through its end hook, not after `RunHost` has returned.
  run.atEnd = [&](Form1&, int) { outcome.display = Session::Current().display; };
  outcome.exitStatus = RunHost(
      backend, [&](const std::string& line) { outcome.report += line + "\n"; }, run);
  outcome.presentTicks = backend.presentTicks;
  outcome.frames = static_cast<int64_t>(backend.presentTicks.size());
  outcome.polls = backend.polls;
  outcome.readings = backend.readings;
  outcome.calls = std::move(log.ops);
  outcome.windowTitle = backend.windowTitle;
  outcome.windowWidth = backend.windowWidth;
  outcome.windowHeight = backend.windowHeight;
  return outcome;
}

// FNV-1a over 8-byte words, then the bytes left over.
uint64_t PageHash(const std::vector<uint8_t>& page) {
  uint64_t h = 1469598103934665603ull;
  size_t i = 0;
  for (; i + 8 <= page.size(); i += 8) {
    uint64_t word;
    // Copied because the bytes need not be aligned for a 64-bit read. The word is in the machine's
    // byte order, so hashes differ between little- and big-endian machines.
    std::memcpy(&word, &page[i], 8);
    h = (h ^ word) * 1099511628211ull;
  }
  for (; i < page.size(); ++i) h = (h ^ page[i]) * 1099511628211ull;
  return h;
}

std::vector<uint8_t> ReadFramePixels(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k)
      v |= static_cast<uint32_t>(static_cast<uint8_t>(file[at + k])) << (8 * k);
    return v;
  };
  constexpr size_t kRow = static_cast<size_t>(kScreenW) * 4;
  // The size test comes first, so that no header read runs past a short or missing file. The bit
  // count is 16 bits wide, hence the mask; a negative height, meaning rows top-down, is refused
  // too.
  if (file.size() < 54 || file.compare(0, 2, "BM") != 0 || u32(18) != uint32_t{kScreenW} ||
      u32(22) != uint32_t{kScreenH} || (u32(28) & 0xFFFF) != uint32_t{kScreenBits} || u32(30) != 0)
    return {};
  const size_t offset = u32(10);
  // An exact size keeps the row copies in bounds and turns away cut or padded files.
  if (file.size() != offset + kRow * kScreenH) return {};
  std::vector<uint8_t> page(kRow * kScreenH);
  for (size_t y = 0; y < static_cast<size_t>(kScreenH); ++y)  // rows bottom-up in the file
    std::memcpy(&page[y * kRow], file.data() + offset + (kScreenH - 1 - y) * kRow, kRow);
  return page;
}

std::vector<uint8_t> RgbOf(const std::vector<uint8_t>& page) {
  std::vector<uint8_t> rgb;
  rgb.reserve(page.size() / 4 * 3);
  for (size_t i = 0; i + 4 <= page.size(); i += 4)
    rgb.insert(rgb.end(), {page[i + 2], page[i + 1], page[i]});
  return rgb;
}

std::string FrameFileName(int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%03lld.bmp", static_cast<long long>(index));
  return name;
}

std::vector<uint8_t> FadeFrame(const ShowArt& art, int32_t level) {
  std::vector<uint8_t> page(static_cast<size_t>(kScreenW) * kScreenH * 4);
  for (int32_t y = 0; y < kScreenH; ++y)
    for (int32_t x = 0; x < kScreenW; ++x) {
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        const int32_t v = static_cast<int32_t>((art.background.At(x, y) >> (8 * c)) & 0xFF);
        // Stops at black instead of wrapping: at level 100, 200 becomes 100 and 72 becomes 0.
        rgb |= static_cast<uint32_t>(v > level ? v - level : 0) << (8 * c);
      }
      PutPixel(page, x, y, rgb, art.background.AlphaAt(x, y));
    }
  return page;
}

std::vector<uint8_t> CaptionFrame(const ShowArt& art, int32_t band, int32_t weight) {
  std::vector<uint8_t> page = FadeFrame(art, 0);
  for (int32_t y = 0; y < kStripH; ++y)
    for (int32_t x = 0; x < kStripW; ++x) {
      // Bands count from 1 here, so band 1 starts at the sheet's row 0.
      const int32_t sheetY = kStripH * (band - 1) + y;
      const uint32_t plain = art.background.At(kPlaceX + x, kPlaceY + y);
      const uint32_t ink = art.sheet.At(x, sheetY);
      const bool keyed = ink == 0xFFFFFF;
      // A keyed pixel blends the background with itself, which leaves it unchanged at every
      // weight.
      const uint32_t over = keyed ? plain : ink;
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        const uint32_t p = (plain >> (8 * c)) & 0xFF, o = (over >> (8 * c)) & 0xFF;
        // `weight` must lie in 0 to 20, or the unsigned subtraction wraps. The division drops the
        // remainder: 100 under 51 at weight 5 is 1755 / 20 = 87.
        rgb |= ((p * (20 - weight) + o * weight) / 20) << (8 * c);
      }
      // Byte 3 comes with the pixel that the keyed copy left: the background's or the ink's.
      const uint8_t byte3 =
          keyed ? art.background.AlphaAt(kPlaceX + x, kPlaceY + y) : art.sheet.AlphaAt(x, sheetY);
      // Byte 3 is not blended: even at weight 0 an ink pixel carries the sheet's.
      PutPixel(page, kPlaceX + x, kPlaceY + y, rgb, byte3);
    }
  return page;
}

std::vector<uint8_t> ExpectedFrame(const ShowArt& art, int64_t frame) {
  const Frame f = FrameAt(frame);
  return f.caption ? CaptionFrame(art, f.band, f.weight) : FadeFrame(art, f.level);
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The process id keeps test programs running side by side apart, the counter the directories
  // within one.
  path = (std::filesystem::temp_directory_path() /
          ("show-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
             .string();
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  std::filesystem::remove_all(path);
}

std::string CaseName(const std::vector<std::string>& words) {
  std::string name;
  for (const std::string& word : words) {
    if (word.empty()) name += "Empty";
    bool start = true;
    for (const char c : word) {
      // Other characters are dropped and the next letter is made a capital. Different words can
      // therefore meet in one name: "a b" and the pair "a", "b" both give AB.
      if (!std::isalnum(static_cast<unsigned char>(c))) {
        start = true;
        continue;
      }
      name += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      start = false;
    }
  }
  // Words of punctuation alone also end up as None.
  return name.empty() ? "None" : name;
}
