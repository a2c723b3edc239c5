// The show in a web page: the page calls tavren_play when its Play button is pressed, and
// hears how the show ended through tavren_ended. The program's files are in the page's
// virtual file system, put there before the show starts.
#include <emscripten.h>

#include <string>

#include "app/host_runtime.h"
#include "platform/backend_browser.h"

extern "C" {
// How the show ended: its exit status, whether Escape ended it, and the host's one-line report
// of an error (empty otherwise).
void tavren_ended(int status, int escaped, const char* report);

EMSCRIPTEN_KEEPALIVE int tavren_play() {
  std::string report;
  BrowserBackend page;
  const int status = RunHost(page, [&report](const std::string& line) { report = line; });
  tavren_ended(status, page.escapeSeen() ? 1 : 0, report.c_str());
  return status;
}
}
