// The host's window, clock and keyboard services, and the two ways a program of the host ends:
// TerminateProgram, and a run-time error that reaches the host unhandled. The show calls these
// and the display interface, nothing else of the platform.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/ddraw_types.h"

constexpr int32_t VK_ESCAPE = 27;

HRESULT ShowMainWindow();
HRESULT MainWindowHandle(int32_t* handle);
HRESULT AppDirectory(std::string* directory);
void PumpMessages();
[[noreturn]] void TerminateProgram();
uint32_t GetTickCount();
int16_t GetAsyncKeyState(int32_t virtualKey);

// What a failed call reports: the operation, its status and why.
struct Failure {
  std::string operation;
  HRESULT status = DD_OK;
  std::string reason;
};

// Raised by the show for a failed call; the host reports it and ends the program.
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(Failure failure);
  const Failure& failure() const { return failure_; }

 private:
  Failure failure_;
};

// Raises the last failure of the platform as a run-time error when `status` is a failure.
void Check(HRESULT status);

// Thrown by TerminateProgram: the host ends the program with status 0 when it sees it. Not an
// exception type the show could catch by accident.
struct ProgramTerminated {};
