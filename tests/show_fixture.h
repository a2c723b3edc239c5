// Runs the whole program on the memory backend over art the test draws itself, and the model
// of every frame computed from that art alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/backends/memory.h"
#include "platform/call_log.h"
#include "platform/session.h"
#include "tests/bmp_writer.h"

struct ShowArt {
  Picture background;                   // the page's size
  Picture sheet;                        // 285 x 300
  BmpLayout layout = BmpLayout::Rgb24;  // as the files are written
  static ShowArt Make();
  // The same pictures with a byte 3 that varies from pixel to pixel, written as 32-bit files.
  static ShowArt MakeWithByte3();
  // Writes the two files into `dir`; either may be left out.
  void Save(const std::string& dir, bool background = true, bool sheet = true) const;
};

struct ShowOutcome {
  int exitStatus = -1;
  std::string report;
  DisplayState display;
  std::vector<uint32_t> presentTicks;
  int64_t polls = 0;
  int64_t frames = 0;
  int64_t readings = 0;       // of the clock
  std::vector<Op> calls;      // every call, in order
  uint64_t lastPageHash = 0;  // of the last page presented
  std::string windowTitle;
  int32_t windowWidth = 0, windowHeight = 0;
};

// The tests' one hash of a page's bytes (or of any bytes), for finding pages in a table.
uint64_t PageHash(const std::vector<uint8_t>& page);

// The page held in a recorder frame file, read by its own header: packed rows of blue, green,
// red and byte 3, the top row first. Empty unless the file is an uncompressed 32-bit bitmap of
// the page's size.
std::vector<uint8_t> ReadFramePixels(const std::string& path);
// The red, green and blue bytes of a page, a pixel after the other.
std::vector<uint8_t> RgbOf(const std::vector<uint8_t>& page);
// frame-000.bmp, the recorder's name of frame `index`.
std::string FrameFileName(int64_t index);
// A table case's name in ctest from the words that say what it is: "second lock" is SecondLock,
// the arguments {"--out", ""} are OutEmpty, none at all None.
std::string CaseName(const std::vector<std::string>& words);

// Operations by name in the tests' messages.
inline void PrintTo(Op op, std::ostream* out) {
  *out << OpName(op);
}

// Runs the program with `options`, and with the call `failing` made to fail when given;
// `onPage` sees each presented page with its index.
ShowOutcome RunShow(MemoryBackend::Options options,
                    const std::function<void(const std::vector<uint8_t>&, int64_t)>& onPage = {},
                    std::optional<CallLog::Failing> failing = std::nullopt);

// The expected page bytes of a fade frame at `level` and of a caption frame; byte 3 of each
// pixel is the art's own where the art has it, else 0xFF, as a 24-bit file loads.
std::vector<uint8_t> FadeFrame(const ShowArt& art, int32_t level);
std::vector<uint8_t> CaptionFrame(const ShowArt& art, int32_t band, int32_t weight);
// The frame the show presents at index `frame` (0 to 471).
std::vector<uint8_t> ExpectedFrame(const ShowArt& art, int64_t frame);

// A fresh temporary directory, removed by the destructor.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
};

// Tests of the show on the art above, saved once for the suite.
class ShowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    art = new ShowArt(ShowArt::Make());
    dir = new TempDir();
    art->Save(dir->path);
  }
  static void TearDownTestSuite() {
    delete dir;
    delete art;
  }
  MemoryBackend::Options Options() const {
    MemoryBackend::Options o;
    o.appDirectory = dir->path;
    return o;
  }
  static inline ShowArt* art = nullptr;
  static inline TempDir* dir = nullptr;
};
