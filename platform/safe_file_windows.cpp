// Writing files whole and without following links, on Windows calls: the folder held open
// without FILE_SHARE_DELETE (so neither it nor a folder above it can be moved or removed while
// the files are made), each temporary file made with CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT,
// and given its name with MoveFileExW, which replaces a link of that name and never follows it.
// Paths are UTF-8 here and wide at the system's calls.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/safe_file.h"
#include "platform/windows_text.h"

namespace {

HANDLE Handle(intptr_t fd) {
  return reinterpret_cast<HANDLE>(fd);
}

std::string Reason() {
  return SystemReason(GetLastError());
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// A path's folder and name, either separator counting: "a\b" is "a" and "b", "b" is "." and
// "b", "C:\b" is "C:\" and "b".
std::pair<std::string, std::string> Split(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
    return {".", path};
  }
  const bool root = slash == 0 || (slash == 2 && path[1] == ':');
  return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}

std::wstring WideIn(const Folder& folder, std::string_view name) {
  std::string path = folder.path();
  if (path.empty() || !IsSeparator(path.back())) path += '\\';
  path += name;
  return Wide(path);
}

// What the attributes of a name say it holds. A reparse point is a link of one kind or another
// (a symbolic link, a junction): replaced, never followed.
NameHolds HoldsOf(DWORD attributes) {
  NameHolds holds;
  holds.exists = true;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  holds.folder = !link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  holds.replaceable = !holds.folder;
  if (holds.folder) holds.kind = "a directory";
  return holds;
}

bool Missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Whether attributes are a link's to a folder (a junction, or a symbolic link to a folder; as
// Wine shows a POSIX link to a folder too): a folder's and a reparse point's at once.
bool IsLinkToFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Removes the link to a folder at `name`, the link itself: opened as a reparse point, checked
// through that handle to be one still, and deleted through it, so that neither the folder it
// names nor one put in its place meanwhile is touched. No move can replace it, as a folder is
// never replaced. Wine opens a POSIX link to a folder only through it (its handle is the
// folder's, and deleting or moving it reaches that folder): such a link is refused, and stays.
// Empty when it is gone, else why not.
std::string RemoveLinkToFolder(const Folder& folder, std::string_view name) {
  const HANDLE link =
      CreateFileW(WideIn(folder, name).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (link == INVALID_HANDLE_VALUE) return Reason();
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  std::string why;
  if (!GetFileInformationByHandle(link, &info))
    why = Reason();
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    why = "it is a link to a folder, which this system cannot remove without following it";
  else if (!SetFileInformationByHandle(link, FileDispositionInfo, &gone, sizeof gone))
    why = Reason();
  CloseHandle(link);
  return why;
}

// Removes `name` from `folder` without touching what it may link to; empty when it is gone,
// else why not. Under Wine a name can be a POSIX link to a file that the system shows as a
// plain file, and DeleteFileW on it removes the file it points at and keeps the link; so an
// empty file of our own is first moved into its place (MoveFileExW replaces a link and never
// follows it), and that file is what is removed.
std::string RemoveSafely(const Folder& folder, std::string_view name) {
  const std::wstring at = WideIn(folder, name);
  if (IsLinkToFolder(GetFileAttributesW(at.c_str()))) return RemoveLinkToFolder(folder, name);
  const std::string temporary = TemporaryNameFor(name, GetCurrentProcessId());
  const std::wstring own = WideIn(folder, temporary);
  const HANDLE file = CreateFileW(own.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Reason();
  CloseHandle(file);
  if (!MoveFileExW(own.c_str(), at.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const std::string why = Reason();
    DeleteFileW(own.c_str());
    return why;
  }
  return DeleteFileW(at.c_str()) ? "" : Reason();
}

// Why a file cannot take `name` in `folder`: a folder holds it; empty when it can.
std::string Unreplaceable(const Folder& folder, std::string_view name) {
  const DWORD attributes = GetFileAttributesW(WideIn(folder, name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || HoldsOf(attributes).replaceable) return "";
  return "it is " + HoldsOf(attributes).kind;
}

}  // namespace

std::shared_ptr<Folder> Folder::Open(const std::string& path, std::string& error) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder at all; no FILE_SHARE_DELETE keeps it in place.
  const HANDLE folder =
      CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    error = "cannot open the folder " + path + ": " + Reason();
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(folder);
    error = "cannot open the folder " + path + ": " + std::string(std::strerror(ENOTDIR));
    return nullptr;
  }
  return std::shared_ptr<Folder>(new Folder(reinterpret_cast<intptr_t>(folder), path));
}

Folder::~Folder() {
  CloseHandle(Handle(fd_));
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
  // Windows counts a name's UTF-16 units, never more than its UTF-8 bytes.
  const bool tooLong = name.size() > kNameLimit && Wide(std::string(name)).size() > kNameLimit;
  const std::string why =
      tooLong ? SystemReason(ERROR_FILENAME_EXCED_RANGE) : Unreplaceable(*folder, name);
  if (!why.empty()) {
    error = "cannot write " + folder->PathOf(name) + ": " + why;
    return nullptr;
  }
  for (int attempt = 0;; ++attempt) {
    std::string temporary = TemporaryNameFor(name, GetCurrentProcessId());
    // CREATE_NEW fails on any name already there, a link included, which it does not follow.
    const HANDLE file =
        CreateFileW(WideIn(*folder, temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE)
      return std::unique_ptr<SafeFile>(new SafeFile(std::move(folder), std::string(name),
                                                    std::move(temporary),
                                                    reinterpret_cast<intptr_t>(file)));
    const DWORD why = GetLastError();
    // A name taken already was taken by someone else: another is drawn.
    if ((why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS) || attempt == 8) {
      error = "cannot write " + folder->PathOf(name) + ": " + SystemReason(why);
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
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(Handle(fd_), bytes, ask, &n, nullptr) || n == 0) {
      const DWORD why =
          n == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
      error = "cannot write " + path_ + ": " + SystemReason(why);
      return false;
    }
    bytes += n;
    size -= n;
  }
  return true;
}

bool SafeFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = "cannot write " + path_ + ": already closed";
    return false;
  }
  const bool closed = CloseHandle(Handle(fd_)) != 0;
  fd_ = -1;
  const std::wstring from = WideIn(*folder_, temporary_);
  if (!closed) {
    error = "cannot write " + path_ + ": " + Reason();
    DeleteFileW(from.c_str());
    return false;
  }
  // MoveFileExW replaces a file or a link to one of the name; it does not follow a link. A link
  // to a folder, which no move replaces, is removed first. What came to the name while the
  // file was written is looked at again.
  const std::wstring to = WideIn(*folder_, name_);
  std::string why = Unreplaceable(*folder_, name_);
  if (why.empty() && IsLinkToFolder(GetFileAttributesW(to.c_str())))
    why = RemoveLinkToFolder(*folder_, name_);
  if (why.empty() && !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
    why = Reason();
  if (!why.empty()) {
    error = "cannot write " + path_ + ": " + why;
    DeleteFileW(from.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void SafeFile::Discard() {
  if (fd_ >= 0) CloseHandle(Handle(fd_));
  fd_ = -1;
  if (!temporary_.empty()) DeleteFileW(WideIn(*folder_, temporary_).c_str());
  temporary_.clear();
}

void RemoveStaleTemporaries(const Folder& folder, const std::set<std::string>& names) {
  WIN32_FIND_DATAW entry{};
  const HANDLE list = FindFirstFileW(WideIn(folder, "*").c_str(), &entry);
  if (list == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = Utf8(entry.cFileName);
    if (IsTemporaryFileOfOne(name, names) && HoldsOf(entry.dwFileAttributes).replaceable)
      RemoveSafely(folder, name);
  } while (FindNextFileW(list, &entry));
  FindClose(list);
}

void RemoveStaleTemporariesOf(const std::string& path) {
  const auto [dir, name] = Split(path);
  std::string ignored;
  if (const auto folder = Folder::Open(dir, ignored)) RemoveStaleTemporaries(*folder, {name});
}

bool LookUp(const Folder& folder, std::string_view name, NameHolds& holds, std::string& reason) {
  holds = {};
  const DWORD attributes = GetFileAttributesW(WideIn(folder, name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (Missing(GetLastError())) return true;
    reason = Reason();
    return false;
  }
  holds = HoldsOf(attributes);
  return true;
}

bool LookUp(const std::string& path, bool followLink, NameHolds& holds, std::string& reason) {
  holds = {};
  const std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (Missing(GetLastError())) return true;
    reason = Reason();
    return false;
  }
  if (followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // What the link names, opened through it.
    const HANDLE target = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = target != INVALID_HANDLE_VALUE && GetFileInformationByHandle(target, &info);
    const DWORD why = GetLastError();
    if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
    if (!known) {
      if (Missing(why)) return true;
      reason = SystemReason(why);
      return false;
    }
    attributes = info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
  }
  holds = HoldsOf(attributes);
  return true;
}

bool RemoveName(const Folder& folder, std::string_view name, std::string& reason) {
  if (GetFileAttributesW(WideIn(folder, name).c_str()) == INVALID_FILE_ATTRIBUTES &&
      Missing(GetLastError()))
    return true;
  reason = RemoveSafely(folder, name);
  return reason.empty();
}

// Windows has no file size signal: a write past a quota fails as any other.
void FailWritesPastTheSizeLimit() {}

bool MakeFolder(const std::string& path, std::string& reason) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
    return true;
  reason = Reason();
  return false;
}
