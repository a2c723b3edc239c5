// show-record: the show run on the memory backend, every presented page handed to the sinks
// asked for (the frame files, the video) and every call into the platform written to a trace,
// with the simulated clock.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/caption_words.h"
#include "app/console.h"
#include "app/host_runtime.h"
#include "app/show-record/frame_file.h"
#include "app/show-record/options.h"
#include "app/show-record/sinks.h"
#include "app/show-record/stop_signals.h"
#include "platform/backends/memory.h"
#include "platform/call_log.h"
#include "platform/safe_file.h"
#include "platform/session.h"
#include "show/form1.h"
#include "show/show_constants.h"

namespace {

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

// The call log, which ends the run after the first present that follows a stop signal.
class RecordLog : public CallLog {
 public:
  using CallLog::CallLog;
  void Called(const CallRecord& call) override {
    CallLog::Called(call);
    if (call.op == Op::Flip && StopSignal() != 0) throw HostStopped{StopSignal()};
  }
};

// The names this program writes in --out's folder, and nothing else there is touched: the
// show's frames and the trace.
std::set<std::string> OwnNames() {
  std::set<std::string> names{"trace.txt"};
  for (int32_t i = 0; i < show::kShowFrames; ++i) names.insert(FrameName(i));
  return names;
}

// The folder --out names, made when it is missing. Its parent must be there: a mistyped path
// makes no tree of folders (nor does --video, whose folder must be there too).
std::shared_ptr<Folder> OpenOutFolder(const std::string& path, std::string& error) {
  NameHolds holds;
  std::string reason;
  if (!LookUp(path, true, holds, reason)) {
    error = "cannot use the folder " + path + ": " + reason;
    return nullptr;
  }
  if (!holds.exists) {
    if (!MakeFolder(path, reason)) {
      error = "cannot make the folder " + path + ": " + reason;
      return nullptr;
    }
  } else if (!holds.folder) {
    error =
        "--out " + path + " is " + (holds.kind.empty() ? "a file" : holds.kind) + ", not a folder";
    return nullptr;
  }
  return Folder::Open(path, error);
}

// Frames and the trace of an earlier run give way to this one's, and its temporary files go.
// A folder or a special file where this run writes is refused before the show starts.
bool ClearEarlierRun(const Folder& folder, bool frames, std::string& error) {
  const std::set<std::string> names = OwnNames();
  for (const std::string& name : names) {
    NameHolds holds;
    std::string reason;
    if (!LookUp(folder, name, holds, reason)) {
      error = "cannot clear " + folder.PathOf(name) + ": " + reason;
      return false;
    }
    if (!holds.exists) continue;
    if (!holds.replaceable) {
      const bool trace = name == "trace.txt";
      if (!trace && !frames) continue;  // no frame is written there this time
      error = folder.PathOf(name) + " is " + holds.kind + ", where show-record writes " +
              (trace ? "its trace" : "a frame");
      return false;
    }
    if (!RemoveName(folder, name, reason)) {
      error = "cannot remove " + folder.PathOf(name) + ": " + reason;
      return false;
    }
  }
  RemoveStaleTemporaries(folder, names);
  return true;
}

// A video or a subtitle file goes to a file: a folder, a FIFO or a device of that name is
// refused, and a link there is replaced. Temporary files of a killed run for the same name go.
bool CheckFilePath(std::string_view option, const std::string& path, std::string& error) {
  NameHolds holds;
  std::string reason;
  if (!LookUp(path, false, holds, reason)) {
    error = "cannot write " + path + ": " + reason;
    return false;
  }
  if (holds.exists && !holds.replaceable) {
    error = std::string(option) + " " + path + " is " + holds.kind +
            ", not a file show-record can replace";
    return false;
  }
  return true;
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

// The outputs made ready and the sinks chosen, here and nowhere else; false with the reason.
bool OpenSinks(const RecordLine& args, std::shared_ptr<Folder>& out,
               std::vector<std::unique_ptr<PageSink>>& sinks, std::string& error) {
  if (!args.out.empty()) {
    out = OpenOutFolder(args.out, error);
    if (out == nullptr || !ClearEarlierRun(*out, args.frames, error)) return false;
  }
  for (const auto& [option, path] :
       {std::pair{"--video", args.video}, {"--subtitles", args.subtitles}})
    if (path) {
      if (!CheckFilePath(option, *path, error)) return false;
      RemoveStaleTemporariesOf(*path);
    }
  if (out != nullptr && args.frames) sinks.push_back(FrameFileSink(out));
  // The captions' words, for the video's subtitle track and the subtitle file: art without
  // them is a show without words; a file that cannot be used is said, and the show goes on.
  CaptionWords words;
  if (args.video || args.subtitles) {
    std::string warning;
    words = ReadCaptionWords(args.assets.value_or(""), warning).value_or(CaptionWords{});
    if (!warning.empty()) std::cerr << "show-record: warning: " << warning << "\n";
  }
  if (args.video) {
    const VideoFrame frame{args.size, args.scale.value_or(Presentation{}.scale)};
    auto video =
        VideoSink(*args.video, args.quality, StandardErrorIsTerminal(), frame, error, words);
    if (video == nullptr) return false;
    sinks.push_back(std::move(video));
  }
  if (args.subtitles) {
    auto subtitles = SubtitleFileSink(*args.subtitles, words, error);
    if (subtitles == nullptr) return false;
    sinks.push_back(std::move(subtitles));
  }
  return true;
}

// Each sink finished after the last page. The first failure is the run's write error; with no
// page at all a sink's complaint is said and the run goes on.
void FinishSinks(std::vector<std::unique_ptr<PageSink>>& sinks, int64_t pages, uint32_t waitEnd,
                 std::string& writeError) {
  for (const auto& sink : sinks) {
    std::string finishError;
    if (writeError.empty() && !sink->Finish(pages, waitEnd, finishError)) {
      if (pages == 0)
        std::cerr << "show-record: " << finishError << "\n";
      else
        writeError = finishError;
    }
  }
  sinks.clear();
}

// The trace: every call, its surfaces named, then how the run ended and the display was left.
std::string TraceText(const RecordLog& log, const std::map<int32_t, std::string>& names,
                      const DisplayState& display, int signal, int exitStatus) {
  std::string trace;
  for (const std::string& line : log.lines) trace += NameSurfaces(line, names) + "\n";
  trace += signal != 0 ? "end signal=" + std::to_string(signal)
                       : "end exit=" + std::to_string(exitStatus);
  trace += " display=";
  trace += (display.cooperativeLevel & DDSCL_EXCLUSIVE) ? "exclusive" : "normal";
  trace += " mode=";
  trace += display.modeSet ? DisplayModeText() : "desktop";
  trace += "\n";
  return trace;
}

// The run's last line. A video's frame lasts from its start to the last reading of its wait,
// and the next frame starts at the very next reading: the pages last as long as the show's
// clock ran from the first one's start, less one reading between each two. The clock also ran
// before the first page (the art loaded, the first frame drawn).
std::string Summary(const MemoryBackend& backend, uint32_t waitEnd, uint32_t msPerReading,
                    uint32_t clockStart) {
  const auto pages = static_cast<int64_t>(backend.presentTicks.size());
  const uint32_t shown =
      pages > 0 ? waitEnd - backend.firstPageStart - static_cast<uint32_t>(pages - 1) * msPerReading
                : 0;
  char summary[160];
  std::snprintf(summary, sizeof summary,
                "%lld %s, %.3f s as a video; the show's clock ran %.3f s from its start\n",
                static_cast<long long>(pages), pages == 1 ? "frame" : "frames", shown / 1e3,
                static_cast<uint32_t>(backend.Clock() - clockStart) / 1e3);
  return summary;
}

int Record(const RecordLine& args) {
  // From the start, so that no signal leaves a temporary file behind.
  CatchStopSignals();
  std::string error;
  std::shared_ptr<Folder> out;
  std::vector<std::unique_ptr<PageSink>> sinks;
  if (!OpenSinks(args, out, sinks, error)) {
    std::cerr << "show-record: " << error << "\n";
    return 1;
  }

  MemoryBackend::Options options;
  options.clockStart = args.clockStart;
  options.escapeFromPoll = args.escapeAt;
  options.appDirectory = args.assets;
  options.keepPages = false;
  MemoryBackend backend(options);
  RecordLog log(args.fail, true);
  log.annotate = [&](std::string& line) { line += " @" + std::to_string(backend.Clock()); };

  // The first file that cannot be written is the one reported; no page goes anywhere after it.
  std::string writeError;
  // Without a sink nobody looks at the pages, and the backend need not copy them.
  if (!sinks.empty())
    TakePresentedPages(backend, [&](const PresentedPage& page) {
      for (const auto& sink : sinks)
        if (writeError.empty()) sink->Add(page, writeError);
    });
  std::map<int32_t, std::string> names;
  DisplayState display;
  HostRun run;
  run.observer = &log;
  run.atEnd = [&](Form1& form, int) {
    names = SurfaceNames(form);
    display = Session::Current().display;
  };
  const int status = RunHost(backend, ReportToStandardError, run);
  const int signal = StopSignal();

  const auto pages = static_cast<int64_t>(backend.presentTicks.size());
  const uint32_t waitEnd = LastWaitEnd(backend, options.msPerReading);
  FinishSinks(sinks, pages, waitEnd, writeError);
  // A file that could not be written fails the run, whatever the show's own status.
  if (out != nullptr) {
    const std::string trace =
        TraceText(log, names, display, signal, writeError.empty() ? status : 1);
    std::string traceError;
    const auto file = SafeFile::Create(out, "trace.txt", traceError);
    if ((file == nullptr || !file->Write(trace.data(), trace.size(), traceError) ||
         !file->Commit(traceError)) &&
        writeError.empty())
      writeError = traceError;
  }
  if (!writeError.empty()) std::cerr << "show-record: " << writeError << "\n";
  if (signal != 0) {
    std::cerr << "show-record: stopped by signal " << signal << " (" << StopSignalName(signal)
              << ") after " << pages << " frames\n";
    EndBySignal(signal);
  }
  if (!writeError.empty()) return 1;
  std::cout << Summary(backend, waitEnd, options.msPerReading, args.clockStart);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  UseUtf8Console(argc, argv);
  FailWritesPastTheSizeLimit();
  // Nothing thrown leaves the program unreported: each failure ends in its one line.
  try {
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
    return Record(*args);
  } catch (const std::bad_alloc&) {
    std::cerr << "show-record: out of memory\n";
  } catch (const std::exception& failure) {
    std::cerr << "show-record: " << failure.what() << "\n";
  }
  return 1;
}
