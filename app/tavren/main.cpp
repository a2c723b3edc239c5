// The show on the real screen. With no arguments it plays full screen and prints nothing but,
// on a failure, the host's one-line report; the options only choose what to print or how the
// page is presented.
#include <cctype>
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

// What to do after a failure, where it is known: art that cannot be read is made or pointed to,
// and a show with no screen to play on can still be recorded or played in a browser.
std::string NextStep(bool noScreen, const std::string& artFolder) {
  if (noScreen)
    return "with no screen to play on, show-record --video show.webm records the show as a "
           "video, and tools/web in the source tree plays it in a web page";
  if (!ArtReadable(artFolder))
    return "make a show with tavren-make PICTURE CAPTIONS.txt --out DIR and play it with --assets "
           "DIR, or point --assets at a folder holding tavren1.bmp and tavren2.bmp";
  return "";
}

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
  // Art of the user's own: a file of another size plays stretched, so it is said first.
  if (!line->assets.empty())
    for (const std::string& warning : ArtSizeWarnings(line->assets))
      said.Offer(program + ": " + warning);
  const auto screen =
      MakeScreen(line->presentation, line->assets.empty() ? "" : ArtFolder(line->assets));
  // The report of a failure is out before the program goes on: a lost display ends the process
  // straight after it. Where the way on is known, a line after it says it.
  const ReportLine toUser = ScreenReport([&said](const std::string& text) {
    said.Offer(text);
    said.Drain(kGrace);
  });
  const ReportLine report = [&](const std::string& text) {
    const std::string next = NextStep(NoDisplay(*screen), screen->AppDirectory());
    toUser(next.empty() ? text : text + "\n" + program + ": " + next);
  };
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
  // Windows hands the file's name, extension and all; the lines name the program, as
  // show-record's do.
  if (program.size() > 4) {
    std::string ending = program.substr(program.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending == ".exe") program.resize(program.size() - 4);
  }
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
