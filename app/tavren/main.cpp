// The show on the real screen. With no arguments it plays full screen and prints nothing but,
// on a failure, the host's one-line report; the options only choose what to print or how the
// page is presented.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "app/caption_words.h"
#include "app/console.h"
#include "app/host_runtime.h"
#include "app/options.h"
#include "app/tavren/art_files.h"
#include "app/tavren/line_outbox.h"
#include "app/tavren/screen.h"
#include "app/tavren/spoken_captions.h"
#include "platform/safe_file.h"

namespace {

// The program's own lines while it plays (warnings, a report, the words not written): few, and
// given a moment to go out at the end, as the process ends after it whether they did or not.
constexpr size_t kOwnLines = 8;
constexpr std::chrono::milliseconds kGrace(200);

// `said` takes the lines written once the show is on its way, so that none can hold it up.
int Play(int argc, char** argv, const std::string& program, LineOutbox& said) {
  std::string error;
  auto refuse = [&] {
    std::cerr << program << ": " << error << "\n" << Usage(program) << "\n";
    return 2;
  };
  const auto line = ParseCommandLine(argc, argv, error);
  if (!line) return refuse();
  switch (line->action) {
    case CommandLine::Action::Help:
      std::cout << Help(program);
      return 0;
    case CommandLine::Action::Version:
      std::cout << "tavren " << ProgramVersion() << "\n";
      return 0;
    case CommandLine::Action::Play:
      break;
  }
  if (!CheckScreen(line->presentation, error)) return refuse();
  // The report of a failure is out before the program goes on: a lost display ends the process
  // straight after it.
  const ReportLine report = ScreenReport([&said](const std::string& text) {
    said.Offer(text);
    said.Drain(kGrace);
  });
  // Art of the user's own: a file of another size plays stretched, so it is said first.
  if (!line->assets.empty())
    for (const std::string& warning : ArtSizeWarnings(line->assets))
      said.Offer(program + ": " + warning);
  const auto screen =
      MakeScreen(line->presentation, line->assets.empty() ? "" : ArtFolder(line->assets));
  if (!line->captions) return RunHost(*screen, report);
  // The words are read before the show starts, so that no file holds up its first frame.
  std::string warning;
  const auto words = ReadCaptionWords(line->assets, warning);
  if (!warning.empty()) said.Offer(program + ": warning: " + warning);
#ifdef SIGPIPE
  // A reader that closes its end of the pipe stops hearing the words, not the show.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  SpokenCaptions spoken(*screen, words.value_or(CaptionWords{}), 1);
  const int status = RunHost(spoken, report);
  if (const std::string lost = spoken.Finish(); !lost.empty()) said.Offer(program + ": " + lost);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  UseUtf8Console(argc, argv);
  FailWritesPastTheSizeLimit();
  std::string program = argc > 0 && argv[0] ? argv[0] : "tavren";
  program = program.substr(program.find_last_of("/\\") + 1);
  LineOutbox said(2, kOwnLines);
  // Nothing thrown leaves the program unreported: each failure ends in its one line.
  int status = 1;
  try {
    status = Play(argc, argv, program, said);
  } catch (const std::bad_alloc&) {
    said.Offer(program + ": out of memory");
  } catch (const std::exception& failure) {
    said.Offer(program + ": " + failure.what());
  }
  // A stopped terminal holds up neither the show nor its end.
  said.Close(kGrace);
  return status;
}
