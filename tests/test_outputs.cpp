// What show-record writes, against hostile and careless places: every refusal one line with its
// status and no abort, nothing half-written, no link followed, only its own names cleared, and
// a run stopped by a signal leaving whole frames, a whole trace and that signal's death.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/expected_show.h"
#include "tests/process.h"
#include "tests/show_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace expected;
namespace fs = std::filesystem;

const std::string kModeText =
    std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x" + std::to_string(kScreenBits);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names in `dir` that are not whole frames of the model or the trace: temporary files, a
// partial frame, anything else the run left.
std::vector<std::string> Leftovers(const fs::path& dir, const ShowArt& art, int64_t frames) {
  std::vector<std::string> left;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name == "trace.txt" || name.ends_with(".mkv") || name.ends_with(".webm")) continue;
    bool whole = false;
    for (int64_t i = 0; i < frames && !whole; ++i)
      whole = name == FrameFileName(i) &&
              ReadFramePixels(entry.path().string()) == ExpectedFrame(art, i);
    if (!whole) left.push_back(name);
  }
  return left;
}

// Runs as an unprivileged user: through setpriv when this is root, as it is otherwise.
std::vector<std::string> Unprivileged() {
  if (geteuid() != 0) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

class OutputTest : public ShowTest {
 protected:
  struct Run {
    int status;
    std::vector<std::string> output;
  };
  Run Record(const std::vector<std::string>& arguments, const std::vector<std::string>& prefix = {},
             std::chrono::milliseconds limit = 60s) {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {RECORD_BINARY, "--assets", dir->path});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string log = scratch.path + "/output.log";
    const int status = RunCommand(argv, limit, {}, log);
    return Run{status, Lines(ReadFile(log))};
  }
  TempDir scratch;
};

// A place to write into, made by `make` under the test's scratch folder, and what the recorder
// must say of it.
struct HostileOutput {
  const char* name;
  // Makes the place and gives the arguments; empty when the case cannot be made here.
  std::vector<std::string> (*make)(const fs::path& scratch);
  bool unprivileged;  // run as an unprivileged user
  std::vector<std::string> prefix;
  int status;
  const char* says;  // in the one line
  // How the trace's last line begins, when the run writes one; null: "end ", or no trace.
  const char* traceEnds = nullptr;
};

void PrintTo(const HostileOutput& c, std::ostream* out) {
  *out << c.name;
}

class HostileOutputs : public OutputTest, public ::testing::WithParamInterface<HostileOutput> {};

TEST_P(HostileOutputs, EachGivesOneLineAndItsStatusAndLeavesNothingHalfWritten) {
  const HostileOutput& c = GetParam();
  const fs::path place = fs::path(scratch.path) / "place";
  fs::create_directories(place);
  std::vector<std::string> prefix = c.prefix;
  if (c.unprivileged) {
    const std::vector<std::string> as = Unprivileged();
    if (!as.empty()) {
      ASSERT_TRUE(MissingTools({"setpriv"}).empty()) << "setpriv is needed to run as nobody";
      ASSERT_EQ(chown(place.c_str(), 65534, 65534), 0);
      ASSERT_EQ(chmod(scratch.path.c_str(), 0755), 0);
    }
    prefix.insert(prefix.begin(), as.begin(), as.end());
  }
  const std::vector<std::string> arguments = c.make(place);
  if (arguments.empty()) GTEST_SKIP() << c.name << " cannot be made here";
  const Run r = Record(arguments, prefix);
  EXPECT_EQ(r.status, c.status) << c.name;
  ASSERT_EQ(r.output.size(), 1u) << ::testing::PrintToString(r.output);
  EXPECT_NE(r.output[0].find(c.says), std::string::npos) << r.output[0];
  if (c.status != 0) {
    EXPECT_EQ(r.output[0].rfind("show-record: ", 0), 0u) << r.output[0];
  }
  // Whatever the run wrote is whole: the frames of the model, a trace ending in its end line,
  // which gives the run's exit status.
  chmod(place.c_str(), 0755);
  bool traced = false;
  for (const auto& entry : fs::recursive_directory_iterator(place)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".")) << "a temporary file is left: " << entry.path();
    if (name == "trace.txt" && entry.is_regular_file()) {
      traced = true;
      const auto trace = Lines(ReadFile(entry.path().string()));
      ASSERT_FALSE(trace.empty());
      EXPECT_EQ(trace.back().rfind(c.traceEnds != nullptr ? c.traceEnds : "end ", 0), 0u)
          << trace.back();
    }
    if (name.starts_with("frame-") && entry.is_regular_file()) {
      EXPECT_FALSE(ReadFramePixels(entry.path().string()).empty()) << entry.path();
    }
  }
  if (c.traceEnds != nullptr) {
    EXPECT_TRUE(traced) << "no trace was written";
  }
}

