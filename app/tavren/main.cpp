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
#include "app/tavren/screen.h"
#include "app/tavren/spoken_captions.h"
#include "platform/safe_file.h"

namespace {

int Play(int argc, char** argv, const std::string& program) {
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
      std::cerr << program << ": " << warning << "\n";
  const auto screen =
      MakeScreen(line->presentation, line->assets.empty() ? "" : ArtFolder(line->assets));
  if (!line->captions) return RunHost(*screen, ScreenReport());
  // The words are read before the show starts, so that no file holds up its first frame.
  std::string warning;
  const auto words = ReadCaptionWords(line->assets, warning);
  if (!warning.empty()) std::cerr << program << ": warning: " << warning << "\n";
#ifdef SIGPIPE
  // A reader that closes its end of the pipe stops hearing the words, not the show.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  SpokenCaptions spoken(*screen, words.value_or(CaptionWords{}), 1);
  const int status = RunHost(spoken, ScreenReport());
  // Said beside the program too: a stopped terminal holds up neither the show nor its end.
  if (const std::string lost = spoken.Finish(); !lost.empty()) {
    LineOutbox said(2, 1);
    said.Offer(program + ": " + lost);
    said.Close(std::chrono::milliseconds(200));
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  UseUtf8Console(argc, argv);
  FailWritesPastTheSizeLimit();
  std::string program = argc > 0 && argv[0] ? argv[0] : "tavren";
  program = program.substr(program.find_last_of("/\\") + 1);
  // Nothing thrown leaves the program unreported: each failure ends in its one line.
  try {
    return Play(argc, argv, program);
  } catch (const std::bad_alloc&) {
    std::cerr << program << ": out of memory\n";
  } catch (const std::exception& failure) {
    std::cerr << program << ": " << failure.what() << "\n";
  }
  return 1;
}
