// The only file that drives a real device: SDL2's window, renderer, keyboard and clock.
#include "platform/backends/sdl.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <sys/stat.h>
#include <time.h>
#if SHOW_WITH_WAYLAND && defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <wayland-client-core.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Drivers SDL falls back to when no real display can be opened; they show nothing.
bool ShowsNothing(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0;
}

#if SHOW_WITH_X11 && defined(SDL_VIDEO_DRIVER_X11)
// Xlib's handler for a broken connection to the X server. It must not return (Xlib would end
// the process with a message of its own), and no failure can travel back from it through
// SDL's and Xlib's frames; so it reports the loss as the failure of the operation in progress
// and ends the program there.
int XServerLost(Display* display) {
  EndWithLostDisplay(std::string("the connection to the X server ") + DisplayString(display) +
                     " was lost");
}

// The show's window as the X server knows it, once made; 0 before.
unsigned long shownWindow = 0;
// The handler that was there before ours: Xlib's own, which prints its five lines and exits.
XErrorHandler earlierHandler = nullptr;

// Xlib's handler of a request the X server refused. When another program destroys the window
// (xdotool windowclose), the next request on it fails (BadDrawable, BadWindow) inside SDL or
// the GL library, which cannot be told to stop; so the loss is reported as the operation's
// failure here, as a lost server is. Any other refusal is left to the handler before ours.
int XRequestRefused(Display* display, XErrorEvent* event) {
  const bool ours = shownWindow != 0 && event->resourceid == shownWindow &&
                    (event->error_code == BadWindow || event->error_code == BadDrawable);
  if (!ours) return earlierHandler != nullptr ? earlierHandler(display, event) : 0;
  char error[80] = "";
  XGetErrorText(display, event->error_code, error, sizeof error);
  // Xlib names its core requests; an extension's is told by its numbers.
  char code[16], request[80] = "";
  std::snprintf(code, sizeof code, "%d", event->request_code);
  if (event->request_code < 128)
    XGetErrorDatabaseText(display, "XRequest", code, code, request, sizeof request);
  else
    std::snprintf(request, sizeof request, "request %d.%d", event->request_code, event->minor_code);
  EndWithLostDisplay(std::string("the window was destroyed by another program (the X server "
                                 "refused ") +
                     request + ": " + error + ")");
}
#endif

// Hidden until the host shows it. On a screen scaled up (a HiDPI monitor under Wayland), the
// drawable has the screen's real pixels rather than the window's points, so the page is drawn
// once, sharp, instead of being drawn small and enlarged by the compositor.
constexpr Uint32 kWindowFlags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;

// The monotonic clock, which the resting clock sleeps on and the present log times by.
timespec MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// An environment variable's value, or null when it is unset or empty.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The drivers the program asks SDL for, or null to leave the choice to SDL. Without a runtime
// directory no Wayland compositor can be reached, and probing for one only makes its library
// print an error of its own; so then only the other real displays are tried.
const char* ChosenDrivers() {
  if (Setting("SDL_VIDEODRIVER") == nullptr && Setting("WAYLAND_DISPLAY") == nullptr &&
      Setting("XDG_RUNTIME_DIR") == nullptr)
    return "x11,kmsdrm";
  return nullptr;
}

