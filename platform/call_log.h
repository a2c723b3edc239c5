// The observer that the recorder and the tests install: writes down every call as it is made,
// with its trace line when asked, and makes the K-th call of one chosen operation fail.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/call_observer.h"

class CallLog : public CallObserver {
 public:
  struct Failing {
    Op op;
    int64_t atCall = 1;
    friend bool operator==(const Failing&, const Failing&) = default;
  };

  explicit CallLog(std::optional<Failing> failing = std::nullopt, bool keepLines = false);

  bool FailCall(Op op) override;
  void Called(const CallRecord& call) override;

  std::vector<Op> ops;             // every call, in order
  std::vector<std::string> lines;  // their trace lines, when kept
  // Sees each trace line before it is kept, to add to it.
  std::function<void(std::string& line)> annotate;

 private:
  std::optional<Failing> failing_;
  int64_t callsOfFailing_ = 0;
};
