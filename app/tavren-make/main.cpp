// tavren-make: a show's two art files made from a picture and a file of ten captions, or a
// pair of art files checked. Usage errors exit 2, input it cannot use 1; the files are written
// whole or not at all.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/tavren-make/options.h"
#include "make/art.h"
#include "make/picture_file.h"
#include "make/text_layout.h"
#include "platform/bitmap_file.h"
#include "platform/input_file.h"
#include "platform/safe_file.h"
#include "show/show_constants.h"

namespace {

namespace fs = std::filesystem;

// The captions file, refused unread when it is larger than ten lines that fit could make it.
bool ReadCaptionsFile(const std::string& path, std::string& text, std::string& error) {
  std::string reason;
  const auto file = InputFile::Open(path, reason);
  std::vector<uint8_t> bytes;
  if (file != nullptr) reason = words::FileTooLarge(file->size()).value_or("");
  if (file == nullptr || !reason.empty() || !file->ReadAt(0, words::kLargestFile, bytes, reason)) {
    error = path + ": " + reason;
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// The format of the picture that `path` holds, from its first bytes; empty for none, or a file
// that cannot be read (which its own reading then says).
std::string_view PictureIn(const std::string& path) {
  std::string reason;
  std::vector<uint8_t> head;
  const auto file = InputFile::Open(path, reason);
  return file != nullptr && file->ReadAt(0, 12, head, reason) ? make::PictureFormatOf(head) : "";
}

constexpr std::string_view kArtFiles[] = {show::kBackgroundFile, show::kCaptionSheetFile};

// An art file read by the show's own loader, at its own size, with its mark: what the show
// refuses is refused here in its words.
bool LoadArt(const fs::path& path, make::Picture& picture, uint32_t& mark, std::string& error) {
  std::string reason;
  std::vector<uint8_t> head;
  BitmapError why;
  const auto file = InputFile::Open(path.string(), reason);
  if (file == nullptr || !file->ReadAt(0, 10, head, reason)) {
    error = path.string() + ": " + reason;
    return false;
  }
  if (!LoadBitmapFile(*file, picture.pixels, picture.width, picture.height, why)) {
    error = path.string() + ": " + why.reason;
    return false;
  }
  mark = make::BitmapMark(head);
  return true;
}

int Check(const fs::path& dir) {
  make::Picture art[2];
  uint32_t marks[2] = {};
  std::string error;
  bool readable = true;
  for (int i = 0; i < 2; ++i)
    if (!LoadArt(dir / kArtFiles[i], art[i], marks[i], error)) {
      std::cout << error << "\n";
      readable = false;
    }
  if (!readable) {
    std::cout << "tavren-make: the art in " << dir.string() << " cannot be checked\n";
    return 1;
  }
  const make::ArtFindings f = make::CheckArt(art[0], art[1], marks[0], marks[1]);
  for (const std::string& line : f.lines) std::cout << line << "\n";
  std::cout << "tavren-make: the art in " << dir.string()
            << (f.faulty ? " has faults (above)\n" : " is ready for the show\n");
  return f.faulty ? 1 : 0;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The mark of each art file in `folder`, 0 for one that is missing, unmarked or unreadable.
std::vector<uint32_t> MarksIn(const Folder& folder) {
  std::vector<uint32_t> marks;
  for (const std::string_view name : kArtFiles) {
    std::string reason;
    std::vector<uint8_t> head;
    const auto file = InputFile::Open(folder.PathOf(name), reason);
    marks.push_back(file != nullptr && file->ReadAt(0, 10, head, reason) ? make::BitmapMark(head)
                                                                         : 0);
  }
  return marks;
}

// The stop signal that came while the files were being written and is to be obeyed, or 0.
int PendingStop() {
  sigset_t pending;
  sigpending(&pending);
  for (const int signal : kStopSignals) {
    struct sigaction now {};
    if (sigismember(&pending, signal) == 1 && sigaction(signal, nullptr, &now) == 0 &&
        now.sa_handler != SIG_IGN)
      return signal;
  }
  return 0;
}

bool NoStopPending() {
  return PendingStop() == 0;
}

// The words the lines say, beside the art: a line a band as given, for the host, its subtitles
// and the page to read.
std::string WordsText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The folders a run makes on the way to its --out ("a/b/c" where only "a" was there), removed
// again, innermost first and each only while it is empty, unless the art was written there.
class NewFolders {
 public:
  ~NewFolders() {
    std::error_code ec;
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) fs::remove(*folder, ec);
  }
  // The folders missing on the way to `dir`, made from the outermost in.
  bool Make(const fs::path& dir, std::string& error) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, ec));
         p = p.parent_path()) {
      missing.push_back(p);
      if (p.parent_path() == p) break;
    }
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
      if (fs::create_directory(*p, ec)) {
        made_.push_back(*p);
      } else if (ec) {
        error = "cannot make the folder " + dir.string() + ": " + ec.message();
        return false;
      }
    }
    return true;
  }
  void Keep() { made_.clear(); }

 private:
  std::vector<fs::path> made_;
};