// What SDL was given to open a display: the drivers in the order tried, the X display and the
// Wayland socket, as the people at the screen can check them.
std::string WhatWasTried() {
  std::string drivers;
  if (const char* asked = Setting("SDL_VIDEODRIVER")) {
    drivers = std::string(asked) + " (SDL_VIDEODRIVER)";
  } else if (const char* chosen = ChosenDrivers()) {
    drivers = chosen;
  } else {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const char* driver = SDL_GetVideoDriver(i);
      if (ShowsNothing(driver)) continue;
      if (!drivers.empty()) drivers += ',';
      drivers += driver;
    }
  }
  const char* x = Setting("DISPLAY");
  const bool one = drivers.find(',') == std::string::npos;
  std::string tried = std::string(one ? "SDL's driver " : "SDL's drivers ") + drivers +
                      (one ? " did not open (" : " opened none (") +
                      (x != nullptr ? std::string("DISPLAY=") + x : "DISPLAY is not set") + "; ";
  // Where the Wayland client library looks: WAYLAND_DISPLAY as a path, or that name (by
  // default wayland-0) in the runtime directory.
  const char* name = Setting("WAYLAND_DISPLAY");
  const char* runtime = Setting("XDG_RUNTIME_DIR");
  std::string socket;
  if (name != nullptr && name[0] == '/') {
    socket = name;
  } else if (runtime != nullptr) {
    socket = std::string(runtime) + "/" + (name != nullptr ? name : "wayland-0");
  } else {
    return tried +
           (name != nullptr
                ? "WAYLAND_DISPLAY=" + std::string(name) + " but XDG_RUNTIME_DIR is not set"
                : std::string("no Wayland socket: WAYLAND_DISPLAY and "
                              "XDG_RUNTIME_DIR are not set")) +
           ")";
  }
  struct stat info {};
  const bool present = stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
  return tried + "Wayland socket " + socket + (present ? "" : ", which does not exist") + ")";
}

// Opens SDL's video with the program's choices made first; false with SDL's reason.
bool OpenVideo(std::string& error) {
  // Ctrl+C and SIGTERM keep their usual meaning: a show that only polls Escape would never see
  // the quit event SDL would turn them into.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  if (const char* chosen = ChosenDrivers()) SDL_SetHint(SDL_HINT_VIDEODRIVER, chosen);
#if SHOW_WITH_X11 && defined(SDL_VIDEO_DRIVER_X11)
  // Before SDL opens its connection, so that a server lost at any moment is reported as ours.
  XSetIOErrorHandler(&XServerLost);
  // Also before: SDL keeps the handler it finds and calls it after its own.
  if (earlierHandler == nullptr) earlierHandler = XSetErrorHandler(&XRequestRefused);
#endif
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

// --- Presentation: which monitor, full screen or a window, and the page's place on it.

std::string Monitors(int count) {
  if (count == 1) return "this system has 1 monitor, number 0";
  return "this system has " + std::to_string(count) + " monitors, numbered 0 to " +
         std::to_string(count - 1);
}

// Where the main window opens: the system's choice on the first monitor, as it always has; the
// middle of any other.
int WindowPosition(const Presentation& presentation) {
  if (presentation.display == 0 && presentation.window == 0) return SDL_WINDOWPOS_UNDEFINED;
  return static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(presentation.display));
}

// The room a window may take on a monitor: its desktop less the system's panels.
SDL_Rect DesktopArea(int display) {
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0)
    SDL_GetDisplayBounds(display, &area);
  return area;
}

// The largest whole multiple of the page whose window fits on a monitor's desktop; 0 when not
// even the page does.
int LargestWindow(int display) {
  const SDL_Rect area = DesktopArea(display);
  return std::min(area.w / kDisplayWidth, area.h / kDisplayHeight);
}

// Whether `renderer` draws on the processor: SDL's own software renderer, or OpenGL by one of
// Mesa's rasterisers without a graphics device (llvmpipe, softpipe, the old swrast), as on a
// virtual display or a machine without a driver for its graphics. `gl` gets the OpenGL
// renderer's name, when there is one.
bool DrawsOnProcessor(SDL_Renderer* renderer, std::string& gl) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
      (info.name != nullptr && std::strcmp(info.name, "software") == 0))
    return true;
  // SDL's OpenGL renderers keep their context current on this thread from their creation.
  if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0 ||
      SDL_GL_GetCurrentContext() == nullptr)
    return false;
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const GLubyte* name = getString != nullptr ? getString(GL_RENDERER) : nullptr;
  if (name == nullptr) return false;
  gl = reinterpret_cast<const char*>(name);
  for (const char* rasteriser : {"llvmpipe", "softpipe", "Software Rasterizer"})
    if (gl.find(rasteriser) != std::string::npos) return true;
  return false;
}

}  // namespace

