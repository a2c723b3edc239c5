// How every platform call is made: a failure asked for by the observer stands in for its body,
// a failure records its reason in the session, and the observer is told of the call with its
// arguments spelled out by one formatter. A call's body holds only its work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/operations.h"
#include "platform/session.h"

class DirectDrawSurface7;

namespace call {

// Records a failure of `op` and returns its status.
HRESULT Fail(Op op, HRESULT status, std::string reason);

// Argument kinds whose trace text differs from their type's.
struct Hex {
  uint32_t value;  // 0x53
};
struct Quoted {
  const std::string& text;  // "text"
};
struct Made {
  DirectDrawSurface7* const& surface;  // the surface a call made or found; nothing when none
};

// Each appends one argument's trace text after a space; an output not made appends nothing.
void Append(std::string& line, int32_t value);
void Append(std::string& line, uint32_t value);
void Append(std::string& line, Hex value);
void Append(std::string& line, Quoted value);
void Append(std::string& line, const DirectDrawSurface7* surface);  // surface#N, or none
void Append(std::string& line, Made made);
void Append(std::string& line, const RECT& r);
void Append(std::string& line, const DDSCAPS2& caps);
void Append(std::string& line, const DDCOLORKEY& key);
void Append(std::string& line, const DDSURFACEDESC2& desc);

std::string StatusText(int64_t result);  // 0x88760005
std::string HexText(uint32_t value);     // 0x53
std::string RectText(const RECT& r);     // (0,0,640,480)

inline int64_t TraceValue(HRESULT status) {
  return status;
}
inline int64_t TraceValue(int16_t keyState) {
  return static_cast<uint16_t>(keyState);
}

// The one formatter of trace lines: "Name args -> 0x00000000".
template <class... Args>
void Report(CallObserver& observer, Op op, int64_t result, const Args&... args) {
  std::string line;
  if (observer.wantsLines) {
    line = OpName(op);
    (Append(line, args), ...);
    line += " -> " + StatusText(result);
  }
  observer.Called(CallRecord{op, result, std::move(line)});
}

// Marks a call as the one in progress in the session while it lives, then the outer call again.
class InProgress {
 public:
  InProgress(Session& session, Op op)
      : session_(session), outer_(std::exchange(session.callInProgress, op)) {}
  ~InProgress() { session_.callInProgress = outer_; }
  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;

 private:
  Session& session_;
  std::optional<Op> outer_;
};

// Runs one call of `op`; its arguments are spelled out after the body, so outputs show too.
template <class Body, class... Args>
auto Run(Op op, Body body, const Args&... args) {
  using Result = decltype(body());
  Session& session = Session::Current();
  const InProgress running(session, op);
  CallObserver* observer = session.observer;
  if constexpr (std::is_void_v<Result>) {
    body();
    if (observer != nullptr) Report(*observer, op, 0, args...);
  } else {
    Result result;
    if constexpr (std::is_same_v<Result, HRESULT>) {
      if (observer != nullptr && Describe(op).reportsStatus && observer->FailCall(op))
        result = Fail(op, DDERR_GENERIC, "failure injected on request");
      else
        result = body();
    } else {
      result = body();
    }
    if (observer != nullptr) Report(*observer, op, TraceValue(result), args...);
    return result;
  }
}

}  // namespace call
