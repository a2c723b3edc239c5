// Processes by fork and exec, so each test owns what it starts and can stop it on any road.
#include "tests/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Starts each program by fork and exec in a process group of its own, so one kill of the negative
// pid reaches it and whatever it started that stayed in the group. Running collects the exit
// status once and stores it. From then on reaped_ keeps Signal and the destructor away from a pid
// the system may have given to another process.
extern "C" char** environ;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& output, int keepFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& extra : environment) {
    // The key keeps its '=', so "PATH=" removes PATH but leaves a longer name such as PATH_X
    // alone.
    const std::string key = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    if (extra.back() != '=') env.push_back(extra);  // "NAME=" removes NAME
  }
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  const int out =
      open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  // Descriptors open in the test would otherwise stay open in the program; of 3 to 1023 only
  // keepFd survives.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  execvpe(args[0], args.data(), envp.data());
  // Reached only when exec fails. _exit skips the exit handlers and buffered output copied from
  // the test.
  _exit(127);
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& outputFile, int keepFd)
    : pid_(Spawn(argv, environment, outputFile, keepFd)) {}

Child::~Child() {
  if (pid_ <= 0 || reaped_) return;
  kill(-pid_, SIGKILL);
  // SIGKILL cannot be caught, so this wait is short, and it leaves no zombie.
  waitpid(pid_, nullptr, 0);
}

// The swap hands this object's former child to `other`, whose destructor then ends it.
Child& Child::operator=(Child&& other) noexcept {
  std::swap(pid_, other.pid_);
  std::swap(reaped_, other.reaped_);
  std::swap(status_, other.status_);
  std::swap(killed_, other.killed_);
  return *this;
}

bool Child::Running() {
  int status;
  if (pid_ <= 0 || reaped_) return false;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    // Death by SIGKILL (9) gives 137, the same as exit(137), so killed_ records which it was.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    killed_ = WIFSIGNALED(status);
    kill(-pid_, SIGKILL);  // whatever it left behind in its group
    return false;
  }
  return true;
}

// Reaches the program alone, not the rest of its group.
void Child::Signal(int signal) const {
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

bool MakeSymbolicLink(const std::string& target, const std::string& link, std::string& error) {
  if (symlink(target.c_str(), link.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

std::string MissingTools(std::initializer_list<const char*> tools) {
  auto onPath = [](const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
      if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
  };
  std::string missing;
  for (const char* tool : tools)
    if (!onPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  return missing;
}
