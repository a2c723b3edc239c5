// The backend contract on the null backend, the template a new backend starts from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/null.h"
#include "tests/backend_contract.h"

namespace {

class NullHarness {
 public:
  static constexpr Promise kBreaks = Promise::None;
  Backend& backend() { return backend_; }
  // This backend reads no keyboard, and its display cannot be lost: those checks are skipped.
  bool TapEscape() { return false; }
  bool LoseDisplay() { return false; }
  // The window as the backend keeps it, there being no system to ask.
  WindowSeen Window() {
    return {backend_.title, backend_.width, backend_.height, backend_.shown, backend_.fullScreen};
  }
  std::optional<std::vector<uint8_t>> LastPage() { return std::nullopt; }  // it keeps none
  std::string ExpectedAppDirectory() { return ExecutableDirectory(); }

 private:
  NullBackend backend_;
};

BACKEND_CONTRACT_TESTS(Null, NullHarness)

}  // namespace
