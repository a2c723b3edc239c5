// The one session of a run.
#include "platform/session.h"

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