bool SdlBackend::Check(const Presentation& presentation, std::string& error) {
  if (presentation.display == 0 && presentation.window == 0) return true;
  std::string reason;
  if (!OpenVideo(reason)) return true;  // Start says there is no display, as without options
  const int monitors = SDL_GetNumVideoDisplays();
  bool ok = true;
  if (presentation.display >= std::max(monitors, 1)) {
    error =
        "there is no monitor " + std::to_string(presentation.display) + ": " + Monitors(monitors);
    ok = false;
  } else if (presentation.window > 0) {
    const SDL_Rect area = DesktopArea(presentation.display);
    const int largest = LargestWindow(presentation.display);
    if (presentation.window > largest) {
      const std::string desktop = "the desktop of monitor " + std::to_string(presentation.display) +
                                  " has room for " + std::to_string(area.w) + " x " +
                                  std::to_string(area.h);
      error = "a window of " + std::to_string(kDisplayWidth * presentation.window) + " x " +
              std::to_string(kDisplayHeight * presentation.window) + " does not fit: " + desktop +
              (largest >= 1 ? "; the largest that fits is --window " + std::to_string(largest)
                            : ", less than one page of " + std::to_string(kDisplayWidth) + " x " +
                                  std::to_string(kDisplayHeight));
      ok = false;
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

SdlBackend::~SdlBackend() {
  // The log takes its name once it is whole; a failure here has no one left to tell.
  if (presentLog_ != nullptr) {
    std::string error;
    presentLog_->Commit(error);
  }
  // Without its display there is nothing to give back, and SDL would wait on it.
  if (!started_ || !displayLost_.empty()) return;
  SDL_DelEventWatch(&SdlBackend::WatchEvent, this);
  if (pointerHidden_) SDL_ShowCursor(SDL_ENABLE);
  if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlBackend::Start(const WindowSpec& window, std::string& error) {
  if (!OpenVideo(error)) {
    error = "no display: " + WhatWasTried() + ": " + error;
    noDisplay_ = true;
    return false;
  }
  started_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (ShowsNothing(driver) && Setting("SDL_VIDEODRIVER") == nullptr) {
    error = "no display: " + WhatWasTried() + "; only its '" + (driver ? driver : "?") +
            "' driver could be opened, which shows nothing";
    noDisplay_ = true;
    return false;
  }
  windowWidth_ = window.width;
  windowHeight_ = window.height;
  windowed_ = presentation_.window > 0;
  const int position = WindowPosition(presentation_);
  window_ = SDL_CreateWindow(std::string(window.title).c_str(), position, position, windowWidth_,
                             windowHeight_, kWindowFlags);
  if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ != nullptr)
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 kDisplayWidth, kDisplayHeight);
  if (texture_ == nullptr) {
    error = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  // The program's icon, for the window manager's title bar, task list and switcher; a window
  // without one is still the show's, so a failure here is not one.
  if (icon_.pixels != nullptr) {
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(icon_.pixels), icon_.size, icon_.size, 32, icon_.size * 4,
            SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(window_, icon);
      SDL_FreeSurface(icon);
    }
  }
  if (!OpenPresentLog(driver, error)) return false;
  SDL_SysWMinfo system{};
  SDL_VERSION(&system.version);
  [[maybe_unused]] const bool known = SDL_GetWindowWMInfo(window_, &system) == SDL_TRUE;
#if SHOW_WITH_WAYLAND && defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (known && system.subsystem == SDL_SYSWM_WAYLAND) wayland_ = system.info.wl.display;
#endif
#if SHOW_WITH_X11 && defined(SDL_VIDEO_DRIVER_X11)
  if (known && system.subsystem == SDL_SYSWM_X11) shownWindow = system.info.x11.window;
#endif
  SDL_AddEventWatch(&SdlBackend::WatchEvent, this);
  return true;
}

// Sees every event as it is queued, so a press and release between two polls still counts.
// In a window, a close request is taken as Escape, and for good. Alt+Enter asks for the switch
// between full screen and a window, which the next poll makes: the watch may run inside SDL's
// own handling of events, where the window is not to be changed.
int SdlBackend::WatchEvent(void* self, SDL_Event* event) {
  SdlBackend& backend = *static_cast<SdlBackend*>(self);
  if (event->type == SDL_KEYDOWN) {
    const SDL_Keysym& key = event->key.keysym;
    if (key.scancode == SDL_SCANCODE_ESCAPE) backend.escapeLatched_ = true;
    // A key held down asks once; a second press before the poll takes the first one back.
    if (event->key.repeat == 0 && (key.mod & KMOD_ALT) != 0 &&
        (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER))
      backend.switchAsked_ = !backend.switchAsked_;
  }
  // Only the window's own close event: SDL also sends a quit when a Wayland connection breaks,
  // and that must end the show as a lost display, not as a close.
  if (backend.windowed_ && event->type == SDL_WINDOWEVENT &&
      event->window.event == SDL_WINDOWEVENT_CLOSE)
    backend.closeRequested_ = true;
  return 0;
}

void SdlBackend::ShowWindow() {
  SDL_ShowWindow(window_);
}

// In a window, taking the screen is growing to the window's whole multiple of the page.
bool SdlBackend::EnterFullScreen(std::string& error) {
  screenTaken_ = true;
  if (presentation_.window > 0) {
    SDL_SetWindowSize(window_, kDisplayWidth * presentation_.window,
                      kDisplayHeight * presentation_.window);
    const int position = WindowPosition(presentation_);
    SDL_SetWindowPosition(window_, position, position);
    return true;
  }
  if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    error = SDL_GetError();
    return false;
  }
  pointerHidden_ = SDL_ShowCursor(SDL_DISABLE) >= 0;
  return true;
}

// Full screen is left however it came, by EnterFullScreen or by Alt+Enter from a --window
// start; SDL leaves a window that is not full screen as it is.
void SdlBackend::LeaveFullScreen() {
  screenTaken_ = false;
  switchAsked_ = false;
  windowed_ = presentation_.window > 0;
  if (pointerHidden_) SDL_ShowCursor(SDL_ENABLE);
  pointerHidden_ = false;
  SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowSize(window_, windowWidth_, windowHeight_);
}

// Alt+Enter while the show has the screen. Full screen becomes a window on the same monitor, in
// its middle, of the multiple --window gave or else the largest that fits its desktop, with the
// pointer shown over it; a window becomes full screen on the monitor it is on, which is SDL's
// choice, with the pointer hidden again. The show goes on as it was: the next page is drawn
// at the new size, as any page is drawn at the size the renderer has then. When SDL cannot
// make the switch, the screen stays as it was and so does the show.
void SdlBackend::SwitchScreen() {
  switchAsked_ = false;
  if (!screenTaken_) return;
  if (windowed_) {
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
    windowed_ = false;
    pointerHidden_ = SDL_ShowCursor(SDL_DISABLE) >= 0;
    return;
  }
  const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
  const int multiple =
      presentation_.window > 0 ? presentation_.window : std::max(LargestWindow(display), 1);
  if (SDL_SetWindowFullscreen(window_, 0) != 0) return;
  windowed_ = true;
  SDL_SetWindowSize(window_, kDisplayWidth * multiple, kDisplayHeight * multiple);
  const int middle = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  SDL_SetWindowPosition(window_, middle, middle);
  if (pointerHidden_) SDL_ShowCursor(SDL_ENABLE);
  pointerHidden_ = false;
}

bool SdlBackend::Present(PageView page, std::string& error) {
  if (!displayLost_.empty()) {
    error = displayLost_;
    return false;
  }
  if (!DrawPage(page, error)) {
    if (error.empty()) error = SDL_GetError();
    return false;
  }
  SDL_RenderPresent(renderer_);
  if (presentLog_ != nullptr) LogPresent();
#if SHOW_WITH_WAYLAND && defined(SDL_VIDEO_DRIVER_WAYLAND)
  // A compositor that went away leaves its connection failed for good, however SDL found out:
  // while pumping events or presenting. The page is known lost at the first present after.
  if (wayland_ != nullptr && wl_display_get_error(wayland_) != 0) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    error = displayLost_ = std::string("the connection to the Wayland compositor ") +
                           (name != nullptr && *name != '\0' ? name : "wayland-0") + " was lost";
    return false;
  }
#endif
  return true;
}

