// show-record: the show run on the memory backend, every presented page written as a bitmap
// file and every call into the platform written to a trace, with the simulated clock.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_file.h"
#include "app/host_runtime.h"
#include "platform/backends/memory.h"
#include "platform/call_log.h"
#include "platform/session.h"
#include "show/form1.h"
#include "show/show_constants.h"
#ifdef SHOW_WITH_VIDEO
#include "app/video_file.h"
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: show-record --out DIR [--video FILE [--quality Q]] [--assets DIR] [--escape-at N]\n"
    "                   [--clock-start T] [--fail NAME[:K]] [--no-frames]\n"
    "       show-record --video FILE [--quality Q] [options as above]\n"
    "       show-record --schedule";

struct Arguments {
  std::string out;
  std::optional<std::string> assets;
  int64_t escapeAt = 0;
  uint32_t clockStart = 0;
  std::optional<CallLog::Failing> fail;
  bool frames = true;
  bool schedule = false;
  std::optional<std::string> video;
  int quality = 70;
};

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0 && value <= max;
}

std::optional<Arguments> Parse(int argc, char** argv, std::string& error) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--no-frames") {
      a.frames = false;
      continue;
    }
    if (flag == "--schedule") {
      a.schedule = true;
      continue;
    }
    if (i + 1 >= argc) {
      error = flag + " needs a value";
      return std::nullopt;
    }
    const std::string value = argv[++i];
    uint64_t n = 0;
    if (flag == "--out") {
      a.out = value;
    } else if (flag == "--video") {
#ifdef SHOW_WITH_VIDEO
      if (!VideoFile::KnownExtension(value)) {
        error = "--video " + value + ": the file must end in .webm, .mp4 or .mkv";
        return std::nullopt;
      }
      a.video = value;
#else
      error = "--video: this show-record was built without FFmpeg's libraries";
      return std::nullopt;
#endif
    } else if (flag == "--quality") {
      if (!ParseNumber(value, 100, n) || n < 1) {
        error = "--quality takes a whole number from 1 (smallest file) to 100 (best picture)";
        return std::nullopt;
      }
      a.quality = static_cast<int>(n);
    } else if (flag == "--assets") {
      a.assets = value;
    } else if (flag == "--escape-at") {
      if (!ParseNumber(value, INT64_MAX, n) || n < 1) {
        error = "--escape-at takes a whole number from 1";
        return std::nullopt;
      }
      a.escapeAt = static_cast<int64_t>(n);
    } else if (flag == "--clock-start") {
      if (!ParseNumber(value, UINT32_MAX, n)) {
        error = "--clock-start takes a whole number from 0 to 4294967295";
        return std::nullopt;
      }
      a.clockStart = static_cast<uint32_t>(n);
    } else if (flag == "--fail") {
      const size_t colon = value.find(':');
      const std::string name = value.substr(0, colon);
      const std::optional<Op> op = OpNamed(name);
      if (!op || !Describe(*op).reportsStatus) {
        error = "--fail names no operation that can fail: " + name;
        return std::nullopt;
      }
      a.fail = CallLog::Failing{*op, 1};
      if (colon != std::string::npos) {
        if (!ParseNumber(value.substr(colon + 1), INT64_MAX, n) || n < 1) {
          error = "--fail NAME:K takes a whole number K from 1";
          return std::nullopt;
        }
        a.fail->atCall = static_cast<int64_t>(n);
      }
    } else {
      error = "unknown argument " + flag;
      return std::nullopt;
    }
  }
  if (a.out.empty() && !a.schedule && !a.video) {
    error = "--out DIR or --video FILE is required";
    return std::nullopt;
  }
  return a;
}

// Surfaces appear in the trace by the member of Form1 that holds them.
std::string NameSurfaces(const std::string& line, const std::map<int32_t, std::string>& names) {
  static constexpr std::string_view kToken = "surface#";
  std::string named;
  size_t from = 0, at;
  while ((at = line.find(kToken, from)) != std::string::npos) {
    size_t end = at + kToken.size();
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    named += line.substr(from, at - from);
    const auto found = names.find(std::atoi(line.c_str() + at + kToken.size()));
    named += found != names.end() ? found->second : line.substr(at, end - at);
    from = end;
  }
  return named + line.substr(from);
}

// frame-NNN.bmp, with three or more digits.
bool IsFrameFile(const std::string& name) {
  constexpr std::string_view kPrefix = "frame-", kSuffix = ".bmp";
  if (name.size() < kPrefix.size() + 3 + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix))
    return false;
  const std::string digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Frames and the trace of an earlier run give way to this one's.
void ClearEarlierRun(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "trace.txt" || IsFrameFile(name)) fs::remove(entry.path());
  }
}

std::string FrameName(int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%03lld.bmp", static_cast<long long>(index));
  return name;
}