// The two files and their words written as one set, so that the folder holds the old set or the
// new one, never a part of one. Ctrl+C, a kill or a closed terminal while they are written leaves
// the old set: the signals wait until the set is in place or put back, and then end the program.
bool WriteArt(const fs::path& dir, const make::Art& art, const std::vector<std::string>& lines,
              std::string& error) {
  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) sigaddset(&stops, signal);
  sigprocmask(SIG_BLOCK, &stops, &before);
  struct Unblock {
    const sigset_t& before;
    ~Unblock() { sigprocmask(SIG_SETMASK, &before, nullptr); }
  } unblock{before};

  NewFolders made;
  if (!made.Make(dir, error)) return false;
  const std::shared_ptr<Folder> folder = Folder::Open(dir.string(), error);
  if (folder == nullptr) return false;
  RemoveStaleTemporaries(*folder, {std::string(kArtFiles[0]), std::string(kArtFiles[1]),
                                   std::string(show::kCaptionsFile)});
  if (const auto marks = MarksIn(*folder); marks[0] != 0 && marks[1] != 0 && marks[0] != marks[1])
    std::cout << "tavren-make: " << folder->PathOf(kArtFiles[0]) << " and " << kArtFiles[1]
              << " there were not made together (a run stopped between writing them, or they "
                 "come from two shows); both are replaced\n";
  bool done = true;
  {
    FileSet set(folder);
    for (const auto& [name, picture] :
         {std::pair{kArtFiles[0], &art.background}, {kArtFiles[1], &art.sheet}}) {
      const std::vector<uint8_t> bytes = make::EncodeBitmap(*picture, art.mark);
      if (!(done = set.Add(name, bytes.data(), bytes.size(), error))) break;
    }
    const std::string words = WordsText(lines);
    if (done) done = set.Add(show::kCaptionsFile, words.data(), words.size(), error);
    if (done) done = set.Commit(error, NoStopPending);
  }  // a set not committed takes its temporary files with it, so the folders made are empty
  if (done) made.Keep();
  // Said before the signal, unblocked as this returns, ends the program: a failure to put the
  // old pair back too, which the caller would not live to say.
  if (const int signal = PendingStop(); !done && signal != 0) {
    if (!error.empty()) std::cerr << "tavren-make: " << error << "\n";
    std::cerr << "tavren-make: stopped by signal " << signal << " (" << strsignal(signal) << "); "
              << dir.string() << (error.empty() ? " keeps the art it had\n" : "\n");
  }
  return done;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration until FcFini, which cannot be called safely while Pango's
// font map may still be loading fonts in its own thread; what it keeps is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
// The refusals stay one line.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace {

// What the tool is doing, for the one line that out of memory ends it with.
const char* doing = "starting";

