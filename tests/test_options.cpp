// The programs' command lines: what each option sets, and each way of getting one wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/options.h"
#include "app/show-record/options.h"
#include "app/show-record/video_formats.h"
#include "app/tavren-make/options.h"

namespace {

// A program's line as its parser reads it, the program's name put before `args`.
template <class Line>
struct Read {
  // True when the parser returned a line. When it is false, `line` still holds the default values,
  // so a test has to look at `ok` before it trusts the rest.
  bool ok;
  Line line;
  // Whatever the parser wrote, kept on success too, so that a failed check can print it.
  std::string error;
};

// The type of `parse` fixes Line, so one helper serves all three parsers and hands each one's
// answer back by value. The parser's std::optional and its error argument are folded into a single
// Read.
template <class Line>
Read<Line> ReadWith(std::optional<Line> (*parse)(int, const char* const*, std::string&),
                    const char* program, std::vector<const char*> args) {
  // A parser counts the program's name as word 0, as main's argv does: {"--window"} becomes
  // {program, "--window"} and a count of 2. No null pointer follows the last word, so the count is
  // the one mark of where the words end.
  args.insert(args.begin(), program);
  // The braces value-initialise the result, so a refused line leaves no field with an
  // indeterminate value.
  Read<Line> r{};
  // The error goes straight into the result through the reference parameter, so nothing has to be
  // copied afterwards.
  const auto line = parse(static_cast<int>(args.size()), args.data(), r.error);
  r.ok = line.has_value();
  // Reading an empty optional would be undefined behaviour, so the copy is made on success alone.
  if (line) r.line = *line;
  return r;
}

using Parsed = Read<CommandLine>;
// The words are taken by value because ReadWith puts the program's name in front of its own copy.
// A table's row is therefore unchanged by the call and can still be printed afterwards.
Parsed Parse(std::vector<const char*> args) {
  return ReadWith(ParseCommandLine, "tavren", std::move(args));
}

// One accepted line and every presentation value it should lead to. A row states the values its
// options do not touch as well, so an option that spills over into another field fails its row.
struct Good {
  std::vector<const char*> args;
  CommandLine::Action action;
  Scale scale;
  // 0 for `window` is what a line without --window gives. A bare --window gives 1, and --window 3
  // gives 3.
  int window, display;
};

TEST(Options, EachOptionSetsItsPart) {
  using A = CommandLine::Action;
  // Three rules are easy to miss in these rows. --window's value may be left out, so in "--window
  // --scale nearest" the next option is not taken as the value and the window is 1. Of --version
  // and --help, the first one given decides the action. Options given before --version still take
  // effect, as the integer scale in the last row shows.
  const std::vector<Good> cases = {
      {{}, A::Play, Scale::Sharp, 0, 0},
      {{"--scale", "integer"}, A::Play, Scale::Integer, 0, 0},
      {{"--scale=nearest"}, A::Play, Scale::Nearest, 0, 0},
      {{"--scale", "sharp", "--display", "1"}, A::Play, Scale::Sharp, 0, 1},
      {{"--window"}, A::Play, Scale::Sharp, 1, 0},
      {{"--window", "3"}, A::Play, Scale::Sharp, 3, 0},
      {{"--window=2", "--scale", "integer"}, A::Play, Scale::Integer, 2, 0},
      {{"--window", "--scale", "nearest"}, A::Play, Scale::Nearest, 1, 0},
      {{"--display=0"}, A::Play, Scale::Sharp, 0, 0},
      // Each bound is itself allowed.
      {{"--window", "64"}, A::Play, Scale::Sharp, 64, 0},
      {{"--display", "255"}, A::Play, Scale::Sharp, 0, 255},
      {{"--help"}, A::Help, Scale::Sharp, 0, 0},
      {{"--version", "--help"}, A::Version, Scale::Sharp, 0, 0},
      {{"--scale", "integer", "--version"}, A::Version, Scale::Integer, 0, 0},
  };
  for (const Good& c : cases) {
    // The row's words are joined only to be shown on failure, since the checks on one line would
    // otherwise look alike for every row.
    const Parsed p = Parse(c.args);
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    // An ASSERT, because the fields of a refused line are defaults, and comparing them would add
    // misleading failures after the real one.
    ASSERT_TRUE(p.ok) << shown << ": " << p.error;
    EXPECT_EQ(p.line.action, c.action) << shown;
    EXPECT_EQ(p.line.presentation.scale, c.scale) << shown;
    EXPECT_EQ(p.line.presentation.window, c.window) << shown;
    EXPECT_EQ(p.line.presentation.display, c.display) << shown;
    // No row gives --captions, so it has to stay off in each of them. The line after the loop
    // covers the other case.
    EXPECT_FALSE(p.line.captions) << shown;
  }
  // --window follows to show that --captions leaves the next word alone.
  const Parsed captions = Parse({"--captions", "--window"});
  ASSERT_TRUE(captions.ok) << captions.error;
  EXPECT_TRUE(captions.line.captions);
}

TEST(Options, AssetsNamesTheArtsFolderAndOnlyThen) {
  EXPECT_EQ(Parse({}).line.assets, "");
  // The path comes back exactly as typed, with its space and its closing slash.
  EXPECT_EQ(Parse({"--assets", "my show/"}).line.assets, "my show/");
  // Here the value is joined by an equals sign, and it follows a --window that has no value and
  // must not take this word as one.
  EXPECT_EQ(Parse({"--window", "--assets=../art"}).line.assets, "../art");
}

// The whole message is compared, not a part of it, so a change of wording in the parser has to be
// made here too.
TEST(Options, BadOptionsAndValuesSayWhatIsWrong) {
  // A value that is missing and one that is wrong get different answers. "--scale --window" has no
  // value, because a word beginning with two hyphens is not taken as one. "--window -1" has a
  // value, outside the range, and "--scale=" has an empty one. Numbers are digits alone: a sign, a
  // leading space or a trailing letter is refused, even in -0, and a number too long for any
  // integer type gets the range message. For "--bogus=1" the message names just the part before
  // the equals sign.
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-h"}, "unknown option -h"},
      {{"picture.bmp"}, "stray word \"picture.bmp\": every option begins with --"},
      {{""}, "stray word \"\": every option begins with --"},
      {{"--scale"}, "--scale needs a value: --scale sharp|integer|nearest"},
      {{"--scale", "--window"}, "--scale needs a value: --scale sharp|integer|nearest"},
      {{"--scale", "blurry"}, "--scale takes sharp, integer or nearest"},
      {{"--scale="}, "--scale takes sharp, integer or nearest"},
      {{"--window", "0"}, "--window takes a whole number from 1 to 64"},
      {{"--window=2x"}, "--window takes a whole number from 1 to 64"},
      {{"--window", "65"}, "--window takes a whole number from 1 to 64"},
      {{"--window", "big"}, "--window takes a whole number from 1 to 64"},
      {{"--window", "-1"}, "--window takes a whole number from 1 to 64"},
      {{"--window", "+2"}, "--window takes a whole number from 1 to 64"},
      {{"--window="}, "--window takes a whole number from 1 to 64"},
      {{"--display"}, "--display needs a value: --display N"},
      {{"--display", "-1"}, "--display takes a monitor's number from 0 to 255"},
      {{"--display", "-0"}, "--display takes a monitor's number from 0 to 255"},
      {{"--display", "256"}, "--display takes a monitor's number from 0 to 255"},
      {{"--display", " 1"}, "--display takes a monitor's number from 0 to 255"},
      {{"--display", "99999999999999999999999"},
       "--display takes a monitor's number from 0 to 255"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--assets"}, "--assets needs a value: --assets DIR"},
      {{"--assets="}, "--assets takes a path, and an empty one names nothing"},
      // "--" ends the options, and the show takes no word.
      {{"--", "--window"}, "stray word \"--window\": every option begins with --"},
  };
  // Each row here needs at least one word, since the failure text reads args[0]. Tables that have
  // a row without words use Shown instead.
  for (const auto& [args, error] : cases) {
    const Parsed p = Parse(args);
    // An EXPECT is enough: the message can be compared whether or not the line was refused.
    EXPECT_FALSE(p.ok) << args[0];
    EXPECT_EQ(p.error, error) << args[0];
  }
}

// show-record's line: what each option sets.
using Recorded = Read<RecordLine>;
// The counterpart of Parse for show-record, with the same by-value rule for the words.
Recorded ParseRecord(std::vector<const char*> args) {
  return ReadWith(ParseRecordLine, "show-record", std::move(args));
}

// Joins the words for a failure message, with a space after each. An empty list gives an empty
// string, so it suits the rows that give no words at all.
std::string Shown(const std::vector<const char*>& args) {
  std::string shown;
  for (const char* a : args) shown += std::string(a) + " ";
  return shown;
}

TEST(RecordOptions, EachOptionSetsItsPart) {
  // --size and --scale have a test of their own, and the three options that replace recording
  // follow in the loop below. The capitals in v.MKV and w.VTT show that a file's ending is matched
  // without regard to case, while the name itself is kept as typed.
  const Recorded r = ParseRecord({"--out", "d", "--video", "v.MKV", "--quality", "5", "--assets",
                                  "a", "--escape-at", "9", "--clock-start", "4294967295", "--fail",
                                  "Flip:3", "--no-frames", "--subtitles", "w.VTT"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.line.action, RecordLine::Action::Record);
  EXPECT_EQ(r.line.out, "d");
  EXPECT_EQ(r.line.video, "v.MKV");
  EXPECT_EQ(r.line.subtitles, "w.VTT");
  EXPECT_EQ(r.line.quality, 5);
  EXPECT_EQ(r.line.assets, "a");
  EXPECT_EQ(r.line.escapeAt, 9);
  // The largest value --clock-start accepts, 2^32 - 1. One more is refused in the next test.
  EXPECT_EQ(r.line.clockStart, 4294967295u);
  // `fail` is read through the optional in the next two checks, so the test has to stop here if it
  // is empty.
  ASSERT_TRUE(r.line.fail.has_value());
  // "Flip:3" is split at the colon: the name gives the operation and the number gives the call it
  // applies to.
  EXPECT_EQ(r.line.fail->op, Op::Flip);
  EXPECT_EQ(r.line.fail->atCall, 3);
  EXPECT_FALSE(r.line.frames);
  // --help and --version override the rules on what goes with what: "--schedule --help" is
  // accepted and gives Help, although --schedule refuses other options. Between those two the
  // first given wins, as in tavren's own line.
  for (const auto& [args, action] :
       std::vector<std::pair<std::vector<const char*>, RecordLine::Action>>{
           {{"--schedule"}, RecordLine::Action::Schedule},
           {{"--help"}, RecordLine::Action::Help},
           {{"--version"}, RecordLine::Action::Version},
           {{"--out", "d", "--help"}, RecordLine::Action::Help},
           {{"--version", "--help"}, RecordLine::Action::Version},
           {{"--schedule", "--help"}, RecordLine::Action::Help}}) {
    const Recorded p = ParseRecord(args);
    ASSERT_TRUE(p.ok) << Shown(args) << p.error;
    EXPECT_EQ(p.line.action, action) << Shown(args);
  }
}

TEST(RecordOptions, EachWayOfGettingOneWrongHasItsOwnAnswer) {
  // Each row breaks one rule and keeps the others, so the message shows which check answered. The
  // sizes outside the range use .mkv, which accepts odd sides, so 639x480 can fail on its width
  // alone. 1281x720 and 1280x721 lie inside the range and fail only because one side is odd. The
  // numeric limits are tried one step past the end: 9223372036854775808 is 2^63 and 4294967296 is
  // 2^32. --fail gives PumpMessages the same answer as a name that matches nothing.
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{}, "--out DIR, --video FILE or --subtitles FILE is required"},
      {{"--subtitles", "s.txt"}, "--subtitles s.txt: the file must end in .vtt or .srt"},
      {{"--quality", "5", "--subtitles", "s.vtt"}, "--quality goes with --video"},
      {{"-h"}, "unknown option -h"},
      {{"--frames"}, "unknown option --frames"},
      {{"extra"}, "stray word \"extra\": every option begins with --"},
      {{"--out", "d", "extra"}, "stray word \"extra\": every option begins with --"},
      {{""}, "stray word \"\": every option begins with --"},
      {{"--out"}, "--out needs a value: --out DIR"},
      {{"--out", "--no-frames"}, "--out needs a value: --out DIR"},
      {{"--out", ""}, "--out takes a path, and an empty one names nothing"},
      {{"--out="}, "--out takes a path, and an empty one names nothing"},
      {{"--assets", "", "--out", "d"}, "--assets takes a path, and an empty one names nothing"},
      {{"--video", ""}, "--video takes a path, and an empty one names nothing"},
      {{"--video", "show.avi"}, "--video show.avi: the file must end in .webm, .mp4 or .mkv"},
      {{"--schedule", "--out", "d"}, "--schedule goes with no other option"},
      {{"--out", "d", "--schedule"}, "--schedule goes with no other option"},
      {{"--schedule=1"}, "--schedule takes no value"},
      {{"--out", "d", "--quality", "50"}, "--quality goes with --video"},
      {{"--out", "d", "--size", "720p"}, "--size goes with --video"},
      {{"--video", "v.mkv", "--scale", "sharp"}, "--scale goes with --size"},
      {{"--video", "v.mkv", "--size", "720p", "--scale", "soft"},
       "--scale takes sharp, integer or nearest"},
      {{"--video", "v.mkv", "--size", "4k"},
       "--size takes WxH in pixels (1920x1080) or 720p, 1080p, 1440p or 2160p, not 4k"},
      {{"--video", "v.mkv", "--size", "1920X1080"},
       "--size takes WxH in pixels (1920x1080) or 720p, 1080p, 1440p or 2160p, not 1920X1080"},
      {{"--video", "v.mkv", "--size", "1920x"},
       "--size takes WxH in pixels (1920x1080) or 720p, 1080p, 1440p or 2160p, not 1920x"},
      {{"--video", "v.mkv", "--size", "639x480"},
       "--size 639x480: a video's frame is at least 640x480 (the page itself) and at most "
       "7680x4320"},
      {{"--video", "v.mkv", "--size", "640x479"},
       "--size 640x479: a video's frame is at least 640x480 (the page itself) and at most "
       "7680x4320"},
      {{"--video", "v.mkv", "--size", "7682x4320"},
       "--size 7682x4320: a video's frame is at least 640x480 (the page itself) and at most "
       "7680x4320"},
      {{"--video", "v.mkv", "--size", "7680x4322"},
       "--size 7680x4322: a video's frame is at least 640x480 (the page itself) and at most "
       "7680x4320"},
      {{"--video", "v.webm", "--size", "1281x720"},
       "--size 1281x720: a .webm video's width and height must be even (4:2:0 colour)"},
      {{"--video", "v.mp4", "--size", "1280x721"},
       "--size 1280x721: a .mp4 video's width and height must be even (4:2:0 colour)"},
      {{"--video", "v.webm", "--no-frames"}, "--no-frames goes with --out"},
      {{"--out", "d", "--escape-at", "0"},
       "--escape-at takes a whole number from 1 to 9223372036854775807"},
      {{"--out", "d", "--escape-at", "-5"},
       "--escape-at takes a whole number from 1 to 9223372036854775807"},
      {{"--out", "d", "--escape-at", "9223372036854775808"},
       "--escape-at takes a whole number from 1 to 9223372036854775807"},
      {{"--out", "d", "--clock-start", "4294967296"},
       "--clock-start takes a whole number from 0 to 4294967295"},
      {{"--out", "d", "--clock-start", "-1"},
       "--clock-start takes a whole number from 0 to 4294967295"},
      {{"--out", "d", "--clock-start", "+1"},
       "--clock-start takes a whole number from 0 to 4294967295"},
      {{"--video", "v.webm", "--quality", "0"},
       "--quality takes a whole number from 1 (smallest file) to 100 (best picture)"},
      {{"--video", "v.webm", "--quality", "101"},
       "--quality takes a whole number from 1 (smallest file) to 100 (best picture)"},
      {{"--out", "d", "--fail", "Nothing"}, "--fail names no operation that can fail: Nothing"},
      {{"--out", "d", "--fail", "PumpMessages"},
       "--fail names no operation that can fail: PumpMessages"},
      {{"--out", "d", "--fail", "Flip:0"},
       "--fail NAME:K takes a whole number K from 1 to 9223372036854775807"},
      {{"--out", "d", "--fail", "Flip:-1"},
       "--fail NAME:K takes a whole number K from 1 to 9223372036854775807"},
  };
  // Both checks run for every row, so one wrong message does not hide those after it.
  for (const auto& [args, error] : cases) {
    const Recorded r = ParseRecord(args);
    EXPECT_FALSE(r.ok) << Shown(args);
    EXPECT_EQ(r.error, error) << Shown(args);
  }
}

