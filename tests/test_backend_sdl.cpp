// The SDL2 backend without a screen, on SDL's dummy video driver: the backend contract; the
// Escape latch keeps a press that came and went between two polls, once, and only for Escape;
// the clock rests the processor while its caller waits; the present log.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/sdl.h"
#include "tests/backend_contract.h"
#include "tests/process.h"
#include "tests/show_fixture.h"

namespace {

void PushKey(Uint32 type, SDL_Scancode code) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  event.key.keysym.sym = SDL_GetKeyFromScancode(code);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The window SDL has open: the backend's one, since each check starts a backend of its own.
SDL_Window* OpenWindow() {
  SDL_Window* found = nullptr;
  for (Uint32 id = 1; id < 256; ++id)
    if (SDL_Window* window = SDL_GetWindowFromID(id)) found = window;
  return found;
}

class SdlHarness {
 public:
  static constexpr Promise kBreaks = Promise::None;
  SdlHarness() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("TAVREN_PRESENT_LOG");
  }
  Backend& backend() { return backend_; }
  bool TapEscape() {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    PushKey(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    return true;
  }
  // The dummy driver has no display to take away; the screen tests end a real X server.
  bool LoseDisplay() { return false; }
  WindowSeen Window() {
    SDL_Window* window = OpenWindow();
    if (window == nullptr) return {};
    WindowSeen seen;
    seen.title = SDL_GetWindowTitle(window);
    SDL_GetWindowSize(window, &seen.width, &seen.height);
    const Uint32 flags = SDL_GetWindowFlags(window);
    seen.shown = (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_HIDDEN) == 0;
    seen.fullScreen = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    return seen;
  }
  std::optional<std::vector<uint8_t>> LastPage() { return std::nullopt; }
  std::string ExpectedAppDirectory() { return ExecutableDirectory(); }

 private:
  SdlBackend backend_;
};

class SdlHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(backend.Start(WindowSpec{"Form1", 312, 213}, error)) << error;
  }
  SdlBackend backend;
};

TEST_F(SdlHeadless, ATapBetweenTwoPollsIsSeenOnceAtTheNext) {
  EXPECT_FALSE(backend.EscapePressed());
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  PushKey(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(backend.EscapePressed());
  EXPECT_FALSE(backend.EscapePressed());
}

TEST_F(SdlHeadless, OtherKeysAndPumpedMessagesDoNotCount) {
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  PushKey(SDL_KEYUP, SDL_SCANCODE_SPACE);
  EXPECT_FALSE(backend.EscapePressed());
  // The latch is set as the event is queued, so pumping it away before the poll loses nothing.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  backend.PumpMessages();
  EXPECT_TRUE(backend.EscapePressed());
}

TEST_F(SdlHeadless, PresentsAPageAndKeepsTheWindowOfTheHostsSize) {
  std::vector<uint8_t> page(static_cast<size_t>(kDisplayWidth) * 4 * kDisplayHeight, 0x40);
  std::string error;
  EXPECT_TRUE(backend.Present(PageView{page.data(), kDisplayWidth * 4}, error)) << error;
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Form1");
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 312);
  EXPECT_EQ(h, 213);
}

// A caller that reads the clock until it moves, as a frame's wait does, sees every millisecond
// at most twice, never going back, and spends a small part of the time on the processor: the
// clock sleeps between the milliseconds rather than spinning through them.
TEST_F(SdlHeadless, TheClockRestsTheProcessorWhileItsCallerWaits) {
  auto cpuNs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  std::vector<uint32_t> readings;
  const int64_t cpuBefore = cpuNs();
  const auto wallBefore = std::chrono::steady_clock::now();
  const uint32_t first = backend.Ticks();
  readings.push_back(first);
  while (static_cast<int32_t>(readings.back() - first) <= 200) readings.push_back(backend.Ticks());
  const auto wall = std::chrono::steady_clock::now() - wallBefore;
  const int64_t cpu = cpuNs() - cpuBefore;

  int inARow = 1;
  for (size_t i = 1; i < readings.size(); ++i) {
    const auto step = static_cast<int32_t>(readings[i] - readings[i - 1]);
    ASSERT_GE(step, 0) << "reading " << i << " went back";
    inARow = step == 0 ? inARow + 1 : 1;
    ASSERT_LE(inARow, 2) << "reading " << i << " is the same millisecond a third time";
  }
  // A reading loop that spins is on the processor all the time; one that rests, a few percent.
  EXPECT_LT(cpu, std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count() / 2)
      << readings.size() << " readings";
}

