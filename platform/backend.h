// The short list of things that touch a real device. The platform calls it; the SDL2 backend
// and the memory backend implement it. Nothing about blits or pixel formats belongs here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One presented page: 640 x 480 pixels of 4 bytes, rows `stride` bytes apart.
struct PageView {
  const uint8_t* pixels;
  int32_t stride;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Creates the hidden main window; false with a reason when there is no display to use.
  virtual bool Start(std::string& error) = 0;
  virtual void ShowWindow() = 0;
  virtual bool EnterFullScreen(std::string& error) = 0;
  virtual void LeaveFullScreen() = 0;
  virtual void Present(PageView page) = 0;
  // Handles the window messages waiting, then returns.
  virtual void PumpMessages() = 0;
  virtual uint32_t Ticks() = 0;
  // True when Escape is down now or was pressed since the last call.
  virtual bool EscapePressed() = 0;
  // The directory the bitmap files are read from, without a trailing separator.
  virtual std::string AppDirectory();

  // Asked once at the start of every platform call: true makes that call fail.
  virtual bool FailCall(std::string_view /*operation*/) { return false; }
  // Told of every platform call once it is made, for recording; `details` holds its
  // arguments and results when WantsCallDetails, and `result` its status.
  virtual void Called(std::string_view /*operation*/, const std::string& /*details*/,
                      int64_t /*result*/) {}
  virtual bool WantsCallDetails() const { return false; }
};

// The directory of the running executable, without a trailing separator.
std::string ExecutableDirectory();