// tavren-make's line: what each option sets, and each way of getting one wrong.
using Made = Read<MakeLine>;
// The counterpart of Parse for tavren-make, whose line also takes words that are not options.
Made ParseMake(std::vector<const char*> args) {
  return ReadWith(ParseMakeLine, "tavren-make", std::move(args));
}

TEST(MakeOptions, EachOptionSetsItsPart) {
  // The two file names stand apart, with --out and its value between them, to show that they are
  // told apart by their order alone: the first is the picture, the second the captions. --size and
  // --size-each-line are both present, so a flag has to be matched whole and not by its beginning.
  const Made m = ParseMake({"p.jpg",
                            "--out",
                            "d",
                            "c.txt",
                            "--font",
                            "DejaVu Serif",
                            "--size",
                            "10",
                            "--ink",
                            "#A0b1C2",
                            "--outline=#000001",
                            "--fit",
                            "contain",
                            "--bars",
                            "#ffffff",
                            "--positions",
                            "--backing",
                            "#102030",
                            "--preview",
                            "look.png",
                            "--size-each-line"});
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.line.action, MakeLine::Action::Make);
  EXPECT_EQ(m.line.picture, "p.jpg");
  EXPECT_EQ(m.line.captions, "c.txt");
  EXPECT_EQ(m.line.out, "d");
  EXPECT_EQ(m.line.font, "DejaVu Serif");
  EXPECT_EQ(m.line.size, 10);
  // Hex digits are read in either case. The parentheses around the braces are needed because the
  // macro would otherwise split its arguments at the commas.
  EXPECT_EQ(m.line.ink, (make::Rgb{0xA0, 0xB1, 0xC2}));
  // #000001 sets the last channel alone, so channels read in the wrong order would show up here.
  EXPECT_EQ(m.line.outline, (make::Rgb{0, 0, 1}));
  EXPECT_EQ(m.line.fit, make::Fit::Contain);
  EXPECT_EQ(m.line.bars, (make::Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(m.line.positions);
  EXPECT_EQ(m.line.sizing, make::Sizing::EachLine);
  EXPECT_EQ(m.line.preview, "look.png");
  // The range's two ends are sizes too: 10 above, and 28.
  const Made largest = ParseMake({"p.jpg", "c.txt", "--out", "d", "--size", "28"});
  ASSERT_TRUE(largest.ok) << largest.error;
  EXPECT_EQ(largest.line.size, 28);
  // A preview alone needs no --out.
  const Made preview = ParseMake({"p.jpg", "c.txt", "--preview", "look.png"});
  ASSERT_TRUE(preview.ok) << preview.error;
  // With --preview the missing --out is accepted and leaves the path empty. Without either of them
  // the line is refused, as the next test checks.
  EXPECT_TRUE(preview.line.out.empty());
  EXPECT_EQ(m.line.backing, (make::Backing{make::Backing::Kind::Colour, {0x10, 0x20, 0x30}}));
  // "auto" is also the default, so its row proves just that the word is accepted; "none" is the
  // one that changes the kind. The colour is not compared, as neither word gives one.
  for (const auto& [word, kind] : {std::pair{"auto", make::Backing::Kind::Auto},
                                   std::pair{"none", make::Backing::Kind::None}}) {
    const Made b = ParseMake({"p.jpg", "c.txt", "--out", "d", "--backing", word});
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(b.line.backing.kind, kind) << word;
  }

  // Unsaid, each is what the help says is the default.
  const Made plain = ParseMake({"p.jpg", "c.txt", "--out", "d"});
  ASSERT_TRUE(plain.ok) << plain.error;
  // These expected values are repeated as text in the help test below, where #f4c95d is the ink
  // checked here. A changed default has to be changed in both places.
  EXPECT_EQ(plain.line.font, "DejaVu Sans:bold");
  EXPECT_EQ(plain.line.size, 18);
  EXPECT_EQ(plain.line.ink, (make::Rgb{0xF4, 0xC9, 0x5D}));
  EXPECT_EQ(plain.line.outline, (make::Rgb{0x2A, 0x14, 0x06}));
  EXPECT_EQ(plain.line.bars, (make::Rgb{0, 0, 0}));
  EXPECT_EQ(plain.line.fit, make::Fit::Cover);
  EXPECT_FALSE(plain.line.positions);
  EXPECT_EQ(plain.line.sizing, make::Sizing::OneSize);
  EXPECT_EQ(plain.line.backing.kind, make::Backing::Kind::Auto);

  // After "--", a file whose name begins with "-" is a word like any other.
  const Made dashed = ParseMake({"--out", "d", "--", "-p.png", "--c.txt"});
  ASSERT_TRUE(dashed.ok) << dashed.error;
  EXPECT_EQ(dashed.line.picture, "-p.png");
  EXPECT_EQ(dashed.line.captions, "--c.txt");

  // --help and --version come before the checks for completeness: "p.jpg --version" names no
  // captions and is still accepted, and "--check art --help" passes although --check takes nothing
  // else.
  for (const auto& [args, action] :
       std::vector<std::pair<std::vector<const char*>, MakeLine::Action>>{
           {{"--check", "art"}, MakeLine::Action::Check},
           {{"--help"}, MakeLine::Action::Help},
           {{"p.jpg", "--version"}, MakeLine::Action::Version},
           {{"--check", "art", "--help"}, MakeLine::Action::Help},
           {{"--version", "--help"}, MakeLine::Action::Version}}) {
    const Made p = ParseMake(args);
    ASSERT_TRUE(p.ok) << Shown(args) << p.error;
    EXPECT_EQ(p.line.action, action) << Shown(args);
  }
  // The loop compares actions alone, so the folder that --check names is checked here, in the
  // spelling with an equals sign.
  EXPECT_EQ(ParseMake({"--check=art"}).line.check, "art");
}

TEST(MakeOptions, EachWayOfGettingOneWrongHasItsOwnAnswer) {
  // The rows about one option's value carry a line that is otherwise complete, "p.jpg c.txt --out
  // d", so that the complaint about missing files or a missing --out cannot answer first. Sizes 9
  // and 29 lie one step outside the range, and #12345 is one digit short. --check is tried both
  // before and after the other words, because the order must not matter.
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{}, "a PICTURE and a CAPTIONS.txt are needed"},
      {{"p.jpg", "--out", "d"}, "a PICTURE and a CAPTIONS.txt are needed"},
      {{"p.jpg", "c.txt"}, "--out DIR is required"},
      {{"p.jpg", "c.txt", "more.txt", "--out", "d"},
       "stray word \"more.txt\": PICTURE CAPTIONS.txt are given already"},
      {{"p.jpg", "c.txt", "--shiny"}, "unknown option --shiny"},
      {{"p.jpg", "c.txt", "-o", "d"}, "unknown option -o"},
      {{"p.jpg", "c.txt", "--out"}, "--out needs a value: --out DIR"},
      // A forgotten value never swallows the next option.
      {{"p.jpg", "c.txt", "--out", "--positions"}, "--out needs a value: --out DIR"},
      {{"p.jpg", "c.txt", "--out="}, "--out takes a path, and an empty one names nothing"},
      {{"p.jpg", "c.txt", "--out", "d", "--font", ""},
       "--font takes a path, and an empty one names nothing"},
      {{"p.jpg", "c.txt", "--out", "d", "--size", "9"},
       "--size takes a whole number of pixels from 10 to 28"},
      {{"p.jpg", "c.txt", "--out", "d", "--size", "29"},
       "--size takes a whole number of pixels from 10 to 28"},
      {{"p.jpg", "c.txt", "--out", "d", "--size=+12"},
       "--size takes a whole number of pixels from 10 to 28"},
      {{"p.jpg", "c.txt", "--out", "d", "--ink", "gold"},
       "--ink takes a colour as #RRGGBB, not gold"},
      {{"p.jpg", "c.txt", "--out", "d", "--bars=#12345"},
       "--bars takes a colour as #RRGGBB, not #12345"},
      {{"p.jpg", "c.txt", "--out", "d", "--fit", "stretch"}, "--fit takes cover or contain"},
      {{"p.jpg", "c.txt", "--out", "d", "--backing", "black"},
       "--backing takes auto, none or a colour as #RRGGBB, not black"},
      {{"p.jpg", "c.txt", "--out", "d", "--positions=1"}, "--positions takes no value"},
      {{"--check", "art", "p.jpg"}, "--check DIR takes nothing else"},
      {{"--check", "art", "--size", "12"}, "--check DIR takes nothing else"},
      {{"--out", "d", "--check", "art"}, "--check DIR takes nothing else"},
      {{"--check", ""}, "--check takes a path, and an empty one names nothing"},
  };
  for (const auto& [args, error] : cases) {
    // Parsing gets a copy of the row, so the same words can be shown if a check fails.
    const Made m = ParseMake(args);
    EXPECT_FALSE(m.ok) << Shown(args);
    EXPECT_EQ(m.error, error) << Shown(args);
  }
}

