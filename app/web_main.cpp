// The show in a web page: the page calls tavren_play when its Play button is pressed, and
// hears how the show ended through tavren_ended. The program's files are in the page's
// virtual file system, put there before the show starts.
#include <emscripten.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/host_runtime.h"
#include "platform/backends/browser.h"

extern "C" {
// How the show ended: its exit status, whether Escape ended it, and the host's one-line report
// of an error (empty otherwise).
void tavren_ended(int status, int escaped, const char* report);

// `scale` names the scaling as the desktop's --scale does: the page passes its address's
// ?scale=, or nothing for the desktop's default.
EMSCRIPTEN_KEEPALIVE int tavren_play(const char* scale) {
  const std::string_view name = scale != nullptr ? scale : "";
  const auto chosen = name.empty() ? std::optional(Presentation{}.scale) : ScaleNamed(name);
  if (!chosen) {
    const std::string refusal = "?scale= takes " + ScaleChoices();
    tavren_ended(2, 0, refusal.c_str());
    return 2;
  }
  std::string report;
  BrowserBackend page(Presentation{.scale = *chosen});
  const int status = RunHost(page, [&report](const std::string& line) { report = line; });
  tavren_ended(status, page.escapeSeen() ? 1 : 0, report.c_str());
  return status;
}
}
