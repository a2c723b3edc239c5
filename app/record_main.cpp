// show-record: the show run on the memory backend, every presented page handed to the sinks
// asked for (the frame files, the video) and every call into the platform written to a trace,
// with the simulated clock.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_file.h"
#include "app/host_runtime.h"
#include "app/page_sink.h"
#include "app/record_options.h"
#include "platform/backends/memory.h"
#include "platform/call_log.h"
#include "platform/session.h"
#include "show/form1.h"
#include "show/show_constants.h"

namespace {

namespace fs = std::filesystem;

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

// The names of the members of Form1 that hold surfaces, by the surfaces' numbers.
std::map<int32_t, std::string> SurfaceNames(const Form1& form) {
  const std::pair<DirectDrawSurface7*, const char*> members[] = {
      {form.primary, "primary"},
      {form.backBuffer, "backBuffer"},
      {form.backgroundSurface, "backgroundSurface"},
      {form.captionSheet, "captionSheet"},
      {form.stripPlain, "stripPlain"},
      {form.stripBlend, "stripBlend"}};
  std::map<int32_t, std::string> names;
  for (const auto& [surface, name] : members)
    if (surface != nullptr) names[surface->Id()] = name;
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<RecordLine> args = ParseRecordLine(argc, argv, error);
  if (!args) {
    std::cerr << "show-record: " << error << "\n" << Usage(RecordSyntax()) << "\n";
    return 2;
  }
  switch (args->action) {
    case RecordLine::Action::Help:
      std::cout << Help(RecordSyntax());
      return 0;
    case RecordLine::Action::Version:
      std::cout << "show-record " << ProgramVersion() << "\n";
      return 0;
    case RecordLine::Action::Schedule:
      PrintSchedule(std::cout);
      return 0;
    case RecordLine::Action::Record:
      break;
  }
  const bool withDir = !args->out.empty();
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

  // The sinks, chosen here and nowhere else.
  std::vector<std::unique_ptr<PageSink>> sinks;
  if (withDir && args->frames) sinks.push_back(FrameFileSink(args->out));
  if (args->video) {
    auto video = VideoSink(*args->video, args->quality, isatty(STDERR_FILENO) == 1, error);
    if (video == nullptr) {
      std::cerr << "show-record: " << error << "\n";
      return 1;
    }
    sinks.push_back(std::move(video));
  }

  MemoryBackend::Options options;
  options.clockStart = args->clockStart;
  options.escapeFromPoll = args->escapeAt;
  options.appDirectory = args->assets;
  options.keepPages = false;
  MemoryBackend backend(options);
  CallLog log(args->fail, true);
  log.annotate = [&](std::string& line) { line += " @" + std::to_string(backend.Clock()); };

  // The first file that cannot be written is the one reported; no page goes anywhere after it.
  std::string writeError;
  // Without a sink nobody looks at the pages, and the backend need not copy them.
  if (!sinks.empty())
    backend.onPresent = [&](const std::vector<uint8_t>& pixels) {
      const PresentedPage page{pixels, static_cast<int64_t>(backend.presentTicks.size()) - 1,
                               backend.lastReadings[0], backend.lastReadings[1]};
      for (const auto& sink : sinks)
        if (writeError.empty()) sink->Add(page, writeError);
    };
  std::map<int32_t, std::string> names;
  DisplayState display;
  HostRun run;
  run.observer = &log;
  run.atEnd = [&](Form1& form, int) {
    names = SurfaceNames(form);
    display = Session::Current().display;
  };
  const int status = RunHost(backend, ReportToStandardError, run);

  // After the show the newest reading ends the last frame's wait.
  const auto pages = static_cast<int64_t>(backend.presentTicks.size());
  for (const auto& sink : sinks) {
    std::string finishError;
    if (writeError.empty() && !sink->Finish(pages, backend.lastReadings[0], finishError)) {
      if (pages == 0)
        std::cerr << "show-record: " << finishError << "\n";
      else
        writeError = finishError;
    }
  }
  sinks.clear();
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