// --size by the names of players' and editors' presets or in pixels, from the page's own size
// to 8K; the lossless format, whose colour is not halved, takes odd sides too.
TEST(RecordOptions, TheVideosSizeByNameOrInPixelsAndItsScaling) {
  // What a --size should come to in pixels, together with the scaling asked for.
  struct Sized {
    std::vector<const char*> args;
    int32_t width, height;
    // Empty when the line gives no --scale, which the parser has to keep distinct from any choice,
    // sharp included.
    std::optional<Scale> scale;
  };
  // 640x480 and 7680x4320 are the two ends of the range and are themselves allowed. 1001x777 is
  // odd on both sides and passes because the file is a .mkv; the test above has .webm and .mp4
  // refuse an odd side.
  const std::vector<Sized> cases = {
      {{"--video", "v.webm", "--size", "720p"}, 1280, 720, std::nullopt},
      {{"--video", "v.mp4", "--size", "1080p", "--scale", "integer"}, 1920, 1080, Scale::Integer},
      {{"--video", "v.webm", "--size", "1440p", "--scale=nearest"}, 2560, 1440, Scale::Nearest},
      {{"--video", "v.mp4", "--size=2160p", "--scale", "sharp"}, 3840, 2160, Scale::Sharp},
      {{"--video", "v.webm", "--size", "640x480"}, 640, 480, std::nullopt},
      {{"--video", "v.mp4", "--size", "7680x4320"}, 7680, 4320, std::nullopt},
      {{"--video", "v.mkv", "--size", "1001x777"}, 1001, 777, std::nullopt},
  };
  for (const Sized& c : cases) {
    const Recorded r = ParseRecord(c.args);
    ASSERT_TRUE(r.ok) << Shown(c.args) << r.error;
    // The width and height are read through this optional, so an empty one has to end the test
    // first.
    ASSERT_TRUE(r.line.size.has_value()) << Shown(c.args);
    EXPECT_EQ(r.line.size->width, c.width) << Shown(c.args);
    EXPECT_EQ(r.line.size->height, c.height) << Shown(c.args);
    // Two optionals are compared, so a row without --scale passes only if the parsed one is empty
    // too.
    EXPECT_EQ(r.line.scale, c.scale) << Shown(c.args);
  }
  // Without --size the video is the page itself.
  const Recorded plain = ParseRecord({"--video", "v.webm"});
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_FALSE(plain.line.size.has_value());
}