// An environment variable set for a scope, and put back as it was when the scope ends, however
// it ends: an assertion that fails early leaks nothing into the tests after it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (before_)
      setenv(name_, before_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// With TAVREN_PRESENT_LOG naming a file: the driver and renderer, then a line for each present
// with the window's size and the renderer's output size.
TEST(SdlPresentLog, NamesTheDriverThenEachPresentWithItsSizes) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TempDir dir;
  const std::string log = dir.path + "/presents.log";
  {
    const ScopedVariable logged("TAVREN_PRESENT_LOG", log);
    SdlBackend backend;
    std::string error;
    ASSERT_TRUE(backend.Start(WindowSpec{"Form1", 312, 213}, error)) << error;
    std::vector<uint8_t> page(static_cast<size_t>(kDisplayWidth) * 4 * kDisplayHeight, 0x40);
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(backend.Present(PageView{page.data(), kDisplayWidth * 4}, error)) << error;
  }
  const std::string text = ReadFile(log);
  ASSERT_EQ(text.rfind("driver dummy renderer ", 0), 0u) << text;
  std::vector<double> times;
  for (size_t at = text.find("\npresent "); at != std::string::npos;
       at = text.find("\npresent ", at + 1)) {
    double time = 0;
    int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "\npresent %lf window %dx%d output %dx%d", &time,
                          &windowW, &windowH, &outputW, &outputH),
              5)
        << text;
    EXPECT_EQ(windowW, 312);
    EXPECT_EQ(windowH, 213);
    EXPECT_GT(outputW, 0);
    EXPECT_GT(outputH, 0);
    times.push_back(time);
  }
  ASSERT_EQ(times.size(), 2u) << text;
  EXPECT_LE(times[0], times[1]);
}

// The first line says where a sharp picture is made: on the processor for SDL's own software
// renderer, the one the dummy driver has, and the same for every scale (the line is written
// before any page, whatever the scale turns out to need).
TEST(SdlPresentLog, TheFirstLineSaysTheSoftwareRendererMakesSharpOnTheProcessor) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TempDir dir;
  const std::string log = dir.path + "/presents.log";
  for (const Scale scale : {Scale::Sharp, Scale::Integer}) {
    {
      const ScopedVariable logged("TAVREN_PRESENT_LOG", log);
      SdlBackend backend(Presentation{scale, 0, 0});
      std::string error;
      ASSERT_TRUE(backend.Start(WindowSpec{"Form1", 312, 213}, error)) << error;
    }
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "driver dummy renderer software, sharp on the processor")
        << ScaleName(scale);
  }
}

// A link where the log goes is replaced when the log is complete, never written through.
TEST(SdlPresentLog, ALinkInItsPlaceIsReplacedNotFollowed) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TempDir dir;
  const std::string log = dir.path + "/presents.log", victim = dir.path + "/victim";
  SaveFile(victim, {'k', 'e', 'e', 'p'});
  std::filesystem::create_symlink(victim, log);
  {
    const ScopedVariable logged("TAVREN_PRESENT_LOG", log);
    SdlBackend backend;
    std::string error;
    ASSERT_TRUE(backend.Start(WindowSpec{"Form1", 312, 213}, error)) << error;
    std::vector<uint8_t> page(static_cast<size_t>(kDisplayWidth) * 4 * kDisplayHeight, 0x40);
    ASSERT_TRUE(backend.Present(PageView{page.data(), kDisplayWidth * 4}, error)) << error;
  }
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(log));
  EXPECT_EQ(ReadFile(log).rfind("driver dummy renderer ", 0), 0u) << ReadFile(log);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST(SdlPresentLog, AFileThatCannotBeWrittenStopsTheStartNamingIt) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TempDir dir;
  const std::string log = dir.path + "/no-such-folder/presents.log";
  const ScopedVariable logged("TAVREN_PRESENT_LOG", log);
  SdlBackend backend;
  std::string error;
  EXPECT_FALSE(backend.Start(WindowSpec{"Form1", 312, 213}, error));
  EXPECT_NE(error.find(log), std::string::npos) << error;
}

// tavren under a file size limit its log's first line does not fit, SIGXFSZ at its default as a
// shell may leave it: one line naming the log, status 1, and no temporary file, where the
// signal once ended the show with no word. Its words reach the output through a pipe, which
// the limit does not hold, and its status follows them.
TEST(SdlPresentLog, ALogPastTheFileSizeLimitIsSaidInOneLine) {
  TempDir dir;
  const std::string log = dir.path + "/presents.log", output = dir.path + "/output";
  ASSERT_EQ(RunCommand({"env", "--default-signal=XFSZ", "/bin/sh", "-c",
                        "{ (ulimit -f 0 && exec \"$0\" \"$@\"); echo \"status $?\"; } 2>&1 | cat",
                        TAVREN_BINARY, "--window"},
                       std::chrono::seconds(30),
                       {"SDL_VIDEODRIVER=dummy", "TAVREN_PRESENT_LOG=" + log}, output),
            0);
  EXPECT_EQ(ReadFile(output), "Run-time error: the present log: cannot write " + log +
                                  ": File too large\nstatus 1\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    EXPECT_EQ(entry.path().filename(), "output") << entry.path();
}

BACKEND_CONTRACT_TESTS(Sdl, SdlHarness)

}  // namespace
