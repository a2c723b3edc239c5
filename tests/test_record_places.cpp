// show-record where the names are not plain: its art and its frames in folders named in a script
// other than Latin, and links planted at the names it writes, which it replaces and never
// follows. Run on every build, the Windows one under Wine among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/safe_file.h"
#include "tests/process.h"
#include "tests/show_fixture.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Paths as UTF-8 text, the program's own, and back: a path's plain string() is in the ANSI code
// page on Windows, which has no Hebrew.
fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string TextOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RecordPlaces : public ShowTest {
 protected:
  // show-record with `arguments`, its output and its status.
  int Record(const std::vector<std::string>& arguments, std::string& output) {
    std::vector<std::string> argv = {RECORD_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string log = scratch.path + "/output.log";
    const int status = RunCommand(argv, 60s, {}, log);
    output = ReadFile(log);
    return status;
  }
  TempDir scratch;
};

// The art read from, and the frames and trace written to, folders named in Hebrew.
TEST_F(RecordPlaces, AFolderNamedInHebrewHoldsTheArtAndTheFrames) {
  const fs::path hebrewArt =
      PathOf(scratch.path) / PathOf("\u05D0\u05DE\u05E0\u05D5\u05EA \u05E9\u05DC\u05D9");
  const fs::path out = PathOf(scratch.path) / PathOf("\u05EA\u05DE\u05D5\u05E0\u05D5\u05EA");
  fs::create_directory(hebrewArt);
  for (const char* file : {"tavren1.bmp", "tavren2.bmp"})
    fs::copy_file(PathOf(dir->path) / file, hebrewArt / file);
  std::string output;
  ASSERT_EQ(
      Record({"--assets", TextOf(hebrewArt), "--out", TextOf(out), "--escape-at", "3"}, output), 0)
      << output;
  // The frame copied to a plain name, where the tests' reader of frames finds it.
  fs::copy_file(out / FrameFileName(0), PathOf(scratch.path) / "frame.bmp");
  EXPECT_EQ(ReadFramePixels(scratch.path + "/frame.bmp"), FadeFrame(*art, 250));
  EXPECT_NE(Contents(out / "trace.txt").find(TextOf(hebrewArt)), std::string::npos);
}

// Links planted at the frame's and the trace's names before the run: each is replaced by the
// file, and what it pointed at is left as it was.
TEST_F(RecordPlaces, ALinkPlantedAtAnOutputsNameIsNotFollowed) {
  const fs::path out = PathOf(scratch.path) / "out";
  const fs::path victim = PathOf(scratch.path) / "victim.txt";
  fs::create_directory(out);
  std::ofstream(victim, std::ios::binary) << "left alone";
  for (const std::string& name : {FrameFileName(0), std::string("trace.txt")}) {
    std::string error;
    if (!MakeSymbolicLink(TextOf(victim), TextOf(out / name), error)) {
#ifdef _WIN32
      GTEST_SKIP() << "no link can be made here (" << error
                   << "); tests/wine_recorder_test.sh plants them under Wine";
#endif
      FAIL() << "cannot plant a link: " << error;
    }
    ASSERT_EQ(Contents(out / name), "left alone") << "the link leads to the victim";
  }
  std::string output;
  ASSERT_EQ(Record({"--assets", dir->path, "--out", TextOf(out), "--escape-at", "3"}, output), 0)
      << output;
  EXPECT_EQ(Contents(victim), "left alone");
  for (const std::string& name : {FrameFileName(0), std::string("trace.txt")})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
  EXPECT_EQ(ReadFramePixels(TextOf(out / FrameFileName(0))), FadeFrame(*art, 250));
}

// Names up to the system's limit of 255 bytes are written, though a temporary file's name is
// its own and 15 bytes more: a long one is cut short in it. None leaves a temporary file; a
// stale one of its own name, from a run that was killed, is cleared, and one of another long
// name that begins alike is left to that name. A name past the limit is refused in one line.
TEST_F(RecordPlaces, NamesUpToTheSystemsLimitAreWrittenWhole) {
  const std::string acute = "\xC3\xA9";  // two bytes
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += acute;
  const std::vector<std::string> names = {std::string(237, 's') + ".vtt",
                                          std::string(244, 's') + ".vtt",
                                          std::string(251, 's') + ".vtt", accented + "s.vtt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(std::to_string(name.size()) + " bytes");
    const fs::path out = PathOf(scratch.path) / "long";
    fs::remove_all(out);
    fs::create_directory(out);
    // A name of the same length beginning alike, whose temporary file is not this one's.
    std::string other = name;
    other[other.size() - 5] = 't';
    const std::string stale = TemporaryNameFor(name, 1), others = TemporaryNameFor(other, 1);
    ASSERT_LE(stale.size(), 255u);
    ASSERT_NE(stale, others);
    for (const std::string& planted : {stale, others})
      std::ofstream(out / PathOf(planted), std::ios::binary) << "planted";
    std::string output;
    ASSERT_EQ(Record({"--assets", dir->path, "--subtitles", TextOf(out / PathOf(name)),
                      "--escape-at", "3"},
                     output),
              0)
        << output;
    EXPECT_EQ(Contents(out / PathOf(name)), "WEBVTT\n\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out))
      left.push_back(TextOf(entry.path().filename()));
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {name, others};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
  }
  const fs::path out = PathOf(scratch.path) / "longer";
  fs::create_directory(out);
  std::string output;
  EXPECT_EQ(Record({"--assets", dir->path, "--subtitles",
                    TextOf(out / (std::string(252, 's') + ".vtt")), "--escape-at", "3"},
                   output),
            1);
  EXPECT_EQ(output.rfind("show-record: ", 0), 0u) << output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