// What was made, as the tool reports it: the two files, and with --positions where each band's
// characters lie.
void Report(const MakeLine& args, const make::PictureRead& read, const std::string& fontName,
            const std::vector<std::string>& lines, const std::vector<make::SetLine>& set,
            const make::Art& art) {
  const fs::path out(args.out);
  if (!args.out.empty()) {
    std::cout << (out / kArtFiles[0]).string() << ": the background, " << show::kScreenWidth
              << " x " << show::kScreenHeight << ", from the " << read.width << " x " << read.height
              << " " << read.format << " " << args.picture << " ("
              << (args.fit == make::Fit::Cover ? "cover" : "contain")
              << (read.converted ? ", its colour profile converted to sRGB" : "") << ")\n";
    // One size for all, unless each line was sized on its own: the size they came to.
    int32_t size = args.size;
    if (args.sizing == make::Sizing::OneSize)
      for (const make::SetLine& line : set)
        if (line.size != 0) size = line.size;
    std::cout << (out / kArtFiles[1]).string() << ": " << lines.size()
              << (lines.size() == 1 ? " line in " : " lines in ") << fontName << " at " << size
              << " px";
    if (size != args.size)
      std::cout << ", the largest size at which every line fits (--size " << args.size
                << " the most)";
    std::string empty;
    for (size_t i = 0; i < show::kBands; ++i) {
      if (i < lines.size() && !lines[i].empty()) {
        if (set[i].size != size)
          std::cout << "; band " << i + 1 << " set smaller, at " << set[i].size << " px";
      } else {
        empty += (empty.empty() ? "" : ", ") + std::to_string(i + 1);
      }
    }
    if (!empty.empty()) std::cout << "; bands left empty: " << empty;
    std::string backed;
    for (size_t i = 0; i < art.bands.size(); ++i)
      if (art.bands[i].strength != 0)
        backed += (backed.empty() ? "" : ", ") + std::to_string(i + 1);
    if (!backed.empty())
      std::cout << "; a halo of " << make::ColourText(*art.backing) << " behind band"
                << (backed.find(',') == std::string::npos ? " " : "s ") << backed;
    std::cout << "\n";
    std::cout << (out / show::kCaptionsFile).string() << ": the words of the " << lines.size()
              << (lines.size() == 1 ? " line" : " lines") << ", for tavren --captions and "
              << "the videos' subtitles\n";
  }
  if (args.positions)
    for (size_t i = 0; i < lines.size(); ++i)
      if (!lines[i].empty())
        std::cout << "band " << i + 1 << ": " << set[i].size << " px, " << set[i].width
                  << " px wide, first character at x " << set[i].firstLeft << " to "
                  << set[i].firstRight << ", last at x " << set[i].lastLeft << " to "
                  << set[i].lastRight << ", contrast " << make::ContrastText(art.bands[i].contrast)
                  << "\n";
  // Said whatever chose the colours: the tool's own backing reaches kLegibleContrast, so that
  // this is heard with the user's own ink, outline or backing.
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty() && art.bands[i].contrast > 0 &&
        art.bands[i].contrast < make::kFaintContrast)
      std::cerr << "tavren-make: warning: band " << i + 1 << "'s letters stand at only "
                << make::ContrastText(art.bands[i].contrast)
                << " against what is behind them, under "
                << make::ContrastText(make::kFaintContrast)
                << ", and are hard to read; --backing auto, or an ink farther from the picture, "
                   "lifts them\n";
}

// "2.4" times, or "640": a tenth where it tells.
std::string TimesText(double times) {
  char text[32];
  std::snprintf(text, sizeof text, times < 10 ? "%.1f" : "%.0f", times);
  return text;
}

// The screen as the show will show the first caption at its full weight, written whole as a PNG
// file at `path`; the band shown is said.
bool WritePreview(const std::string& path, const make::Art& art,
                  const std::vector<make::SetLine>& set, std::string& error) {
  int32_t band = 1;
  while (size_t(band) < set.size() && set[band - 1].size == 0) ++band;
  const std::vector<uint8_t> png = make::EncodePng(make::ShownAtFullWeight(art, band));
  const auto file = SafeFile::Create(path, error);
  if (png.empty()) error = path + ": the PNG could not be made";
  if (png.empty() || file == nullptr || !file->Write(png.data(), png.size(), error) ||
      !file->Commit(error))
    return false;
  std::cout << path << ": the screen as the show shows band " << band << " at its full weight\n";
  return true;
}