// The page goes straight to its picture by nearest pixels when the picture is a whole multiple
// of it, or for Scale::Nearest; otherwise (Scale::Sharp) it is enlarged by nearest pixels to
// its multiple and that goes down to the picture through the linear filter, so that every page
// pixel comes out the same size, its edges softened by at most one screen pixel. A renderer
// that draws on the processor gets that picture made there instead, by the screen's room.
bool SdlBackend::DrawPage(PageView page, std::string& error) {
  int outputW = 0, outputH = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outputW, &outputH) != 0) return false;
  const Placement place = PlacePage(outputW, outputH, presentation_.scale);
  const SDL_Rect picture{place.x, place.y, place.width, place.height};
  const bool filtered = Filtered(place, presentation_.scale);
  if (filtered && SharpOnProcessor()) {
    if (!DrawSharpPicture(page, outputW, outputH, error)) return false;
    return SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) == 0 &&
           SDL_RenderClear(renderer_) == 0 &&
           SDL_RenderCopy(renderer_, picture_, nullptr, &picture) == 0;
  }
  if (SDL_UpdateTexture(texture_, nullptr, page.pixels, page.stride) != 0) return false;
  SDL_Texture* source = texture_;
  if (SDL_SetTextureScaleMode(
          texture_, filtered && place.multiple == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest) !=
      0)
    return false;
  if (filtered && place.multiple > 1) {
    if (enlargedMultiple_ != place.multiple) {
      if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
      enlarged_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                            kDisplayWidth * place.multiple, kDisplayHeight * place.multiple);
      enlargedMultiple_ = enlarged_ != nullptr ? place.multiple : 0;
      if (enlarged_ == nullptr || SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear) != 0) {
        error = std::string("cannot make the enlarged page: ") + SDL_GetError();
        return false;
      }
    }
    if (SDL_SetRenderTarget(renderer_, enlarged_) != 0 ||
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0 ||
        SDL_SetRenderTarget(renderer_, nullptr) != 0)
      return false;
    source = enlarged_;
  }
  return SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) == 0 && SDL_RenderClear(renderer_) == 0 &&
         SDL_RenderCopy(renderer_, source, nullptr, &picture) == 0;
}

