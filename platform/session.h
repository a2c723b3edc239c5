// The state of one run of the platform: the backend in use, what the display and the window are
// doing, and the last failure. The host run time opens a session; the platform's calls use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/ddraw_types.h"

class DirectX7;

// What a failed call reports: the operation, its status and why.
struct Failure {
  std::string operation;
  HRESULT status = DD_OK;
  std::string reason;
};

struct DisplayState {
  bool windowVisible = false;
  uint32_t cooperativeLevel = DDSCL_NORMAL;
  bool modeSet = false;  // 640 x 480 x 32 in force
};

class Session {
 public:
  explicit Session(Backend& backend);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session of this run; only valid between the construction and destruction of one.
  static Session& Current();
  static bool Active();

  Backend& backend;
  DisplayState display;
  Failure lastFailure;
  static constexpr int32_t kMainWindowHandle = 1;

  // Objects live until the session ends, as a process's do until it exits.
  std::vector<std::unique_ptr<DirectX7>> roots;
  int32_t surfacesMade = 0;
};

// Helpers for the platform's own calls.
namespace call {
// True when the backend asks for `operation` to fail; the failure is then recorded.
bool Injected(std::string_view operation, HRESULT& status);
// Records a failure of `operation` and returns its status.
HRESULT Fail(std::string_view operation, HRESULT status, std::string reason);
// Tells the backend of a call; `describe` spells out its arguments and results, and runs only
// when the backend records them, so frames pay nothing for it otherwise.
template <class Describe>
void Report(std::string_view operation, Describe describe, int64_t result) {
  Backend& backend = Session::Current().backend;
  backend.Called(operation, backend.WantsCallDetails() ? describe() : std::string(), result);
}
// Runs one platform call: a failure injected by the backend stands in for `body`.
template <class Describe, class Body>
HRESULT Run(std::string_view operation, Describe describe, Body body) {
  HRESULT status;
  if (!Injected(operation, status)) status = body();
  Report(operation, describe, status);
  return status;
}
inline std::string Nothing() {
  return {};
}
std::string Hex(uint32_t value);         // 0x53
std::string StatusText(int64_t status);  // 0x88760005
}  // namespace call