// --quality onto each lossy codec's constant-quality scale, 0 the best: 1 to 100 spread evenly
// from the worst end down to 0, to the nearest step. The values are worked out by hand.
TEST(RecordOptions, QualityMapsToTheNearestStepOfEachCodecsScale) {
  struct Mapped {
    const char* file;
    int quality, constant;
  };
  // The expected value is (100 - quality) * top / 100, rounded to the nearest step with a half
  // going up, where top is 63 or 51. For quality 70 that is 30 * 63 / 100 = 18.9, so 19. Quality 1
  // gives 99 * 63 / 100 = 62.37, so 62: the lowest quality stops one step short of the worst end.
  // The fractions are noted beside the rows that need rounding.
  const std::vector<Mapped> cases = {
      // VP9: 0 to 63.
      {"v.webm", 100, 0},
      {"v.webm", 99, 1},   // 0.63
      {"v.webm", 70, 19},  // the default: 18.9
      {"v.webm", 50, 32},  // 31.5, a half: up
      {"v.webm", 10, 57},  // 56.7
      {"v.webm", 1, 62},   // 62.37
      // H.264: 0 to 51.
      {"v.mp4", 100, 0},
      {"v.mp4", 99, 1},   // 0.51
      {"v.mp4", 70, 15},  // 15.3
      {"v.mp4", 50, 26},  // 25.5
      {"v.mp4", 10, 46},  // 45.9
      {"v.mp4", 1, 50},   // 50.49
  };
  for (const Mapped& c : cases) {
    // The format is chosen by the file name's ending; no such file has to exist.
    const auto format = VideoFormatOf(c.file);
    ASSERT_TRUE(format.has_value()) << c.file;
    EXPECT_EQ(ConstantQuality(*format, c.quality), c.constant) << c.file << " " << c.quality;
  }
  // The lossless format takes no quality at all.
  const auto lossless = VideoFormatOf("v.mkv");
  ASSERT_TRUE(lossless.has_value());
  // An empty option name is how a format says that it has no quality setting.
  EXPECT_TRUE(lossless->qualityOption.empty());
}