bool SdlBackend::SharpOnProcessor() {
  if (sharpOnProcessor_ < 0) sharpOnProcessor_ = DrawsOnProcessor(renderer_, glRenderer_) ? 1 : 0;
  return sharpOnProcessor_ == 1;
}

// The sharp picture of `page` on a screen of `width` x `height` in its own texture of the
// picture's size, drawn 1:1 (the bars are the renderer's black). The screen's room is made for
// each size of screen, and of the picture only what the page's changes reach is made again and
// given to the renderer: a renderer on the processor pays for every pixel it is given, and the
// captions change a strip of the page a frame.
bool SdlBackend::DrawSharpPicture(PageView page, int32_t width, int32_t height,
                                  std::string& error) {
  if (sharp_ == nullptr || sharp_->Width() != width || sharp_->Height() != height) {
    sharp_ = std::make_unique<ScreenFrame>(width, height, presentation_.scale);
    const ScreenFrame::Area shown = sharp_->Shown();
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 shown.right - shown.left, shown.bottom - shown.top);
    if (picture_ == nullptr || SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest) != 0) {
      sharp_.reset();
      error = std::string("cannot make the sharp picture: ") + SDL_GetError();
      return false;
    }
  }
  // The texture is the picture's part shown, the whole picture where it is sharp.
  const ScreenFrame::Area shown = sharp_->Shown(), changed = sharp_->Keep(page).Within(shown);
  if (changed.Empty()) return true;
  const SDL_Rect rect{changed.left - shown.left, changed.top - shown.top,
                      changed.right - changed.left, changed.bottom - changed.top};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture_, &rect, &pixels, &pitch) != 0) {
    sharp_->Forget();  // made again whole the next time
    return false;
  }
  sharp_->Draw(page, changed, static_cast<uint8_t*>(pixels), pitch);
  SDL_UnlockTexture(picture_);
  return true;
}

