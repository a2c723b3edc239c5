// The one session of a run.
#include "platform/session.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/ddraw.h"

namespace {
Session* current = nullptr;
}

Session::Session(Backend& b, CallObserver* o) : backend(b), observer(o) {
  if (current != nullptr) throw std::logic_error("a platform session is already open");
  current = this;
}

Session::~Session() {
  current = nullptr;
}

Session& Session::Current() {
  if (current == nullptr) throw std::logic_error("no platform session is open");
  return *current;
}

void EndWithLostDisplay(const std::string& reason) {
  std::string report = "the display went away: " + reason;
  if (current != nullptr && current->callInProgress)
    report = RuntimeError(
                 Failure{std::string(OpName(*current->callInProgress)), DDERR_SURFACELOST, report})
                 .what();
  if (current != nullptr && current->reportLostDisplay) {
    current->reportLostDisplay(report);
  } else {
    std::fputs((report + "\n").c_str(), stderr);
  }
  std::fflush(stderr);
  // Nothing else may run: the library that found the loss is in the middle of a call that must
  // not be returned into, and every object on the way out would talk to the display again.
  std::_Exit(1);
}