// A value each option of both programs takes, and what the program should make of it; every
// option in either table must be here, so a new one is tested too.
struct Sample {
  // Compared with the flags in the program's table, so it is written with its hyphens. It has to
  // be a string literal, because its data() is later handed to a parser that expects a terminated
  // string.
  std::string_view flag;
  const char* value;   // nullptr: the option takes none
  bool alone = false;  // given without the rest of the line
};

// Goes through the program's own option table and parses each option twice, as "--flag value" and
// as "--flag=value". The two results must be equal, and must differ from the line without the
// option. Line therefore needs an operator== that sees every field an option can set. A failed
// ASSERT leaves this helper alone, so the caller still goes on to the next program.
template <class Line>
void ExpectBothSpellingsAlike(const CommandSyntax& syntax, const std::vector<Sample>& samples,
                              const std::vector<const char*>& rest,
                              std::optional<Line> (*parse)(int, const char* const*, std::string&)) {
  for (const OptionText& o : syntax.options) {
    // Found by flag, so the samples need not follow the table's order.
    const auto sample = std::find_if(samples.begin(), samples.end(),
                                     [&](const Sample& s) { return s.flag == o.flag; });
    // The sample is dereferenced below, so a missing one has to stop here.
    ASSERT_NE(sample, samples.end()) << syntax.program << " " << o.flag << " has no sample";
    // The rest of the line first, so that the option is the last word on what it sets.
    std::vector<const char*> without = {"program"};
    if (!sample->alone) without.insert(without.end(), rest.begin(), rest.end());
    // Both spellings start from the same words, so any difference between their results comes from
    // the spelling.
    std::vector<const char*> apart = without, together = without;
    apart.push_back(sample->flag.data());
    // `together` will hold a pointer into this string, so it is complete before c_str() is taken,
    // and it outlives the parse.
    std::string joined(o.flag);
    // An option without a value has one spelling, so for it the two lines are the same and the
    // check that it changed something is the one that counts.
    if (sample->value != nullptr) {
      apart.push_back(sample->value);
      joined += std::string("=") + sample->value;
    }
    together.push_back(joined.c_str());
    std::string errorApart, errorTogether;
    const auto a = parse(static_cast<int>(apart.size()), apart.data(), errorApart);
    const auto t = parse(static_cast<int>(together.size()), together.data(), errorTogether);
    ASSERT_TRUE(a.has_value()) << o.flag << ": " << errorApart;
    ASSERT_TRUE(t.has_value()) << joined << ": " << errorTogether;
    // For an option that takes a value, this is where the two spellings are held to the same
    // result in every field.
    EXPECT_TRUE(*a == *t) << o.flag;
    // And the option did something: the line differs from the one without it.
    std::string errorWithout;
    const auto w = parse(static_cast<int>(without.size()), without.data(), errorWithout);
    // The line without the option may be refused in its own right. That happens with --schedule
    // and --check, which are given alone: without them nothing but the program's name is left, and
    // their parsers refuse that. There is then nothing to compare with.
    if (w) {
      EXPECT_FALSE(*w == *a) << o.flag << " changed nothing";
    }
  }
}

