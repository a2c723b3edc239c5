// The X display of the screen tests: Xvfb or Xorg's dummy driver, openbox, screenshots by import,
// keys by xdotool, monitors arranged by xrandr.
#include "tests/xdisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs a private X server with a window manager and drives it through command line tools. Both
// constructors check for their tools, make a temporary directory for logs and configuration, and
// hand a server command line to StartServer, which learns the display number and keeps it in
// name_. Later commands are pointed at the server by passing that name as DISPLAY. A failure
// during construction leaves its text in error_, which is what Ready() looks at, so callers check
// that before using the display.
std::string MissingScreenTools() {
  return MissingTools({"Xvfb", "openbox", "import", "xdotool", "xprop", "wmctrl"});
}

std::string MissingMonitorTools() {
  std::string missing = MissingScreenTools();
  // The comma goes in only when something is already listed: with the basic tools present and Xorg
  // absent the result is "Xorg", not ", Xorg".
  if (const std::string more = MissingTools({"Xorg", "xrandr"}); !more.empty())
    missing += (missing.empty() ? "" : ", ") + more;
  // The driver is a module Xorg loads, not a command, so it is looked for as a file.
  if (!std::filesystem::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"))
    missing += std::string(missing.empty() ? "" : ", ") + "Xorg's dummy driver";
  return missing;
}

XDisplay::XDisplay(int w, int h) : width(w), height(h) {
  if (const std::string missing = MissingScreenTools(); !missing.empty()) {
    error_ = "missing tools for the screen tests: " + missing +
             " (apt-get install xvfb openbox imagemagick xdotool x11-utils wmctrl)";
    return;
  }
  // mkdtemp writes the final name into its argument, so this must be a writable array. An earlier
  // return leaves dir_ empty, which the destructor tests for.
  char pattern[] = "/tmp/xdisplay-XXXXXX";
  dir_ = mkdtemp(pattern);
  const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
  // With -noreset the server does not reset itself when its last client disconnects.
  StartServer(
      {"Xvfb", "-displayfd", "{fd}", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
      dir_ + "/xvfb.log");
}

XDisplay::XDisplay(const std::vector<std::pair<int, int>>& monitors) : width(0), height(0) {
  if (const std::string missing = MissingMonitorTools(); !missing.empty()) {
    error_ = "missing tools for the screen tests of several monitors: " + missing +
             " (apt-get install xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)";
    return;
  }
  // The screen is the box around the row: 800x600 and 1024x768 give 1824x768. This becomes the
  // Virtual size in xorg.conf, within which Arrange places the monitors, and the size Screenshot
  // expects.
  for (const auto& [w, h] : monitors) {
    width += w;
    height = std::max(height, h);
  }
  char pattern[] = "/tmp/xdisplay-XXXXXX";
  dir_ = mkdtemp(pattern);
  // No input devices of the machine's own: keys and the pointer come through XTEST alone.
  std::ofstream(dir_ + "/xorg.conf")
      << "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n"
         "  Option \"AutoEnableDevices\" \"false\"\n  Option \"DontVTSwitch\" \"true\"\n"
         "EndSection\n"
         "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n"
         "  VideoRam 256000\nEndSection\n"
         "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n"
         "  VertRefresh 5.0-200.0\nEndSection\n"
         "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n"
         "  Monitor \"monitor\"\n  DefaultDepth 24\n  SubSection \"Display\"\n"
         "    Depth 24\n    Virtual "
      << width << " " << height << "\n  EndSubSection\nEndSection\n";
  // Left empty and passed as -configdir, so that directory adds no settings to xorg.conf.
  std::filesystem::create_directory(dir_ + "/xorg.conf.d");
  StartServer({"Xorg", "-displayfd", "{fd}", "-config", dir_ + "/xorg.conf", "-configdir",
               dir_ + "/xorg.conf.d", "-logfile", dir_ + "/xorg.log", "-nolisten", "tcp",
               "-noreset", "-novtswitch", "-sharevts"},
              dir_ + "/xorg.out");
  // Arranging needs a running server, and the Ready() test also keeps an earlier startup error
  // from being overwritten.
  if (Ready() && !Arrange(monitors))
    error_ = "xrandr could not arrange the monitors: " + ReadFile(dir_ + "/xrandr.log");
}

// Every monitor gets its mode from the list the dummy driver offers, in a row from the left.
bool XDisplay::Arrange(const std::vector<std::pair<int, int>>& monitors) {
  std::vector<std::string> arrange = {"xrandr"};
  int left = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const std::string output = "DUMMY" + std::to_string(i);
    const std::string mode =
        std::to_string(monitors[i].first) + "x" + std::to_string(monitors[i].second);
    // Outputs after the first need the mode attached to them before --mode can select it below.
    if (i > 0 && RunCommand({"xrandr", "--addmode", output, mode}, std::chrono::seconds(10),
                            {"DISPLAY=" + name_}, dir_ + "/xrandr.log") != 0)
      return false;
    // The options gather into one xrandr call that places all monitors together. Widths of 800 and
    // 1024 give the positions 0x0 and 800x0.
    arrange.insert(arrange.end(),
                   {"--output", output, "--mode", mode, "--pos", std::to_string(left) + "x0"});
    left += monitors[i].first;
  }
  // A full query makes the server probe its outputs again; until one, the state that programs
  // read without probing (as SDL does) still has the added monitors disconnected.
  return RunCommand(arrange, std::chrono::seconds(10), {"DISPLAY=" + name_},
                    dir_ + "/xrandr.log") == 0 &&
         RunCommand({"xrandr"}, std::chrono::seconds(10), {"DISPLAY=" + name_},
                    dir_ + "/xrandr.log") == 0;
}

void XDisplay::StartServer(std::vector<std::string> argv, const std::string& log) {
  // The server picks a free display itself and writes its number to the pipe once it accepts
  // clients.
  int ready[2];
  if (pipe(ready) != 0) {
    error_ = "cannot make a pipe";
    return;
  }
  // The placeholder is replaced before the launch, as the server takes the descriptor's number
  // from its command line. That is why argv is a copy.
  for (std::string& arg : argv)
    if (arg == "{fd}") arg = std::to_string(ready[1]);
  server_ = Child(argv, {}, log, ready[1]);
  // While this process held the write end, read could never report end of file, and a server that
  // died early would be waited for until the deadline.
  close(ready[1]);
  std::string number;
  char c;
  // A blocking read would keep the loop from checking its deadline.
  fcntl(ready[0], F_SETFL, O_NONBLOCK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    // One byte at a time: "99" and a newline gives "99" and ends the loop, 0 means the write end
    // is closed, and a negative result, normally no data yet, sleeps 10 ms before another try.
    const ssize_t n = read(ready[0], &c, 1);
    if (n == 0 || (n == 1 && c == '\n')) break;
    if (n == 1) number += c;
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(ready[0]);
  if (number.empty()) {
    error_ = argv[0] + " did not start: " + ReadFile(log);
    return;
  }
  name_ = ":" + number;
  manager_ = Child({"openbox"}, {"DISPLAY=" + name_}, dir_ + "/openbox.log");
  // The window manager is ready once it has claimed the root window's properties.
  for (int i = 0; i < 400; ++i) {
    // The exit status is not enough, since xprop also succeeds when the property is not set; the
    // text "window id" shows that it is. The pauses add up to 10 seconds at most, besides the time
    // xprop takes.
    if (RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, std::chrono::seconds(5),
                   {"DISPLAY=" + name_}, dir_ + "/xprop.log") == 0 &&
        ReadFile(dir_ + "/xprop.log").find("window id") != std::string::npos)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  error_ = "openbox did not start: " + ReadFile(dir_ + "/openbox.log");
}

void XDisplay::Kill() {
  // The window manager is a client of the server, so it goes first.
  manager_ = Child();
  server_ = Child();
}

// The processes are stopped before the directory that holds their logs is removed. Kill may
// already have been called by a test; it then just assigns empty children again.
XDisplay::~XDisplay() {
  Kill();
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

Child XDisplay::Start(const std::vector<std::string>& command, const std::string& outputFile,
                      const std::vector<std::string>& extraEnvironment) const {
  std::vector<std::string> env = {"DISPLAY=" + name_, "SDL_VIDEODRIVER="};
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
  return Child(command, env, outputFile);
}

std::vector<uint8_t> XDisplay::Screenshot() const {
  const std::string file = dir_ + "/shot.rgb";
  // Without this, a picture left from an earlier call could be taken for the new one.
  std::filesystem::remove(file);
  if (RunCommand({"import", "-window", "root", "-depth", "8", "rgb:" + file},
                 std::chrono::seconds(20), {"DISPLAY=" + name_}) != 0)
    return {};
  const std::string bytes = ReadFile(file);
  // Three bytes a pixel: an 800x600 screen must give exactly 1440000 bytes. The cast makes the
  // multiplication run in size_t rather than int.
  if (bytes.size() != static_cast<size_t>(width) * height * 3) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool XDisplay::XDoTool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCommand(argv, std::chrono::seconds(10), {"DISPLAY=" + name_}) == 0;
}

bool XDisplay::WindowExists(const std::string& title) const {
  // xdotool reads the name as a regular expression; the anchors keep "Form1" from matching
  // "Form10". Special characters in a title keep their pattern meaning.
  return XDoTool({"search", "--name", "^" + title + "$"});
}

std::pair<int, int> XDisplay::WindowSize(const std::string& title) const {
  const Area area = WindowArea(title);
  return {area.width, area.height};
}

XDisplay::Area XDisplay::WindowArea(const std::string& title) const {
  const std::string log = dir_ + "/xwininfo.log";
  if (RunCommand({"xwininfo", "-name", title}, std::chrono::seconds(10), {"DISPLAY=" + name_},
                 log) != 0)
    return {-1, -1, -1, -1};
  const std::string info = ReadFile(log);
  // Finds the label in xwininfo's text and reads the number after it, atoi skipping the spaces
  // between: "Width: 640" gives 640. The search is case-sensitive, so "Width:" does not stop at
  // "Border width:".
  auto field = [&](const std::string& name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
  };
  return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
          field("Height:")};
}
