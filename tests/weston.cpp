// The compositor of the Wayland screen tests: weston on a test's X display, screenshots by its
// screenshooter, turned into bytes by ImageMagick.
#include "tests/weston.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr const char* kSocket = "wayland-0";

}  // namespace

std::string MissingWestonTools() {
  return MissingTools({"weston", "weston-screenshooter", "convert"});
}

Weston::Weston(const XDisplay& x, int width, int height, int scale)
    : pixelWidth(width * scale), pixelHeight(height * scale) {
  if (const std::string missing = MissingWestonTools(); !missing.empty()) {
    error_ =
        "missing tools for the Wayland tests: " + missing + " (apt-get install weston imagemagick)";
    return;
  }
  // A runtime directory is the compositor's and its clients' alone.
  char pattern[] = "/tmp/weston-XXXXXX";
  dir_ = mkdtemp(pattern);
  // No animation may stand between the client's pages and the screenshots: the desktop fades
  // in at its start unless told not to.
  std::ofstream(dir_ + "/weston.ini") << "[core]\nidle-time=0\n[shell]\nstartup-animation=none\n"
                                         "animation=none\nclose-animation=none\n"
                                         "focus-animation=none\n";
  // The debug extension is what lets the screenshooter in.
  compositor_ = Child(
      {"weston", "--backend=x11-backend.so", std::string("--socket=") + kSocket,
       "--width=" + std::to_string(width), "--height=" + std::to_string(height),
       "--scale=" + std::to_string(scale), "--use-pixman", "--config=" + dir_ + "/weston.ini",
       "--debug", "--log=" + dir_ + "/weston.log"},
      {"DISPLAY=" + x.Name(), "XDG_RUNTIME_DIR=" + dir_, "WAYLAND_DISPLAY="}, dir_ + "/weston.out");
  // The socket is made once the output is up; clients are served from then on.
  for (int i = 0; i < 400; ++i) {
    if (fs::exists(dir_ + "/" + kSocket)) return;
    if (!compositor_.Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  error_ = "weston did not start: " + ReadFile(dir_ + "/weston.log");
}

Weston::~Weston() {
  compositor_ = Child();
  if (!dir_.empty()) fs::remove_all(dir_);
}

Child Weston::Start(const std::string& program, const std::string& outputFile,
                    const std::vector<std::string>& extraEnvironment) const {
  std::vector<std::string> env = {"WAYLAND_DISPLAY=" + std::string(kSocket),
                                  "XDG_RUNTIME_DIR=" + dir_, "SDL_VIDEODRIVER=wayland", "DISPLAY="};
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
  return Child({program}, env, outputFile);
}

std::vector<uint8_t> Weston::Screenshot() const {
  // The screenshooter writes a PNG file named by the time into the directory it runs in.
  const std::string shots = dir_ + "/shots", bytes = dir_ + "/shot.rgb";
  fs::remove_all(shots);
  fs::create_directories(shots);
  if (RunCommand({"sh", "-c", "cd \"$0\" && exec weston-screenshooter", shots},
                 std::chrono::seconds(20),
                 {"WAYLAND_DISPLAY=" + std::string(kSocket), "XDG_RUNTIME_DIR=" + dir_}) != 0)
    return {};
  std::string png;
  for (const auto& entry : fs::directory_iterator(shots)) png = entry.path().string();
  if (png.empty() ||
      RunCommand({"convert", png, "-depth", "8", "rgb:" + bytes}, std::chrono::seconds(20)) != 0)
    return {};
  const std::string rgb = ReadFile(bytes);
  if (rgb.size() != static_cast<size_t>(pixelWidth) * pixelHeight * 3) return {};
  return std::vector<uint8_t>(rgb.begin(), rgb.end());
}