// Each sample has to differ from the default and from the value in the rest of the line, or the
// helper reports that the option changed nothing. That is why --scale is not given as sharp here,
// nor --out as "d" for the other two programs. The rest of show-record's line has --out, --video
// and --size because --no-frames, --quality and --scale are each refused without one of them.
TEST(Options, EveryOptionOfBothProgramsTakesItsValueApartOrAfterAnEqualsSign) {
  ExpectBothSpellingsAlike<CommandLine>(ShowSyntax(),
                                        {{"--scale", "nearest"},
                                         {"--window", "3"},
                                         {"--display", "2"},
                                         {"--assets", "my show/"},
                                         {"--captions", nullptr},
                                         {"--help", nullptr},
                                         {"--version", nullptr}},
                                        {}, ParseCommandLine);
  // --schedule goes alone; the others with the least line that records.
  ExpectBothSpellingsAlike<RecordLine>(RecordSyntax(),
                                       {{"--out", "elsewhere"},
                                        {"--video", "show.mp4"},
                                        {"--subtitles", "words.srt"},
                                        {"--quality", "12"},
                                        {"--size", "1920x1080"},
                                        {"--scale", "integer"},
                                        {"--assets", "art"},
                                        {"--escape-at", "7"},
                                        {"--clock-start", "4000000000"},
                                        {"--fail", "Lock:2"},
                                        {"--no-frames", nullptr},
                                        {"--schedule", nullptr, true},
                                        {"--help", nullptr},
                                        {"--version", nullptr}},
                                       {"--out", "d", "--video", "v.webm", "--size", "720p"},
                                       ParseRecordLine);
  // 27 is inside the range and is not the default of 18, and "none" is not the default backing.
  // --check is marked as alone because it refuses the picture and captions in the rest of the
  // line.
  ExpectBothSpellingsAlike<MakeLine>(MakeSyntax(),
                                     {{"--out", "elsewhere"},
                                      {"--font", "DejaVu Serif:bold"},
                                      {"--size", "27"},
                                      {"--ink", "#010203"},
                                      {"--outline", "#fefefe"},
                                      {"--fit", "contain"},
                                      {"--bars", "#808080"},
                                      {"--backing", "none"},
                                      {"--preview", "look.png"},
                                      {"--positions", nullptr},
                                      {"--size-each-line", nullptr},
                                      {"--check", "art", true},
                                      {"--help", nullptr},
                                      {"--version", nullptr}},
                                     {"p.jpg", "c.txt", "--out", "d"}, ParseMakeLine);
}

