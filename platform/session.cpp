// The one session of a run and the bookkeeping every platform call shares: failure injection,
// the last failure's reason and the report of each call to the backend.
#include "platform/session.h"

#include <cstdio>
#include <stdexcept>

#include "platform/ddraw.h"

namespace {
Session* current = nullptr;
}

Session::Session(Backend& b) : backend(b) {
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

bool Session::Active() {
  return current != nullptr;
}

namespace call {

bool Injected(std::string_view operation, HRESULT& status) {
  if (!Session::Current().backend.FailCall(operation)) return false;
  status = Fail(operation, DDERR_GENERIC, "failure injected by the test backend");
  return true;
}

HRESULT Fail(std::string_view operation, HRESULT status, std::string reason) {
  Session::Current().lastFailure = Failure{std::string(operation), status, std::move(reason)};
  return status;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string StatusText(int64_t status) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(status));
  return text;
}

}  // namespace call
