// Writing files whole and without following links, on POSIX calls relative to an open folder.
#include "platform/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

// The most bytes of a name in the folder, as its file system says (fewer than NAME_MAX on some).
size_t NameLimit(const Folder& folder) {
  const long limit = fpathconf(static_cast<int>(folder.fd()), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : kNameLimit;
}

// Why a file cannot take `name` in `folder`: what holds the name when it is not a file or a
// link (which a written file replaces), or the system's reason it cannot be looked at; empty
// when it can.
std::string Unreplaceable(const Folder& folder, const std::string& name) {
  struct stat st {};
  if (fstatat(static_cast<int>(folder.fd()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? "" : Reason(errno);
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return "";
  return "it is " + std::string(KindOfSpecialFile(st.st_mode));
}

// A path's folder and name: "a/b" is "a" and "b", "b" is "." and "b", "/b" is "/" and "b".
std::pair<std::string, std::string> Split(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

std::shared_ptr<Folder> Folder::Open(const std::string& path, std::string& error) {
  // O_PATH: a folder that may be written but not listed is still a folder to write in.
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open the folder " + path + ": " + Reason(errno);
    return nullptr;
  }
  return std::shared_ptr<Folder>(new Folder(fd, path));
}

Folder::~Folder() {
  close(fd_);
}

SafeFile::SafeFile(std::shared_ptr<Folder> folder, std::string name, std::string temporary,
                   intptr_t fd)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      temporary_(std::move(temporary)),
      path_(folder_->PathOf(name_)),
      fd_(fd) {}

std::unique_ptr<SafeFile> SafeFile::Create(std::shared_ptr<Folder> folder, std::string_view name,
                                           std::string& error) {
  const size_t limit = NameLimit(*folder);
  std::string why =
      name.size() > limit ? Reason(ENAMETOOLONG) : Unreplaceable(*folder, std::string(name));
  if (!why.empty()) {
    error = "cannot write " + folder->PathOf(name) + ": " + why;
    return nullptr;
  }
  for (int attempt = 0;; ++attempt) {
    std::string temporary = TemporaryNameFor(name, static_cast<uint64_t>(getpid()), limit);
    const int fd = openat(folder->fd(), temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0)
      return std::unique_ptr<SafeFile>(
          new SafeFile(std::move(folder), std::string(name), std::move(temporary), fd));
    // A name taken already was taken by someone else: another is drawn.
    if (errno != EEXIST || attempt == 8) {
      error = "cannot write " + folder->PathOf(name) + ": " + Reason(errno);
      return nullptr;
    }
  }
}

std::unique_ptr<SafeFile> SafeFile::Create(const std::string& path, std::string& error) {
  const auto [dir, name] = Split(path);
  std::string folderError;
  std::shared_ptr<Folder> folder = Folder::Open(dir, folderError);
  if (folder == nullptr) {
    error = "cannot write " + path + ": " + folderError;
    return nullptr;
  }
  std::unique_ptr<SafeFile> file = Create(std::move(folder), name, error);
  // The reports name the file as it was given.
  if (file != nullptr) file->path_ = path;
  return file;
}

std::string SafeFile::TemporaryPath() const {
  return folder_->PathOf(temporary_);
}

SafeFile::~SafeFile() {
  Discard();
}

bool SafeFile::Write(const void* data, size_t size, std::string& error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that stops short without an error says why on the next.
      error = "cannot write " + path_ + ": " + Reason(n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SafeFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "cannot write " + path_ + ": already closed";
    return false;
  }
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0) {
    error = "cannot write " + path_ + ": " + Reason(errno);
    unlinkat(folder_->fd(), temporary_.c_str(), 0);
    return false;
  }
  // rename replaces a link or a file of the name; it does not follow a link. What came to the
  // name while the file was written is looked at again: a FIFO or a device stays.
  std::string why = Unreplaceable(*folder_, name_);
  if (why.empty() && renameat(folder_->fd(), temporary_.c_str(), folder_->fd(), name_.c_str()) != 0)
    why = Reason(errno);
  if (!why.empty()) {
    error = "cannot write " + path_ + ": " + why;
    unlinkat(folder_->fd(), temporary_.c_str(), 0);
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void SafeFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlinkat(folder_->fd(), temporary_.c_str(), 0);
  temporary_.clear();
}

struct FileSet::Member {
  std::string name, temporary;
  bool replaces = false;  // the name held a file, now under `temporary` once exchanged
  bool named = false;     // given its name
};

FileSet::FileSet(std::shared_ptr<Folder> folder, Rename rename)
    : folder_(std::move(folder)), rename_(rename != nullptr ? rename : ::renameat2) {}

FileSet::~FileSet() {
  for (const Member& m : members_)
    if (!m.temporary.empty()) unlinkat(folder_->fd(), m.temporary.c_str(), 0);
}

bool FileSet::Add(std::string_view name, const void* data, size_t size, std::string& error) {
  std::unique_ptr<SafeFile> file = SafeFile::Create(folder_, name, error);
  if (file == nullptr || !file->Write(data, size, error)) return false;
  // On the disk before any name is given, so that a power cut leaves no name on a file that
  // was never written.
  const bool synced = fsync(file->fd_) == 0;
  const int syncError = errno;
  const bool closed = close(file->fd_) == 0;
  file->fd_ = -1;
  if (!synced || !closed) {
    error = "cannot write " + file->path() + ": " + Reason(synced ? errno : syncError);
    return false;
  }
  members_.push_back({std::string(name), std::move(file->temporary_)});
  file->temporary_.clear();
  return true;
}

bool FileSet::Commit(std::string& error, bool (*keep)()) {
  const int fd = folder_->fd();
  for (Member& m : members_) {
    struct stat st {};
    if (fstatat(fd, m.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        error = "cannot write " + folder_->PathOf(m.name) + ": " + Reason(errno);
        return false;
      }
      continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      error = "cannot write " + folder_->PathOf(m.name) + ": it is " +
              std::string(KindOfSpecialFile(st.st_mode));
      return false;
    }
    m.replaces = true;
  }
  for (size_t i = 0; i < members_.size(); ++i) {
    Member& m = members_[i];
    // The exchange leaves the old file under the temporary name, to be put back or removed.
    const unsigned how = m.replaces ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (rename_(fd, m.temporary.c_str(), fd, m.name.c_str(), how) != 0) {
      error = "cannot write " + folder_->PathOf(m.name) + ": " + Reason(errno);
      PutBack(i, error);
      return false;
    }
    m.named = true;
  }
  if (keep != nullptr && !keep()) {
    error.clear();
    PutBack(members_.size(), error);
    return false;
  }
  for (Member& m : members_) {
    if (m.replaces) unlinkat(fd, m.temporary.c_str(), 0);
    m.temporary.clear();
  }
  // The names on the disk too, as far as the folder can be synced.
  const int dir = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// The first `count` members, named, given back what their names held: the old file exchanged
// back, or the new one removed where there was none.
bool FileSet::PutBack(size_t count, std::string& error) {
  const int fd = folder_->fd();
  bool whole = true;
  for (size_t i = count; i-- > 0;) {
    Member& m = members_[i];
    if (!m.named) continue;
    const bool back =
        m.replaces ? rename_(fd, m.temporary.c_str(), fd, m.name.c_str(), RENAME_EXCHANGE) == 0
                   : unlinkat(fd, m.name.c_str(), 0) == 0;
    if (back) {
      m.named = false;
      if (!m.replaces) m.temporary.clear();
    } else {
      whole = false;
      if (!error.empty()) error += "; ";
      error += "and " + folder_->PathOf(m.name) + " could not be put back: " + Reason(errno);
      m.temporary.clear();  // the old file stays under its temporary name, for a later look
    }
  }
  return whole;
}

void RemoveStaleTemporaries(const Folder& folder, const std::set<std::string>& names) {
  const int fd = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  const size_t limit = NameLimit(folder);
  while (const dirent* entry = readdir(dir)) {
    struct stat st {};
    if (IsTemporaryFileOfOne(entry->d_name, names, limit) &&
        fstatat(folder.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      unlinkat(folder.fd(), entry->d_name, 0);
  }
  closedir(dir);
}

void RemoveStaleTemporariesOf(const std::string& path) {
  const auto [dir, name] = Split(path);
  std::string ignored;
  if (const auto folder = Folder::Open(dir, ignored)) RemoveStaleTemporaries(*folder, {name});
}

namespace {

// What a name holds, from its stat as `looked` (0 or -1 with errno) found it: nothing where
// there is no such name.
bool HoldsOf(int looked, const struct stat& st, NameHolds& holds, std::string& reason) {
  holds = {};
  if (looked != 0) {
    if (errno == ENOENT) return true;
    reason = Reason(errno);
    return false;
  }
  holds.exists = true;
  holds.folder = S_ISDIR(st.st_mode);
  holds.replaceable = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
  holds.kind = KindOfSpecialFile(st.st_mode);
  return true;
}

}  // namespace

bool LookUp(const Folder& folder, std::string_view name, NameHolds& holds, std::string& reason) {
  struct stat st {};
  const int looked = fstatat(folder.fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW);
  return HoldsOf(looked, st, holds, reason);
}

bool LookUp(const std::string& path, bool followLink, NameHolds& holds, std::string& reason) {
  struct stat st {};
  const int looked = followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  return HoldsOf(looked, st, holds, reason);
}

bool RemoveName(const Folder& folder, std::string_view name, std::string& reason) {
  if (unlinkat(folder.fd(), std::string(name).c_str(), 0) == 0 || errno == ENOENT) return true;
  reason = Reason(errno);
  return false;
}

void FailWritesPastTheSizeLimit() {
  signal(SIGXFSZ, SIG_IGN);
}

bool MakeFolder(const std::string& path, std::string& reason) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  reason = Reason(errno);
  return false;
}