// The options a help text lists, each as it shows it ("--window [N]"), in its order: the lines
// indented by two spaces, each followed by its description, indented further.
std::vector<std::string> HelpOptions(const std::string& help) {
  // Keeps the order of the help and any repeats, so a caller can compare the order or sort it
  // away.
  std::vector<std::string> listed;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // Requires exactly two spaces and then the hyphens, which passes over the usage lines, the
    // descriptions and entries such as PICTURE that are not options.
    if (!line.starts_with("  --")) continue;
    // Drops the indent: "  --window [N]" becomes "--window [N]".
    listed.push_back(line.substr(2));
    std::string description;
    // Reading the description here also moves the loop past it. It needs six spaces and at least
    // one character more, so a blank or merely indented line fails. This is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(std::getline(lines, description) && description.starts_with("      ") &&
                description.size() > 6)
        << line << " has no description";
  }
  return listed;
}

// Declared ahead because the help test uses it before its definition.
std::vector<std::string> ManualPageOptions(const char* page);

// The help is checked against what it must say, written out here and in the manual page, not
// against the table it is printed from.
TEST(Options, HelpListsEveryOptionAndTheUsage) {
  const std::string help = Help("tavren");
  // rfind with position 0 can match only at the very start, so the result is 0 exactly when the
  // help begins with this text.
  EXPECT_EQ(help.rfind("usage: tavren [--scale sharp|integer|nearest] [--window [N]] "
                       "[--display N] [--assets DIR] [--captions]\n"
                       "       tavren --help | --version\n",
                       0),
            0u)
      << help;
  std::vector<std::string> listed = HelpOptions(help), documented = ManualPageOptions(MANUAL_PAGE);
  // The manual page may list the options in another order than the help, so both are sorted.
  // Repeats stay in, so an option listed twice on one side still fails.
  std::sort(listed.begin(), listed.end());
  std::sort(documented.begin(), documented.end());
  EXPECT_EQ(listed, documented);

  const std::string recordHelp = Help(RecordSyntax());
  EXPECT_EQ(recordHelp.rfind("usage: show-record --out DIR [--video FILE [--quality Q]] "
                             "[--subtitles FILE] [options]\n"
                             "       show-record --video FILE [--size WxH] "
                             "[--scale sharp|integer|nearest] [options]\n"
                             "       show-record --subtitles FILE [options]\n"
                             "       show-record --schedule\n"
                             "       show-record --help | --version\n",
                             0),
            0u)
      << recordHelp;
  // This list is written out by hand and compared unsorted, so the order in which show-record's
  // help lists its options is checked as well.
  const std::vector<std::string> recordOptions = {
      "--out DIR",       "--video FILE",  "--subtitles FILE",
      "--quality Q",     "--size WxH",    "--scale sharp|integer|nearest",
      "--assets DIR",    "--escape-at N", "--clock-start T",
      "--fail NAME[:K]", "--no-frames",   "--schedule",
      "--help",          "--version"};
  EXPECT_EQ(HelpOptions(recordHelp), recordOptions);

  const std::string makeHelp = Help(MakeSyntax());
  EXPECT_EQ(makeHelp.rfind("usage: tavren-make PICTURE CAPTIONS.txt --out DIR [options]\n"
                           "       tavren-make PICTURE CAPTIONS.txt --preview FILE.png [options]\n"
                           "       tavren-make --check DIR\n"
                           "       tavren-make --help | --version\n",
                           0),
            0u)
      << makeHelp;
  // The newline and two spaces at the front tie each word to an entry of its own, with its
  // description on the line below, so a mention in the usage does not count.
  for (const char* word : {"\n  PICTURE\n      PNG, JPEG", "\n  CAPTIONS.txt\n      UTF-8"})
    EXPECT_NE(makeHelp.find(word), std::string::npos) << word << " in\n" << makeHelp;
  // The same comparison as for tavren, against this tool's own manual page.
  std::vector<std::string> makeOptions = HelpOptions(makeHelp),
                           makeDocumented = ManualPageOptions(MAKE_MANUAL_PAGE);
  std::sort(makeOptions.begin(), makeOptions.end());
  std::sort(makeDocumented.begin(), makeDocumented.end());
  EXPECT_EQ(makeOptions, makeDocumented);
  // Each default the help gives is the one the tool takes (MakeOptions.EachOptionSetsItsPart).
  for (const char* fact : {"DejaVu Sans:bold by default", "10 to 28 (18 by default)",
                           "(#f4c95d by default)", "(#2a1406 by default)", "(#000000 by default)"})
    EXPECT_NE(makeHelp.find(fact), std::string::npos) << fact << " in\n" << makeHelp;
}

