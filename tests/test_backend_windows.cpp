// The Windows backend in the Windows build, under Wine or on Windows itself: the backend
// contract, the harness reading the window as user32 has it. The lost display is the window
// destroyed in this process: under Wine a window closed from outside is never seen, and killing
// the X server ends the process inside Wine before the program can speak.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/backends/windows.h"
#include "platform/windows_text.h"
#include "tests/backend_contract.h"

namespace {

class WindowsHarness {
 public:
  static constexpr Promise kBreaks = Promise::None;
  Backend& backend() { return backend_; }
  HWND Hwnd() const { return static_cast<HWND>(backend_.Window()); }
  // A press and release of Escape as the keyboard's driver queues them.
  bool TapEscape() {
    PostMessageW(Hwnd(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(Hwnd(), WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
    return true;
  }
  bool LoseDisplay() { return DestroyWindow(Hwnd()) != 0; }
  WindowSeen Window() {
    WindowSeen seen;
    const HWND window = Hwnd();
    if (window == nullptr || !IsWindow(window)) return seen;
    wchar_t title[256] = L"";
    GetWindowTextW(window, title, 256);
    seen.title = Utf8(title);
    RECT client{};
    GetClientRect(window, &client);
    seen.width = client.right - client.left;
    seen.height = client.bottom - client.top;
    seen.shown = IsWindowVisible(window) != 0;
    // Full screen is a borderless window over the whole monitor.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT outer{};
    GetWindowRect(window, &outer);
    seen.fullScreen = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) == 0 &&
                      EqualRect(&outer, &monitor.rcMonitor);
    return seen;
  }
  std::optional<std::vector<uint8_t>> LastPage() { return std::nullopt; }
  std::string ExpectedAppDirectory() { return ExecutableDirectory(); }

 private:
  WindowsBackend backend_;
};

BACKEND_CONTRACT_TESTS(Windows, WindowsHarness)

}  // namespace
