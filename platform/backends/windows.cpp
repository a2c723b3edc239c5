// The only file that drives a real device on Windows: user32's window and keyboard, GDI's
// drawing of the pixels made here on the processor, and the multimedia timer's clock.
#include "platform/backends/windows.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/windows_text.h"

namespace {

constexpr wchar_t kClassName[] = L"TavrenShow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kFullScreenStyle = WS_POPUP;

HWND Hwnd(void* window) {
  return static_cast<HWND>(window);
}

// Per-monitor DPI awareness: without it the system scales the window's pixels itself, and no
// scaling of ours is exact. Asked for at run time, as a system older than the call lacks it.
void DeclareDpiAwareness() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto set = reinterpret_cast<SetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, by its value: older headers lack the name.
  if (set == nullptr || !set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4))))
    SetProcessDPIAware();
}

// The monitors in the system's order, by their whole rectangles and their work areas.
struct Monitor {
  RECT whole, work;
};
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info))
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back({info.rcMonitor, info.rcWork});
  return TRUE;
}
std::vector<Monitor> Monitors() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

// The window's outer rectangle for a client area of `width` x `height`, centred on `area`.
RECT WindowAround(int32_t width, int32_t height, const RECT& area) {
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  const LONG x = area.left + std::max<LONG>(0, (area.right - area.left - w) / 2);
  const LONG y = area.top + std::max<LONG>(0, (area.bottom - area.top - h) / 2);
  return RECT{x, y, x + w, y + h};
}

// The largest whole multiple of the page whose window fits a work area; 0 when none does.
int LargestWindow(const RECT& work) {
  int n = 0;
  for (;;) {
    RECT r{0, 0, kDisplayWidth * (n + 1), kDisplayHeight * (n + 1)};
    AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
    if (r.right - r.left > work.right - work.left || r.bottom - r.top > work.bottom - work.top)
      return n;
    ++n;
  }
}

WindowSpec formWindow{"", 0, 0};
std::wstring formTitle;

}  // namespace

// The window's messages, as user32 hands them to the window procedure.
struct WindowsBackendEvents {
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<WindowsBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, w, l);
    switch (message) {
      case WM_KEYDOWN:
        if (w == VK_ESCAPE) self->escapeLatched_ = true;
        return 0;
      case WM_SYSKEYDOWN:
        // Alt+Enter: the switch is made at the next poll, between two of the show's frames.
        if (w == VK_RETURN && (l & (1 << 29)) != 0) {
          if (self->screenTaken_) self->switchAsked_ = true;
          return 0;
        }
        break;
      case WM_SYSCHAR:
        if (w == VK_RETURN) return 0;  // no beep for Alt+Enter
        break;
      case WM_CLOSE:
        // Full screen there is nothing to close; a window closed ends the show as Escape does.
        if (!self->FullScreen()) self->escapeLatched_ = true;
        return 0;
      case WM_DESTROY:
        self->destroyed_ = true;
        return 0;
      case WM_SETCURSOR:
        if (self->FullScreen() && LOWORD(l) == HTCLIENT) {
          SetCursor(nullptr);
          return TRUE;
        }
        break;
      case WM_ERASEBKGND:
        return 1;  // every page covers the whole client area
      case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
      }
      default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
  }
};

WindowsBackend::WindowsBackend(Presentation presentation, std::string appDirectory)
    : presentation_(presentation), appDirectory_(std::move(appDirectory)) {}

WindowsBackend::~WindowsBackend() {
  if (!started_) return;
  if (pointerHidden_) ShowCursor(TRUE);
  if (window_ != nullptr && !destroyed_ && IsWindow(Hwnd(window_))) {
    SetWindowLongPtrW(Hwnd(window_), GWLP_USERDATA, 0);
    DestroyWindow(Hwnd(window_));
  }
  timeEndPeriod(1);
}

