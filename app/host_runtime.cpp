// Starting the program and its one unhandled-error report.
#include "app/host_runtime.h"

#include <cstdio>
#include <exception>
#include <new>

#include "platform/host.h"
#include "platform/session.h"
#include "show/form1.h"
#include "show/show_constants.h"

namespace {
constexpr int32_t kTwipsPerPixel = 15;
}

WindowSpec FormWindow() {
  return WindowSpec{show::kFormCaption, show::kFormClientWidthTwips / kTwipsPerPixel,
                    show::kFormClientHeightTwips / kTwipsPerPixel};
}

void ReportToStandardError(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// The host reports through a plain function rather than a stream, so that the show carries no
// stream library: in the browser that library would be most of the download.
int RunHost(Backend& backend, const ReportLine& report, const HostRun& run) {
  auto fail = [&report](const std::string& what) { report("Run-time error: " + what); };
  Session session(backend, run.observer);
  session.reportLostDisplay = fail;
  std::string error;
  if (!backend.Start(FormWindow(), error)) {
    fail(error);
    return 1;
  }
  Form1 form;
  int status = 0;
  try {
    form.Form_Load();
  } catch (const ProgramTerminated&) {
    status = 0;
  } catch (const HostStopped& stop) {
    status = 128 + stop.signal;
  } catch (const RuntimeError& failure) {
    fail(failure.what());
    status = 1;
  } catch (const std::bad_alloc&) {
    fail("out of memory");
    status = 1;
  } catch (const std::exception& failure) {
    fail(failure.what());
    status = 1;
  }
  if (run.atEnd) run.atEnd(form, status);
  return status;
}