// For measuring the pacing and seeing how the page reaches the screen: with TAVREN_PRESENT_LOG
// naming a file, a line for the driver and renderer, then one for each present.
bool SdlBackend::OpenPresentLog(const char* driver, std::string& error) {
  const char* path = std::getenv("TAVREN_PRESENT_LOG");
  if (path == nullptr || *path == '\0') return true;
  // Written beside its name and renamed over it when the backend ends, so that a link there is
  // replaced, never followed.
  // A killed show left its log's temporary file; it goes before this one's is made.
  RemoveStaleTemporariesOf(path);
  std::string reason;
  presentLog_ = SafeFile::Create(path, reason);
  if (presentLog_ == nullptr) {
    error = "the present log: " + reason;
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  // Where a sharp picture between whole multiples is made, which decides its cost.
  const char* sharp = SharpOnProcessor() ? "the processor" : "the renderer";
  const bool written = glRenderer_.empty()
                           ? LogLine("driver %s renderer %s, sharp on %s\n", driver,
                                     info.name ? info.name : "?", sharp)
                           : LogLine("driver %s renderer %s (%s), sharp on %s\n", driver,
                                     info.name ? info.name : "?", glRenderer_.c_str(), sharp);
  // A log that cannot take its first line (a full disk, a file size limit) is said at once.
  if (!written) error = "the present log: " + logError_;
  return written;
}

// "present 1234567.891 window 640x480 output 1280x960": the monotonic clock in milliseconds as
// the present returns, the window's size and the renderer's output size in pixels.
void SdlBackend::LogPresent() {
  const timespec now = MonotonicNow();
  const double at = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  SDL_GetRendererOutputSize(renderer_, &outputW, &outputH);
  LogLine("present %.3f window %dx%d output %dx%d\n", at, windowW, windowH, outputW, outputH);
}

// A line at a time: a log that cannot be written is dropped and the show goes on.
bool SdlBackend::LogLine(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0 || !presentLog_->Write(line, std::min<size_t>(n, sizeof line - 1), logError_)) {
    presentLog_.reset();
    return false;
  }
  return true;
}

void SdlBackend::PumpMessages() {
  // Everything waiting is handled and dropped. Full screen a close request is ignored: Escape
  // ends the show; in a window the event watch has already taken it as Escape.
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
  }
  if (switchAsked_) SwitchScreen();
}

uint32_t SdlBackend::Ticks() {
  auto read = [] {
    const timespec now = MonotonicNow();
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
  };
  auto rest = [](uint64_t ms) {
    const uint64_t next = ms + 1;
    const timespec at{static_cast<time_t>(next / 1000), static_cast<long>(next % 1000 * 1000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  };
  return static_cast<uint32_t>(clock_.Reading(read, rest));
}

bool SdlBackend::EscapePressed() {
  // Pumping moves the system's input into SDL's queue and key state; the queued events wait
  // there for PumpMessages.
  SDL_PumpEvents();
  if (switchAsked_) SwitchScreen();
  const bool down = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] != 0;
  const bool pressed = escapeLatched_;
  escapeLatched_ = false;
  return down || pressed || closeRequested_;
}

std::string SdlBackend::AppDirectory() {
  return appDirectory_.empty() ? ExecutableDirectory() : appDirectory_;
}