bool WindowsBackend::Check(const Presentation& presentation, std::string& error) {
  if (presentation.display == 0 && presentation.window == 0) return true;
  DeclareDpiAwareness();
  const std::vector<Monitor> monitors = Monitors();
  const auto count = static_cast<int>(monitors.size());
  if (presentation.display >= std::max(count, 1)) {
    error = "there is no monitor " + std::to_string(presentation.display) + ": there " +
            (count == 1
                 ? "is 1 monitor, 0"
                 : "are " + std::to_string(count) + " monitors, 0 to " + std::to_string(count - 1));
    return false;
  }
  if (presentation.window > 0 && !monitors.empty()) {
    const RECT& work = monitors[static_cast<size_t>(presentation.display)].work;
    const int largest = LargestWindow(work);
    if (presentation.window > largest) {
      error = "a window of " + std::to_string(kDisplayWidth * presentation.window) + " x " +
              std::to_string(kDisplayHeight * presentation.window) +
              " does not fit: the desktop of monitor " + std::to_string(presentation.display) +
              " has room for " + std::to_string(work.right - work.left) + " x " +
              std::to_string(work.bottom - work.top) +
              (largest >= 1 ? "; the largest that fits is --window " + std::to_string(largest)
                            : ", less than one page of " + std::to_string(kDisplayWidth) + " x " +
                                  std::to_string(kDisplayHeight));
      return false;
    }
  }
  return true;
}

