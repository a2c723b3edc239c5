// Files written whole or not at all, and never through a link: each is written as a private
// temporary file in its folder, opened with O_EXCL and O_NOFOLLOW, and renamed over its name
// once complete. The system's calls are in safe_file.cpp (POSIX) or safe_file_windows.cpp
// (CREATE_NEW without following a reparse point, MoveFileExW), which the build chooses. Used by
// every program that writes a file (the recorder's frames, trace and video, the SDL backend's
// present log); the show writes none.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_file.h"

// An open folder that the files are made in, by name: the folder stays the one opened even when
// its path is changed under the program.
class Folder {
 public:
  // Opens the folder at `path`; null with the reason in `error`.
  static std::shared_ptr<Folder> Open(const std::string& path, std::string& error);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // A descriptor; on Windows the system's handle, held without FILE_SHARE_DELETE so that the
  // folder cannot be moved or removed while it is open.
  intptr_t fd() const { return fd_; }
  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const;  // "path/name"

 private:
  Folder(intptr_t fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  intptr_t fd_;
  std::string path_;
};

class SafeFile {
 public:
  // A temporary file for `name` in `folder`; null with the reason in `error`. A name held by
  // anything but a file or a link (a folder, a FIFO, a device) is refused and left as it is,
  // now and again when the file takes its name.
  static std::unique_ptr<SafeFile> Create(std::shared_ptr<Folder> folder, std::string_view name,
                                          std::string& error);
  // The same for a path, its folder being the part before the last '/'.
  static std::unique_ptr<SafeFile> Create(const std::string& path, std::string& error);
  // A file that was not committed is removed.
  ~SafeFile();
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // The temporary file's descriptor (the system's handle on Windows), for writers that take one.
  intptr_t fd() const { return fd_; }
  // The name it will have, as the reports give it.
  const std::string& path() const { return path_; }
  // Where it is until it is committed, for a writer that reads back what it wrote.
  std::string TemporaryPath() const;
  // All of `size` bytes, or false with "cannot write PATH: reason".
  bool Write(const void* data, size_t size, std::string& error);
  // Closes the file and gives it its name; false with the reason, and the file removed, when it
  // could not be completed.
  bool Commit(std::string& error);
  // Closes and removes the temporary file.
  void Discard();

 private:
  friend class FileSet;
  SafeFile(std::shared_ptr<Folder> folder, std::string name, std::string temporary, intptr_t fd);
  std::shared_ptr<Folder> folder_;
  std::string name_, temporary_, path_;
  intptr_t fd_;
};

// Files that take their names together, as one set: each is written whole as a temporary file
// first, and none takes its name before all are complete; when one cannot take its name, those
// that took theirs are put back, so that the folder holds the old set or the new one. Each name
// is exchanged with the file it replaces in one call, which leaves the old file under the
// temporary name until the set is complete. Only a kill between two of those calls can leave a
// set part old, part new, with temporary files of the set that a later run removes.
class FileSet {
 public:
  // How a file is given its name (renameat2); tests make it fail.
  using Rename = int (*)(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags);
  explicit FileSet(std::shared_ptr<Folder> folder, Rename rename = nullptr);
  ~FileSet();  // the temporary files of a set not committed are removed

  // The file `name` of the set, written whole as a temporary file. False with "cannot write
  // PATH: reason".
  bool Add(std::string_view name, const void* data, size_t size, std::string& error);
  // Gives every file its name, in the order added. A name held by anything but a file or a link
  // is refused before any is given. `keep`, when given, is asked once all have their names: when
  // it says no, the old set is put back and Commit returns false with the error empty.
  bool Commit(std::string& error, bool (*keep)() = nullptr);

 private:
  struct Member;
  bool PutBack(size_t count, std::string& error);
  std::shared_ptr<Folder> folder_;
  Rename rename_;
  std::vector<Member> members_;
};

// The most bytes of a name in a folder on the systems the programs run on (NAME_MAX; Windows
// counts 255 UTF-16 units, never more than a name's UTF-8 bytes).
constexpr size_t kNameLimit = 255;

// The name of a new temporary file for `name`, drawn afresh each time: ".frame-000.bmp.part-"
// and a suffix no one can guess (mixed with the process's number). For the system's files. It
// is never longer than `limit` bytes: a name too long for that is cut short in it, between two
// characters, and marked with a hash of the whole name.
std::string TemporaryNameFor(std::string_view name, uint64_t processId, size_t limit = kNameLimit);
constexpr std::string_view kTemporaryMark = ".part-";

// Whether `entry` is the name of a temporary file that SafeFile makes for `name` in a folder of
// names of up to `limit` bytes, such as an earlier run that was killed leaves behind.
bool IsTemporaryFileOf(std::string_view entry, std::string_view name, size_t limit = kNameLimit);
// The same for any of `names`.
bool IsTemporaryFileOfOne(std::string_view entry, const std::set<std::string>& names,
                          size_t limit = kNameLimit);

// Lets a write that would pass the process's file size limit (ulimit -f) fail as any other
// write does, with "File too large", instead of ending the program by SIGXFSZ with no word and
// its temporary file left behind. Each program that writes files calls it as it starts.
void FailWritesPastTheSizeLimit();

// Removes from `folder` the temporary files of `names` that a killed run left. A folder that
// cannot be listed keeps them: they are hidden, and no later run takes their names.
void RemoveStaleTemporaries(const Folder& folder, const std::set<std::string>& names);
// The same for the one file at `path`.
void RemoveStaleTemporariesOf(const std::string& path);

// What a name holds, for the checks made before anything is written there.
struct NameHolds {
  bool exists = false;
  bool folder = false;
  bool replaceable = false;  // a file or a link, whose place a written file may take
  std::string kind;          // what it is when it is neither ("a directory", "a FIFO")
};
// What `name` in `folder` holds, a link not followed; false with the system's reason when it
// cannot be looked at.
bool LookUp(const Folder& folder, std::string_view name, NameHolds& holds, std::string& reason);
// What `path` holds; `followLink` looks through a link at what it names.
bool LookUp(const std::string& path, bool followLink, NameHolds& holds, std::string& reason);
// Removes the file or link `name` from `folder`; true when it is gone, or was never there.
bool RemoveName(const Folder& folder, std::string_view name, std::string& reason);
// Makes the folder `path`; true when it is there now, made by this call or by another.
bool MakeFolder(const std::string& path, std::string& reason);