// The art made from the picture and the captions and written to --out; 1 with the line that
// says why it could not be.
int Make(const MakeLine& args) {
  auto fail = [](const std::string& why) {
    std::cerr << "tavren-make: " << why << "\n";
    return 1;
  };
  std::string error;
  // Refused before any work: the preview takes the place of a file or a link, never of a FIFO,
  // a device or a folder.
  if (!args.preview.empty()) {
    NameHolds holds;
    std::string reason;
    if (!LookUp(args.preview, false, holds, reason))
      return fail("cannot write " + args.preview + ": " + reason);
    if (holds.exists && !holds.replaceable)
      return fail("--preview " + args.preview + " is " + holds.kind +
                  ", not a file tavren-make can replace");
  }
  doing = "reading the captions";
  std::string text;
  const bool readable = ReadCaptionsFile(args.captions, text, error);
  // Every problem of the file is said, a line each, so that it is put right in one go.
  std::vector<std::string> lines;
  make::CaptionProblems problems;
  if (readable) make::ReadCaptions(text, lines, problems);
  // A picture refused as captions is said as one, rather than a line of its bytes at a time.
  if (const std::string_view format = PictureIn(args.captions);
      (!readable || !problems.empty()) && !format.empty()) {
    if (PictureIn(args.picture).empty()) {
      std::cerr << "tavren-make: " << args.captions << " is a " << format << " picture and "
                << args.picture << " is none: the two look swapped, and the picture comes first\n";
      return 2;
    }
    return fail(args.captions + ": is a " + std::string(format) +
                " picture, not a file of captions");
  }
  if (!readable) return fail(error);
  const auto sayProblems = [&] {
    for (const make::CaptionProblem& p : problems)
      std::cerr << "tavren-make: " << args.captions << ": " << p.text << "\n";
  };

  doing = "setting the captions";
  const auto setter = make::TextSetter::Open(args.font, error);
  if (!setter) {
    sayProblems();
    return fail(error);
  }
  std::vector<make::SetLine> set;
  make::SetCaptions(*setter, lines, args.size, args.sizing, set, problems);
  if (!problems.empty()) {
    sayProblems();
    return 1;
  }

  doing = "reading the picture";
  make::PictureRead read;
  if (!make::ReadPicture(args.picture, args.bars, show::kScreenWidth, show::kScreenHeight, read,
                         error))
    return fail(error);
  doing = "fitting the picture";
  const double enlarged = make::Enlargement(read.picture.width, read.picture.height, args.fit);
  const make::Art art =
      make::MakeArt(read.picture, args.fit, args.bars, set, args.ink, args.outline, args.backing);
  read.picture = make::Picture();

  if (!args.preview.empty()) {
    doing = "writing the preview";
    if (!WritePreview(args.preview, art, set, error)) return fail(error);
  }
  doing = "writing the art";
  if (!args.out.empty() && !WriteArt(args.out, art, lines, error))
    return error.empty() ? 1 : fail(error);
  Report(args, read, setter->FontName(), lines, set, art);
  if (enlarged > make::kMostEnlargement)
    std::cerr << "tavren-make: warning: " << args.picture << " is only " << read.width << " x "
              << read.height << " pixels, and is enlarged " << TimesText(enlarged) << " times to "
              << (args.fit == make::Fit::Cover ? "fill" : "fit") << " the " << show::kScreenWidth
              << " x " << show::kScreenHeight << " screen, which blurs it; a picture of "
              << show::kScreenWidth << " x " << show::kScreenHeight << " or more stays sharp\n";
  return 0;
}

int Run(int argc, char** argv) {
  std::string error;
  const auto args = ParseMakeLine(argc, argv, error);
  if (!args) {
    std::cerr << "tavren-make: " << error << "\n" << Usage(MakeSyntax()) << "\n";
    return 2;
  }
  switch (args->action) {
    case MakeLine::Action::Help:
      std::cout << Help(MakeSyntax());
      return 0;
    case MakeLine::Action::Version:
      std::cout << "tavren-make " << ProgramVersion() << "\n";
      return 0;
    case MakeLine::Action::Check:
      doing = "checking the art";
      return Check(args->check);
    case MakeLine::Action::Make:
      break;
  }
  return Make(*args);
}

}  // namespace

int main(int argc, char** argv) {
  FailWritesPastTheSizeLimit();
  // Memory that cannot be had ends the tool in its one line, whatever it was doing.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "tavren-make: out of memory while " << doing << "\n";
  }
  return 1;
}
