// The X display of the screen tests: Xvfb, openbox, screenshots by import, keys by xdotool.
#include "tests/xdisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

std::string MissingScreenTools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "openbox", "import", "xdotool", "xprop", "wmctrl"})
    if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  return missing;
}

XDisplay::XDisplay(int w, int h) : width(w), height(h) {
  if (const std::string missing = MissingScreenTools(); !missing.empty()) {
    error_ = "missing tools for the screen tests: " + missing +
             " (apt-get install xvfb openbox imagemagick xdotool x11-utils wmctrl)";
    return;
  }
  char pattern[] = "/tmp/xdisplay-XXXXXX";
  dir_ = mkdtemp(pattern);
  // Xvfb picks a free display itself and writes its number to the pipe once it accepts clients.
  int ready[2];
  if (pipe(ready) != 0) {
    error_ = "cannot make a pipe";
    return;
  }
  const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
  server_ = Child({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen,
                   "-nolisten", "tcp", "-noreset"},
                  {}, dir_ + "/xvfb.log", ready[1]);
  close(ready[1]);
  std::string number;
  char c;
  fcntl(ready[0], F_SETFL, O_NONBLOCK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    const ssize_t n = read(ready[0], &c, 1);
    if (n == 0 || (n == 1 && c == '\n')) break;
    if (n == 1) number += c;
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(ready[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start: " + ReadFile(dir_ + "/xvfb.log");
    return;
  }
  name_ = ":" + number;
  manager_ = Child({"openbox"}, {"DISPLAY=" + name_}, dir_ + "/openbox.log");
  // The window manager is ready once it has claimed the root window's properties.
  for (int i = 0; i < 400; ++i) {
    if (RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, std::chrono::seconds(5),
                   {"DISPLAY=" + name_}, dir_ + "/xprop.log") == 0 &&
        ReadFile(dir_ + "/xprop.log").find("window id") != std::string::npos)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  error_ = "openbox did not start: " + ReadFile(dir_ + "/openbox.log");
}

void XDisplay::Kill() {
  manager_ = Child();
  server_ = Child();
}

XDisplay::~XDisplay() {
  manager_ = Child();
  server_ = Child();
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

Child XDisplay::Start(const std::string& program, const std::string& outputFile,
                      const std::vector<std::string>& extraEnvironment) const {
  std::vector<std::string> env = {"DISPLAY=" + name_, "SDL_VIDEODRIVER="};
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
  return Child({program}, env, outputFile);
}

std::vector<uint8_t> XDisplay::Screenshot() const {
  const std::string file = dir_ + "/shot.rgb";
  std::filesystem::remove(file);
  if (RunCommand({"import", "-window", "root", "-depth", "8", "rgb:" + file},
                 std::chrono::seconds(20), {"DISPLAY=" + name_}) != 0)
    return {};
  const std::string bytes = ReadFile(file);
  if (bytes.size() != static_cast<size_t>(width) * height * 3) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool XDisplay::XDoTool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCommand(argv, std::chrono::seconds(10), {"DISPLAY=" + name_}) == 0;
}

bool XDisplay::WindowExists(const std::string& title) const {
  return XDoTool({"search", "--name", "^" + title + "$"});
}

std::pair<int, int> XDisplay::WindowSize(const std::string& title) const {
  const std::string log = dir_ + "/xwininfo.log";
  if (RunCommand({"xwininfo", "-name", title}, std::chrono::seconds(10), {"DISPLAY=" + name_},
                 log) != 0)
    return {-1, -1};
  const std::string info = ReadFile(log);
  auto field = [&](const std::string& name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
  };
  return {field("Width:"), field("Height:")};
}
