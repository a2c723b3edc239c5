// The recorder's and the tests' observer of calls.
#include "platform/call_log.h"

CallLog::CallLog(std::optional<Failing> failing, bool keepLines) : failing_(failing) {
  wantsLines = keepLines;
}

// The count moves only for the chosen operation. With atCall 3 the third such call fails, and the
// fourth runs again.
bool CallLog::FailCall(Op op) {
  return failing_ && op == failing_->op && ++callsOfFailing_ == failing_->atCall;
}

void CallLog::Called(const CallRecord& call) {
  ops.push_back(call.op);
  if (!wantsLines) return;
  lines.push_back(call.line);
  // Edits the stored copy; the record passed in stays as it was.
  if (annotate) annotate(lines.back());
}