// What each frame of a whole show presents, a line each: "8 fade-in level 170",
// "46 caption band 1 weight 20".
void PrintSchedule(std::ostream& out) {
  for (int32_t i = 0; i < show::kShowFrames; ++i) {
    const show::Frame f = show::FrameAt(i);
    out << i << " ";
    if (f.phase == show::Frame::Phase::Caption)
      out << "caption band " << f.band << " weight " << f.weight << "\n";
    else
      out << (f.phase == show::Frame::Phase::FadeIn ? "fade-in" : "fade-out") << " level "
          << f.level << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Arguments> args = Parse(argc, argv, error);
  if (!args) {
    std::cerr << "show-record: " << error << "\n" << kUsage << "\n";
    return 2;
  }
  if (args->schedule) {
    PrintSchedule(std::cout);
    return 0;
  }
  const bool withDir = !args->out.empty();
  const bool frames = withDir && args->frames;
  const fs::path out(args->out);
  std::error_code fsError;
  if (withDir) {
    fs::create_directories(out, fsError);
    if (!fs::is_directory(out)) {
      std::cerr << "show-record: cannot make the directory " << args->out << "\n";
      return 1;
    }
    ClearEarlierRun(out);
  }

  MemoryBackend::Options options;
  options.clockStart = args->clockStart;
  options.escapeFromPoll = args->escapeAt;
  options.appDirectory = args->assets;
  options.keepPages = false;
  MemoryBackend backend(options);
  CallLog log(args->fail, true);
  log.annotate = [&](std::string& line) { line += " @" + std::to_string(backend.Clock()); };

  // The first file that cannot be written is the one reported; no frame is written after it.
  std::string writeError;
#ifdef SHOW_WITH_VIDEO
  std::unique_ptr<VideoFile> video;
  if (args->video) {
    video = VideoFile::Open(*args->video, kDisplayWidth, kDisplayHeight, args->quality, writeError);
    if (!video) {
      std::cerr << "show-record: " << writeError << "\n";
      return 1;
    }
  }
  // A frame lasts from its start to the last reading of its wait, and that reading is known
  // only when the next frame is presented: each frame reads the clock for its start and then
  // draws and presents without reading it again, and its wait reads it until the period has
  // passed, the next frame's start being the very next reading. So at a present the newest
  // reading is this frame's start and the one before it ends the last frame's wait; after the
  // show the newest reading ends the last wait. The page waits here for its duration.
  std::vector<uint8_t> pending;
  uint32_t pendingStart = 0;
  const bool progress = video && isatty(STDERR_FILENO) == 1;
  auto encodePending = [&](uint32_t waitEnd) {
    if (pending.empty() || !writeError.empty()) return;
    video->Add(pending, waitEnd - pendingStart, writeError);
    if (progress) {
      const auto done = static_cast<int32_t>(backend.presentTicks.size());
      const int32_t filled = std::min(done, show::kShowFrames) * 40 / show::kShowFrames;
      std::cerr << "\rshow-record: " << *args->video << " [" << std::string(filled, '#')
                << std::string(40 - filled, ' ') << "] " << done << " frames" << std::flush;
    }
  };
#endif
  // Without frame files or a video nobody looks at the pages, and the backend need not copy
  // them.
  if (frames || args->video)
    backend.onPresent = [&](const std::vector<uint8_t>& page) {
      const auto index = static_cast<int64_t>(backend.presentTicks.size()) - 1;
      if (frames && writeError.empty())
        WriteFrameFile((out / FrameName(index)).string(), page, kDisplayWidth, kDisplayHeight,
                       writeError);
#ifdef SHOW_WITH_VIDEO
      if (video) {
        encodePending(backend.lastReadings[1]);
        pending = page;
        pendingStart = backend.lastReadings[0];
      }
#endif
    };
  std::map<int32_t, std::string> names;
  DisplayState display;
  HostRun run;
  run.observer = &log;
  run.atEnd = [&](Form1& form, int) {
    const std::pair<DirectDrawSurface7*, const char*> members[] = {
        {form.primary, "primary"},
        {form.backBuffer, "backBuffer"},
        {form.backgroundSurface, "backgroundSurface"},
        {form.captionSheet, "captionSheet"},
        {form.stripPlain, "stripPlain"},
        {form.stripBlend, "stripBlend"}};
    for (const auto& [surface, name] : members)
      if (surface != nullptr) names[surface->Id()] = name;
    display = Session::Current().display;
  };
  const int status = RunHost(backend, ReportToStandardError, run);

#ifdef SHOW_WITH_VIDEO
  if (video) {
    encodePending(backend.lastReadings[0]);
    if (progress) std::cerr << "\n";
    if (writeError.empty()) video->Finish(writeError);
    video.reset();
    // A video of no frame plays nowhere: none is left behind.
    if (backend.presentTicks.empty()) {
      fs::remove(*args->video, fsError);
      std::cerr << "show-record: no frame was presented, so no video was written\n";
    }
  }
#endif
  if (withDir) {
    std::ofstream trace(out / "trace.txt", std::ios::trunc);
    for (const std::string& line : log.lines) trace << NameSurfaces(line, names) << "\n";
    trace << "end exit=" << status
          << " display=" << ((display.cooperativeLevel & DDSCL_EXCLUSIVE) ? "exclusive" : "normal")
          << " mode=" << (display.modeSet ? DisplayModeText() : "desktop") << "\n";
    trace.close();
    if (!trace && writeError.empty()) writeError = "cannot write " + (out / "trace.txt").string();
  }
  if (!writeError.empty()) {
    std::cerr << "show-record: " << writeError << "\n";
    return 1;
  }
  std::cout << backend.presentTicks.size() << " frames, "
            << static_cast<uint32_t>(backend.Clock() - args->clockStart) << " ms\n";
  return status;
}