// The run with a fault of tests/rename_fault.cpp preloaded.
std::vector<std::string> Faulty(const std::string& fault) {
  return {"env", "LD_PRELOAD=" RENAME_FAULT_LIBRARY, "RENAME_FAULT=" + fault,
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

std::vector<std::string> Out(const fs::path& dir) {
  return {"--out", dir.string(), "--escape-at", "3"};
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Places, HostileOutputs,
    ::testing::Values(
        HostileOutput{"NameOf300Characters",
                      [](const fs::path& p) { return Out(p / std::string(300, 'a')); },
                      false, {}, 1, "File name too long"},
        HostileOutput{"PathOver4096Characters",
                      [](const fs::path& p) {
                        fs::path deep = p;
                        for (int i = 0; i < 2100; ++i) deep /= "a";
                        return Out(deep);
                      },
                      false, {}, 1, "File name too long"},
        HostileOutput{"NonEmptyDirectoryAsAFrame",
                      [](const fs::path& p) {
                        fs::create_directories(p / "frame-000.bmp" / "x");
                        SaveFile((p / "frame-000.bmp" / "x" / "f").string(), {1});
                        return Out(p);
                      },
                      false, {}, 1, "frame-000.bmp is a directory, where show-record writes a frame"},
        HostileOutput{"NonEmptyDirectoryAsTheTrace",
                      [](const fs::path& p) {
                        fs::create_directories(p / "trace.txt" / "x");
                        SaveFile((p / "trace.txt" / "x" / "f").string(), {1});
                        return Out(p);
                      },
                      false, {}, 1, "trace.txt is a directory, where show-record writes its trace"},
        HostileOutput{"UnlistableFolder",
                      [](const fs::path& p) {
                        chmod(p.c_str(), 0300);
                        return Out(p);
                      },
                      true, {}, 0, "3 frames, ", "end exit=0 "},
        HostileOutput{"ReadOnlyFolder",
                      [](const fs::path& p) {
                        chmod(p.c_str(), 0500);
                        return Out(p);
                      },
                      true, {}, 1, "frame-000.bmp: Permission denied"},
        HostileOutput{"FolderIsADevice",
                      [](const fs::path&) { return Out("/dev/null"); },
                      false, {}, 1, "--out /dev/null is a character device, not a folder"},
        HostileOutput{"FifoAsVideo",
                      [](const fs::path& p) {
                        mkfifo((p / "show.webm").c_str(), 0644);
                        return std::vector<std::string>{"--video", (p / "show.webm").string()};
                      },
                      false, {}, 1, "show.webm is a FIFO"},
        HostileOutput{"DeviceAsVideo",
                      [](const fs::path& p) {
                        if (mknod((p / "show.mkv").c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0)
                          return std::vector<std::string>{};
                        return std::vector<std::string>{"--video", (p / "show.mkv").string()};
                      },
                      false, {}, 1, "show.mkv is a character device"},
        HostileOutput{"DirectoryAsVideo",
                      [](const fs::path& p) {
                        fs::create_directories(p / "show.mp4");
                        return std::vector<std::string>{"--video", (p / "show.mp4").string()};
                      },
                      false, {}, 1, "show.mp4 is a directory"},
        HostileOutput{"MissingParentFolder",
                      [](const fs::path& p) { return Out(p / "missing" / "out"); },
                      false, {}, 1, "cannot make the folder"},
        HostileOutput{"FileSizeLimitForTheFrames",
                      [](const fs::path& p) { return Out(p); },
                      false, {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" \"$@\""}, 1,
                      "frame-000.bmp: File too large", "end exit=1 "},
        // 2400 blocks hold a frame's pixels and not its header's worth more: the last bytes fail.
        HostileOutput{"FileSizeLimitAtTheFramesLastBytes",
                      [](const fs::path& p) { return Out(p); },
                      false, {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2400; exec \"$0\" \"$@\""}, 1,
                      "frame-000.bmp: File too large", "end exit=1 "},
        // A file system that finds its error only as the file is closed: that file is not
        // taken as written, and the run fails in its name.
        HostileOutput{"CloseOfAFrameFails", [](const fs::path& p) { return Out(p); },
                      false, Faulty("close:frame-001.bmp"), 1,
                      "/place/frame-001.bmp: Input/output error", "end exit=1 "},
        HostileOutput{"CloseOfTheTraceFails", [](const fs::path& p) { return Out(p); },
                      false, Faulty("close:trace.txt"), 1,
                      "/place/trace.txt: Input/output error"},
        // SIGXFSZ as a shell or a runner may leave it, not ignored: the run ignores it itself.
        HostileOutput{"FileSizeLimitWithItsSignalsDefault",
                      [](const fs::path& p) { return Out(p); },
                      false, {"env", "--default-signal=XFSZ", "/bin/sh", "-c", "ulimit -f 100; exec \"$0\" \"$@\""}, 1,
                      "frame-000.bmp: File too large", "end exit=1 "},
        HostileOutput{"FileSizeLimitForTheTrace",
                      [](const fs::path& p) {
                        return std::vector<std::string>{"--out", p.string(), "--no-frames"};
                      },
                      false, {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""}, 1,
                      "trace.txt: File too large"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A file system that fills during the run: the frames before it whole, the one that did not fit
// not there at all, the report naming it, and the trace, which still fits, ending as the run
// did.
TEST_F(OutputTest, AFullFileSystemLeavesWholeFramesAndNamesTheFileThatDidNotFit) {
  const fs::path mount = fs::path(scratch.path) / "small";
  fs::create_directories(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "no small tmpfs can be mounted here (the file size limit cases stand in)";
  const Run r = Record({"--out", (mount / "out").string()});
  const int64_t frames = 4 * 1024 * 1024 / (54 + kScreenW * kScreenH * 4);
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.output.empty());
  EXPECT_EQ(r.output.back(), "show-record: cannot write " + (mount / "out").string() + "/" +
                                 FrameFileName(frames) + ": No space left on device");
  EXPECT_EQ(Leftovers(mount / "out", *art, frames), std::vector<std::string>{});
  for (int64_t i = 0; i < frames; ++i) EXPECT_TRUE(fs::exists(mount / "out" / FrameFileName(i)));
  const auto trace = Lines(ReadFile((mount / "out" / "trace.txt").string()));
  EXPECT_FALSE(trace.empty());
  if (!trace.empty()) {
    EXPECT_EQ(trace.back(), "end exit=1 display=normal mode=desktop");
  }
  umount(mount.c_str());
}

// Links planted while the run is held between two frames are replaced, never written through:
// the file they point at is unchanged. The run is stopped (SIGSTOP) when frame-399.bmp appears,
// so the links are in place before the frame after it and the trace are written.
TEST_F(OutputTest, LinksPlantedDuringTheRunAreReplacedNotFollowed) {
  const fs::path out = fs::path(scratch.path) / "out";
  const fs::path victim = fs::path(scratch.path) / "victim";
  SaveFile(victim.string(), {'k', 'e', 'e', 'p'});
  Child run({RECORD_BINARY, "--assets", dir->path, "--out", out.string()}, {},
            scratch.path + "/link.log");
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(out / FrameFileName(399)) && std::chrono::steady_clock::now() < limit)
    std::this_thread::yield();
  run.Signal(SIGSTOP);
  ASSERT_TRUE(fs::exists(out / FrameFileName(399)));
  int64_t next = 400;
  while (fs::exists(fs::symlink_status(out / FrameFileName(next)))) ++next;
  ASSERT_LT(next, kShowFrames) << "the run ended before it was stopped";
  fs::create_symlink(victim, out / FrameFileName(next));
  fs::create_symlink(victim, out / "trace.txt");
  run.Signal(SIGCONT);
  int status = -1;
  ASSERT_TRUE(run.Wait(60s, status));
  EXPECT_EQ(status, 0) << ReadFile(scratch.path + "/link.log");
  EXPECT_EQ(ReadFile(victim.string()), "keep");
  EXPECT_FALSE(fs::is_symlink(out / FrameFileName(next)));
  EXPECT_EQ(ReadFramePixels((out / FrameFileName(next)).string()), ExpectedFrame(*art, next));
  EXPECT_FALSE(fs::is_symlink(out / "trace.txt"));
  EXPECT_EQ(Lines(ReadFile((out / "trace.txt").string())).back(),
            "end exit=0 display=normal mode=desktop");
}

// A file already at the name drawn for the trace's temporary file, made by someone else just
// before the recorder opens it, is neither written into nor taken as the trace: another name is
// drawn, and that file is left as it was.
TEST_F(OutputTest, ATemporaryNameTakenAlreadyIsLeftToItsOwner) {
  const fs::path out = fs::path(scratch.path) / "out";
  const Run r =
      Record({"--out", out.string(), "--no-frames", "--escape-at", "1"}, Faulty("taken:trace.txt"));
  EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.output);
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name == "trace.txt") continue;
    others.push_back(name);
    EXPECT_TRUE(name.starts_with(".trace.txt.part-")) << name;
    EXPECT_EQ(ReadFile(entry.path().string()), "someone else's") << name;
  }
  EXPECT_EQ(others.size(), 1u) << ::testing::PrintToString(others);
  const auto trace = Lines(ReadFile((out / "trace.txt").string()));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "end exit=0 display=normal mode=desktop");
}

// A hidden temporary name as the recorder makes them: "." + name + suffix, appended piece by
// piece, since concatenating temporaries trips a false overlap warning of GCC 12 at -O3.
std::string Hidden(const std::string& name, const char* suffix) {
  std::string hidden = ".";
  hidden += name;
  hidden += suffix;
  return hidden;
}

// The start-up clean-up removes the show's own names and its temporary files, nothing else.
TEST_F(OutputTest, TheCleanUpRemovesOnlyTheNamesThisProgramWrites) {
  const fs::path out = fs::path(scratch.path) / "out";
  fs::create_directories(out);
  const std::vector<std::string> own = {FrameFileName(0), FrameFileName(kShowFrames - 1),
                                        "trace.txt", Hidden(FrameFileName(5), ".part-abcd1234"),
                                        ".trace.txt.part-0123abcd"};
  const std::vector<std::string> others = {FrameFileName(kShowFrames),
                                           "frame-2023.bmp",
                                           "frame-01.bmp",
                                           "notes.txt",
                                           ".part-abcd1234",
                                           Hidden(FrameFileName(5), ".part-short"),
                                           Hidden(FrameFileName(5), ".part-abcd12345")};
  for (const auto& name : own) SaveFile((out / name).string(), {1});
  for (const auto& name : others) SaveFile((out / name).string(), {2});
  const Run r = Record({"--out", out.string(), "--no-frames", "--escape-at", "1"});
  ASSERT_EQ(r.status, 0) << ::testing::PrintToString(r.output);
  for (const auto& name : own) {
    if (name != "trace.txt") {
      EXPECT_FALSE(fs::exists(out / name)) << name;
    }
  }
  for (const auto& name : others) EXPECT_EQ(ReadFile((out / name).string()), "\x02") << name;
}

// SIGINT, SIGTERM and SIGHUP, each sent once frame-100.bmp exists: the run stops at its next
// present and dies by the signal, its frames whole and numbered without a gap, no temporary
// file left, and the trace complete to an end line naming the signal.
class StopSignal : public OutputTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, StopsAtTheNextPresentLeavingWholeFilesThenDiesByIt) {
  const int signal = GetParam();
  const fs::path out = fs::path(scratch.path) / "out";
  bool killed = false;
  const int status = RunAndSignalOnceThere(
      {RECORD_BINARY, "--assets", dir->path, "--out", out.string()},
      (out / FrameFileName(100)).string(), signal, 120s, scratch.path + "/signal.log", &killed);
  EXPECT_EQ(status, 128 + signal) << ReadFile(scratch.path + "/signal.log");
  // Ended by the signal itself, as the shell that sent it must see, not by an exit of 128 + it.
  EXPECT_TRUE(killed) << "exited with " << status << " rather than being ended by the signal";
  int64_t frames = 0;
  while (fs::exists(out / FrameFileName(frames))) ++frames;
  EXPECT_GT(frames, 100);
  EXPECT_LT(frames, kShowFrames);
  EXPECT_EQ(Leftovers(out, *art, frames), std::vector<std::string>{});
  const auto trace = Lines(ReadFile((out / "trace.txt").string()));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(),
            "end signal=" + std::to_string(signal) + " display=exclusive mode=" + kModeText);
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& l) { return l.rfind("Flip ", 0) == 0; }),
            frames);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Under nohup, SIGHUP is ignored from the start, and a closed terminal must not stop the run:
// sent once the run has begun, it changes nothing, and the run ends as it would have.
TEST_F(OutputTest, AHangUpIgnoredAtTheStartStaysIgnored) {
  const fs::path out = fs::path(scratch.path) / "out";
  bool killed = true;
  const int status = RunAndSignalOnceThere(
      {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", RECORD_BINARY, "--assets", dir->path,
       "--out", out.string(), "--escape-at", "60"},
      (out / FrameFileName(1)).string(), SIGHUP, 120s, scratch.path + "/hangup.log", &killed);
  EXPECT_EQ(status, 0) << ReadFile(scratch.path + "/hangup.log");
  EXPECT_FALSE(killed);
  const auto trace = Lines(ReadFile((out / "trace.txt").string()));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "end exit=0 display=normal mode=desktop");
}

}  // namespace
