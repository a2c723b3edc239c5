// The host services the show calls besides the display interface. Each goes to the backend;
// those that can fail report their failures like the display calls do.
#include "platform/host.h"

#include <unistd.h>

#include <climits>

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
  return call::Run("ShowMainWindow", call::Nothing, [] {
    Session& s = Session::Current();
    s.backend.ShowWindow();
    s.display.windowVisible = true;
    return DD_OK;
  });
}

HRESULT MainWindowHandle(int32_t* handle) {
  *handle = 0;
  HRESULT status = DD_OK;
  if (!call::Injected("MainWindowHandle", status)) *handle = Session::kMainWindowHandle;
  call::Report("MainWindowHandle", call::Nothing, FAILED(status) ? status : *handle);
  return status;
}

HRESULT AppDirectory(std::string* directory) {
  directory->clear();
  HRESULT status = DD_OK;
  if (!call::Injected("AppDirectory", status))
    *directory = Session::Current().backend.AppDirectory();
  call::Report(
      "AppDirectory", [&] { return "\"" + *directory + "\""; }, status);
  return status;
}

void PumpMessages() {
  Session::Current().backend.PumpMessages();
  call::Report("PumpMessages", call::Nothing, 0);
}

void TerminateProgram() {
  call::Report("TerminateProgram", call::Nothing, 0);
  throw ProgramTerminated{};
}

uint32_t GetTickCount() {
  return Session::Current().backend.Ticks();
}

int16_t GetAsyncKeyState(int32_t virtualKey) {
  int16_t result = 0;
  if (virtualKey == VK_ESCAPE && Session::Current().backend.EscapePressed()) result = kKeyDown;
  call::Report(
      "GetAsyncKeyState", [&] { return std::to_string(virtualKey); },
      static_cast<uint16_t>(result));
  return result;
}

std::string Backend::AppDirectory() {
  return ExecutableDirectory();
}

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string full(path, static_cast<size_t>(n));
  const size_t slash = full.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string() : full.substr(0, slash);
}