bool WindowsBackend::Start(const WindowSpec& window, std::string& error) {
  DeclareDpiAwareness();
  formWindow = window;
  formTitle = Wide(window.title);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = WindowsBackendEvents::Procedure;
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  type.lpszClassName = kClassName;
  type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error = "cannot register the window's class: " + SystemReason(GetLastError());
    return false;
  }
  const std::vector<Monitor> monitors = Monitors();
  const RECT area = monitors.empty() ? RECT{0, 0, 640, 480} : monitors.front().work;
  const RECT r = WindowAround(window.width, window.height, area);
  const HWND made =
      CreateWindowExW(0, kClassName, formTitle.c_str(), kWindowStyle, r.left, r.top,
                      r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (made == nullptr) {
    error = "cannot make the window: " + SystemReason(GetLastError());
    return false;
  }
  window_ = made;
  SetWindowLongPtrW(made, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  clientWidth_ = window.width;
  clientHeight_ = window.height;
  // The system's timer at its finest, for the clock and its rests.
  timeBeginPeriod(1);
  started_ = true;
  return true;
}

void WindowsBackend::ShowWindow() {
  if (destroyed_) return;
  ::ShowWindow(Hwnd(window_), SW_SHOW);
  SetForegroundWindow(Hwnd(window_));
  UpdateWindow(Hwnd(window_));
}

bool WindowsBackend::EnterFullScreen(std::string&) {
  screenTaken_ = true;
  windowed_ = presentation_.window > 0;
  Place();
  return true;
}

void WindowsBackend::LeaveFullScreen() {
  screenTaken_ = false;
  windowed_ = false;
  Place();
}

void WindowsBackend::Place() {
  if (destroyed_) return;
  const HWND window = Hwnd(window_);
  const std::vector<Monitor> monitors = Monitors();
  const size_t index = static_cast<size_t>(presentation_.display);
  const Monitor monitor = index < monitors.size() ? monitors[index]
                          : monitors.empty()      ? Monitor{{0, 0, 640, 480}, {0, 0, 640, 480}}
                                                  : monitors.front();
  const bool full = FullScreen();
  if (full) {
    SetWindowLongPtrW(window, GWL_STYLE, kFullScreenStyle | WS_VISIBLE);
    const RECT& m = monitor.whole;
    SetWindowPos(window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    clientWidth_ = m.right - m.left;
    clientHeight_ = m.bottom - m.top;
  } else {
    int32_t width = formWindow.width, height = formWindow.height;
    if (screenTaken_) {  // the show in a window: --window N's, or the largest that fits
      const int n = presentation_.window > 0 ? presentation_.window
                                             : std::max(1, LargestWindow(monitor.work));
      width = kDisplayWidth * n;
      height = kDisplayHeight * n;
    }
    SetWindowLongPtrW(window, GWL_STYLE, kWindowStyle | (IsWindowVisible(window) ? WS_VISIBLE : 0));
    const RECT r = WindowAround(width, height, monitor.work);
    SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
    clientWidth_ = width;
    clientHeight_ = height;
  }
  // The pointer hidden over a full screen, shown again over a window.
  if (full != pointerHidden_) {
    ShowCursor(full ? FALSE : TRUE);
    pointerHidden_ = full;
    // Now, not at the pointer's next move: the system sets a window's cursor only then.
    SetCursor(full ? nullptr : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  }
  screen_.reset();
}

void WindowsBackend::SwitchScreen() {
  switchAsked_ = false;
  if (!screenTaken_) return;
  windowed_ = !windowed_;
  Place();
}

bool WindowsBackend::Present(PageView page, std::string& error) {
  if (destroyed_ || !IsWindow(Hwnd(window_))) {
    if (displayLost_.empty()) displayLost_ = "the window was destroyed";
    error = displayLost_;
    return false;
  }
  return Draw(page, error);
}

bool WindowsBackend::Draw(PageView page, std::string& error) {
  const int32_t cw = clientWidth_, ch = clientHeight_;
  if (cw <= 0 || ch <= 0) return true;
  // The screen's room makes the client area; the frame keeps the page before's, so only what
  // this page changes is made again.
  if (screen_ == nullptr || screen_->Width() != cw || screen_->Height() != ch) {
    screen_ = std::make_unique<ScreenFrame>(cw, ch, presentation_.scale);
    frame_.assign(static_cast<size_t>(cw) * ch * 4, 0);
  }
  const ScreenFrame::Area area = screen_->Keep(page);
  screen_->Draw(page, area, frame_.data() + (static_cast<size_t>(area.top) * cw + area.left) * 4,
                cw * 4);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = cw;
  info.bmiHeader.biHeight = -ch;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC dc = GetDC(Hwnd(window_));
  if (dc == nullptr) {
    error = "cannot draw on the window: " + SystemReason(GetLastError());
    return false;
  }
  const int drawn =
      SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(cw), static_cast<DWORD>(ch), 0, 0, 0,
                        static_cast<UINT>(ch), frame_.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(Hwnd(window_), dc);
  GdiFlush();
  if (drawn == 0) {
    if (destroyed_ || !IsWindow(Hwnd(window_))) {
      displayLost_ = "the window was destroyed";
      error = displayLost_;
    } else {
      error = "cannot draw on the window: " + SystemReason(GetLastError());
    }
    return false;
  }
  return true;
}

void WindowsBackend::PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void WindowsBackend::TakeKeys() {
  // Only the keyboard's messages: the rest wait for PumpMessages, as the show expects.
  MSG message;
  while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // A close asked for by the system's menu or the title bar's button arrives as a message too.
  while (PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) DispatchMessageW(&message);
}

bool WindowsBackend::EscapePressed() {
  if (!destroyed_) TakeKeys();
  if (switchAsked_) SwitchScreen();
  const bool down =
      (::GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0 && GetForegroundWindow() == Hwnd(window_);
  const bool pressed = escapeLatched_ || down;
  escapeLatched_ = false;
  return pressed;
}

uint32_t WindowsBackend::Ticks() {
  return static_cast<uint32_t>(clock_.Reading([] { return static_cast<uint64_t>(timeGetTime()); },
                                              [](uint64_t ms) {
                                                while (static_cast<uint64_t>(timeGetTime()) == ms)
                                                  Sleep(1);
                                              }));
}

std::string WindowsBackend::AppDirectory() {
  return appDirectory_.empty() ? ExecutableDirectory() : appDirectory_;
}
