// Programs run by tests: started in a process group of their own, their output kept in a file,
// waited for with a limit and killed with everything they started when the test lets go.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A program started in the background, its standard output and error sent to one file.
class Child {
 public:
  Child() = default;
  // `keepFd`, when given, stays open in the child.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const std::string& outputFile, int keepFd = -1);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;

  bool Running();
  // Waits up to `limit` for the exit; true with the exit status (128 + signal when killed).
  bool Wait(std::chrono::milliseconds limit, int& status);
  void Signal(int signal) const;
  // Whether it ended by a signal rather than by an exit of its own, which 128 + signal does not
  // tell apart from an exit with that status.
  bool Killed() const { return reaped_ && killed_; }

 private:
  pid_t pid_ = -1;
  intptr_t job_ = 0;  // on Windows: the job object that holds the program and what it starts
  bool reaped_ = false;
  int status_ = 0;
  bool killed_ = false;
};

// Runs a command, sends it `signal` once the file `appears` exists, and waits for its end, all
// within `limit`; its exit status (128 + the signal when it died by it), or -1 on a time-out.
// `killed`, when given, says whether it died by a signal.
int RunAndSignalOnceThere(const std::vector<std::string>& argv, const std::string& appears,
                          int signal, std::chrono::milliseconds limit, const std::string& output,
                          bool* killed = nullptr);

// Runs a command to its end within `limit`; its exit status, or -1 on a time-out.
int RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
               const std::vector<std::string>& environment = {}, const std::string& output = "");
std::string ReadFile(const std::string& path);

// A symbolic link at `link` (UTF-8) to `target`; false with the reason. Wine makes none: there
// tests/wine_recorder_test.sh plants the links from outside.
bool MakeSymbolicLink(const std::string& target, const std::string& link, std::string& error);

// The programs among `tools` that are not on the PATH, by name and comma-separated; empty when
// all are there.
std::string MissingTools(std::initializer_list<const char*> tools);
