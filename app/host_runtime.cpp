// Starting the program and its one unhandled-error report.
#include "app/host_runtime.h"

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

int RunHost(Backend& backend, std::ostream& errors, const HostRun& run) {
  Session session(backend, run.observer);
  session.reportLostDisplay = [&errors](const std::string& report) {
    errors << "Run-time error: " << report << "\n";
    errors.flush();
  };
  std::string error;
  if (!backend.Start(FormWindow(), error)) {
    errors << "Run-time error: " << error << "\n";
    return 1;
  }
  Form1 form;
  int status = 0;
  try {
    form.Form_Load();
  } catch (const ProgramTerminated&) {
    status = 0;
  } catch (const RuntimeError& failure) {
    errors << "Run-time error: " << failure.what() << "\n";
    status = 1;
  } catch (const std::bad_alloc&) {
    errors << "Run-time error: out of memory\n";
    status = 1;
  } catch (const std::exception& failure) {
    errors << "Run-time error: " << failure.what() << "\n";
    status = 1;
  }
  if (run.atEnd) run.atEnd(form, status);
  errors.flush();
  return status;
}
