// What the recorder and the tests may install on a session to watch the platform's calls and
// to make one of them fail. The show's own program installs none.
#pragma once

#include <cstdint>
#include <string>

#include "platform/operations.h"

struct CallRecord {
  Op op;
  int64_t result;    // the status, or the value for calls that return one instead
  std::string line;  // "BltFast surface#3 0 0 surface#5 (0,0,640,480) 0x10 -> 0x00000000",
                     // only when the observer wants lines
};

class CallObserver {
 public:
  virtual ~CallObserver() = default;
  // Asked before each call that reports a status: true makes it fail instead of running.
  virtual bool FailCall(Op /*op*/) { return false; }
  // Told of every call once it is made.
  virtual void Called(const CallRecord& call) = 0;
  // Spelling out a call's arguments costs more than the call itself; only asked for lines.
  bool wantsLines = false;
};