// The manual page's text of a line, its font changes and escaped hyphens undone.
std::string Plain(std::string line) {
  // Each font change is three characters long and is removed wherever it stands, so
  // "\fB\-\-window\fR" is "\-\-window" after this loop. Every pass shortens the line, so the
  // search comes to an end.
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"})
    for (size_t at; (at = line.find(font)) != std::string::npos;) line.erase(at, 3);
  // Erases the backslash alone and leaves the hyphen, which turns "\-\-window" into "--window".
  for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
  return line;
}

// The options the manual page's OPTIONS section documents, each a tagged paragraph: ".TP",
// then the option as --help shows it.
// The Windows zip's README.txt names every option of tavren.exe, and says that the build there
// records no video.
TEST(Options, TheWindowsReadmeNamesEveryOptionAndWhatTheBuildLacks) {
  std::ifstream file(WINDOWS_README);
  // Stops if the file did not open, since every search below would otherwise fail and hide the
  // cause.
  ASSERT_TRUE(file) << WINDOWS_README;
  std::stringstream text;
  text << file.rdbuf();
  for (const OptionText& o : OptionTexts()) {
    // --version is the one option the readme may leave out.
    if (o.flag == "--version") continue;
    // The option has to appear in a command, as in "tavren.exe --scale". Its value's form is not
    // checked here, unlike in the manual page test.
    EXPECT_NE(text.str().find("tavren.exe " + std::string(o.flag)), std::string::npos) << o.flag;
  }
  EXPECT_NE(text.str().find("This build records no video"), std::string::npos);
}

std::vector<std::string> ManualPageOptions(const char* page) {
  std::ifstream file(page);
  // A page that cannot be opened is reported here, and an empty list is returned.
  EXPECT_TRUE(file) << page;
  std::vector<std::string> documented;
  bool inOptions = false;
  for (std::string line; std::getline(file, line);) {
    // Every section heading switches the flag on or off, so tagged paragraphs in other sections
    // are passed over. The heading has to match to the letter.
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    // The line after ".TP" is read inside the condition, so it replaces `line` and the loop goes
    // on after it. The tests run from left to right, so no line is consumed unless a tag was found
    // in the right section.
    if (inOptions && line == ".TP" && std::getline(file, line)) documented.push_back(Plain(line));
  }
  return documented;
}

TEST(Options, ManualPageDocumentsEveryOptionAndNoOther) {
  std::vector<std::string> documented = ManualPageOptions(MANUAL_PAGE);
  // An empty list would fail the comparison below as well; stopping here names the page.
  ASSERT_FALSE(documented.empty()) << MANUAL_PAGE;
  std::vector<std::string> options;
  for (const OptionText& o : OptionTexts())
    options.push_back(std::string(o.flag) + (o.value.empty() ? "" : " ") + std::string(o.value));
  // Sorting leaves the set of options as the thing compared. Equality works both ways: an option
  // the page lacks fails, and so does one that only the page has.
  std::sort(documented.begin(), documented.end());
  std::sort(options.begin(), options.end());
  EXPECT_EQ(documented, options);
}

}  // namespace
