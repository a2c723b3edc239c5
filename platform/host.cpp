// The host services the show calls besides the display interface. Each goes to the backend;
// those that can fail report their failures like the display calls do.
#include "platform/host.h"

#include "platform/call.h"

namespace {

// The escape key's result: the high bit for a key held down, the low bit for a press since the
// previous query. Both report the same here: the backend merges them.
constexpr int16_t kKeyDown = static_cast<int16_t>(0x8001);

}  // namespace

RuntimeError::RuntimeError(Failure failure)
    : std::runtime_error(failure.operation + " failed with " + call::StatusText(failure.status) +
                         ": " + failure.reason),
      failure_(std::move(failure)) {}

void Check(HRESULT status) {
  if (FAILED(status)) throw RuntimeError(Session::Current().lastFailure);
}

HRESULT ShowMainWindow() {
  return call::Run(Op::ShowMainWindow, [] {
    Session& s = Session::Current();
    s.backend.ShowWindow();
    s.display.windowVisible = true;
    return DD_OK;
  });
}

HRESULT MainWindowHandle(int32_t* handle) {
  *handle = 0;
  // The handle is the call's value, a success status as far as the caller's check goes.
  const HRESULT value = call::Run(Op::MainWindowHandle, [&] {
    *handle = Session::kMainWindowHandle;
    return static_cast<HRESULT>(*handle);
  });
  return FAILED(value) ? value : DD_OK;
}

HRESULT AppDirectory(std::string* directory) {
  directory->clear();
  return call::Run(
      Op::AppDirectory,
      [&] {
        *directory = Session::Current().backend.AppDirectory();
        return DD_OK;
      },
      call::Quoted{*directory});
}

void PumpMessages() {
  call::Run(Op::PumpMessages, [] { Session::Current().backend.PumpMessages(); });
}

void TerminateProgram() {
  call::Run(Op::TerminateProgram, [] {});
  throw ProgramTerminated{};
}

uint32_t GetTickCount() {
  return Session::Current().backend.Ticks();
}

int16_t GetAsyncKeyState(int32_t virtualKey) {
  return call::Run(
      Op::GetAsyncKeyState,
      [&] {
        return virtualKey == VK_ESCAPE && Session::Current().backend.EscapePressed() ? kKeyDown
                                                                                     : int16_t{0};
      },
      virtualKey);
}
