// The state of one run of the platform: the backend in use, the observer when one watches, what
// the display and the window are doing, and the last failure. The host run time opens a
// session; the platform's calls use it. The show never sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/call_observer.h"
#include "platform/ddraw_types.h"
#include "platform/host.h"
#include "platform/operations.h"

class DirectX7;

struct DisplayState {
  bool windowVisible = false;
  uint32_t cooperativeLevel = DDSCL_NORMAL;
  bool modeSet = false;  // the display's one mode in force
};

class Session {
 public:
  explicit Session(Backend& backend, CallObserver* observer = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session of this run; only valid between the construction and destruction of one.
  static Session& Current();

  Backend& backend;
  CallObserver* const observer;
  DisplayState display;
  Failure lastFailure;
  // The operation whose call is running, when one is.
  std::optional<Op> callInProgress;
  // How the host reports a run-time error in its one line; for a display lost where no failure
  // can be returned (see EndWithLostDisplay).
  std::function<void(const std::string& report)> reportLostDisplay;
  static constexpr int32_t kMainWindowHandle = 1;

  // Objects live until the session ends, as a process's do until it exits.
  std::vector<std::unique_ptr<DirectX7>> roots;
  int32_t surfacesMade = 0;
};
