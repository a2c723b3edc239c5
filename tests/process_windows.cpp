// Processes on Windows: each started in a job object of its own that ends everything in it when
// the test lets go, its output in a file, its arguments quoted as the C run time splits them.
// Signals do not exist here: Signal ends the program as the signal would, or does nothing.
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <utility>

#include "platform/windows_text.h"
#include "tests/process.h"

namespace {

// One argument as the C run time reads it back: quoted when it holds a space, a tab or a quote
// or is empty, its quotes and the backslashes before them escaped.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    quoted += c;
  }
  quoted.append(2 * slashes, L'\\');
  return quoted + L"\"";
}

// The environment block: this process's, with `environment`'s NAME=VALUE set and "NAME=" taken
// away. Names are matched without regard to case, as Windows does.
std::wstring EnvironmentBlock(const std::vector<std::string>& environment) {
  std::vector<std::wstring> env;
  wchar_t* all = GetEnvironmentStringsW();
  for (const wchar_t* e = all; *e != L'\0'; e += wcslen(e) + 1) env.emplace_back(e);
  FreeEnvironmentStringsW(all);
  for (const auto& extra : environment) {
    const std::wstring wide = Wide(extra);
    const std::wstring key = wide.substr(0, wide.find(L'=') + 1);
    std::erase_if(env, [&](const std::wstring& e) {
      return e.size() >= key.size() && _wcsnicmp(e.c_str(), key.c_str(), key.size()) == 0;
    });
    if (wide.back() != L'=') env.push_back(wide);
  }
  std::wstring block;
  for (const auto& e : env) block += e + L'\0';
  return block + L'\0';
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& outputFile, int) {
  std::wstring line;
  for (const auto& a : argv) line += (line.empty() ? L"" : L" ") + Quoted(Wide(a));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE out = CreateFileW(outputFile.empty() ? L"NUL" : Wide(outputFile).c_str(),
                                 GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = out;
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  std::wstring block = EnvironmentBlock(environment);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(), nullptr, &start,
                     &process)) {
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    pid_ = static_cast<pid_t>(process.dwProcessId);
    job_ = reinterpret_cast<intptr_t>(job);
    CloseHandle(process.hProcess);
  } else {
    CloseHandle(job);
    reaped_ = true;
    status_ = 127;  // as a shell says of a program it cannot start
    pid_ = 0;
  }
  CloseHandle(out);
  CloseHandle(in);
}

Child::~Child() {
  if (job_ != 0) CloseHandle(reinterpret_cast<HANDLE>(job_));  // ends all that is left in it
}

Child& Child::operator=(Child&& other) noexcept {
  std::swap(pid_, other.pid_);
  std::swap(job_, other.job_);
  std::swap(reaped_, other.reaped_);
  std::swap(status_, other.status_);
  std::swap(killed_, other.killed_);
  return *this;
}

bool Child::Running() {
  if (pid_ <= 0 || reaped_) return false;
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid_));
  if (process == nullptr) return true;
  DWORD code = STILL_ACTIVE;
  const bool ended =
      WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (!ended) return true;
  reaped_ = true;
  status_ = static_cast<int>(code);
  TerminateJobObject(reinterpret_cast<HANDLE>(job_), 1);  // whatever it left behind
  return false;
}

void Child::Signal(int signal) const {
  // SIGKILL and SIGTERM end the program with the status a shell would give; others have no
  // counterpart here.
  if (pid_ > 0 && !reaped_ && (signal == 9 || signal == 15))
    TerminateJobObject(reinterpret_cast<HANDLE>(job_), static_cast<UINT>(128 + signal));
}

bool MakeSymbolicLink(const std::string& target, const std::string& link, std::string& error) {
  const std::wstring wideLink = Wide(link);
  // Wine's call says it made the link and makes nothing: the link is looked for.
  if (CreateSymbolicLinkW(wideLink.c_str(), Wide(target).c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      GetFileAttributesW(wideLink.c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  error = GetLastError() != ERROR_SUCCESS ? SystemReason(GetLastError())
                                          : "the system made no link, as under Wine";
  return false;
}

std::string MissingTools(std::initializer_list<const char*> tools) {
  auto onPath = [](const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ';'))
      for (const char* suffix : {"", ".exe"})
        if (GetFileAttributesW(Wide(dir + "\\" + tool + suffix).c_str()) != INVALID_FILE_ATTRIBUTES)
          return true;
    return false;
  };
  std::string missing;
  for (const char* tool : tools)
    if (!onPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  return missing;
}
