// The backend contract on the memory backend, and on two backends broken for the purpose from
// it, where the check of the promise each breaks must fail. The SDL backend's instance is in
// test_backend_sdl.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/memory.h"
#include "tests/backend_contract.h"

namespace {

// A clock that goes back 1 ms at its tenth reading and runs on from there.
class ClockGoingBack : public MemoryBackend {
 public:
  using MemoryBackend::MemoryBackend;
  uint32_t Ticks() override { return MemoryBackend::Ticks() - (readings >= 10 ? 2 : 0); }
};

// A keyboard read only as the key is now: a press and release between two polls is lost.
class EscapeLost : public MemoryBackend {
 public:
  using MemoryBackend::MemoryBackend;
  bool EscapePressed() override {
    MemoryBackend::EscapePressed();
    return false;
  }
};

template <class Memory, Promise breaks>
class MemoryHarness {
 public:
  static constexpr Promise kBreaks = breaks;
  // Near the end of 32 bits, so that the clock's check reads across the wrap.
  MemoryHarness() : backend_(Options()) {}
  Backend& backend() { return backend_; }
  bool TapEscape() {
    backend_.TapEscape();
    return true;
  }
  bool LoseDisplay() {
    backend_.LoseDisplay();
    return true;
  }
  WindowSeen Window() {
    return {backend_.windowTitle, backend_.windowWidth, backend_.windowHeight, backend_.windowShown,
            backend_.fullScreen};
  }
  std::optional<std::vector<uint8_t>> LastPage() {
    if (backend_.pages.empty()) return std::nullopt;
    return backend_.pages.back();
  }
  std::string ExpectedAppDirectory() { return ExecutableDirectory(); }

 private:
  static MemoryBackend::Options Options() {
    MemoryBackend::Options options;
    options.clockStart = 0xFFFFFFF0u;
    return options;
  }
  Memory backend_;
};

using MemoryKept = MemoryHarness<MemoryBackend, Promise::None>;
using ClockBroken = MemoryHarness<ClockGoingBack, Promise::Clock>;
using EscapeBroken = MemoryHarness<EscapeLost, Promise::EscapeLatch>;

BACKEND_CONTRACT_TESTS(Memory, MemoryKept)
BACKEND_CONTRACT_TESTS(BrokenClock, ClockBroken)
BACKEND_CONTRACT_TESTS(BrokenEscape, EscapeBroken)

}  // namespace
