// What the tests do with a Child the same on every system: waiting with a limit, running to the
// end, signalling once a file appears, and reading a file whole.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/process.h"

// Builds the timed helpers on Child::Running, which Wait polls until the program ends or the limit
// passes. The helpers hold their Child as a local, so every return, a time-out included, ends what
// is still running. Moving swaps with a fresh, empty Child, which leaves the source owning
// nothing.
Child::Child(Child&& other) noexcept {
  *this = std::move(other);
}

bool Child::Wait(std::chrono::milliseconds limit, int& status) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (Running()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  status = status_;
  // A child that never started also ends the loop, but without reaped_, so the caller gets false.
  return reaped_;
}

int RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
               const std::vector<std::string>& environment, const std::string& output) {
  Child child(argv, environment, output);
  int status = -1;
  if (!child.Wait(limit, status)) return -1;
  return status;
}

std::string ReadFile(const std::string& path) {
  // Opened at its end, so tellg gives the size; an unopenable file reads as empty.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

int RunAndSignalOnceThere(const std::vector<std::string>& argv, const std::string& appears,
                          int signal, std::chrono::milliseconds limit, const std::string& output,
                          bool* killed) {
  Child run(argv, {}, output);
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(appears) && std::chrono::steady_clock::now() < end)
    std::this_thread::yield();
  // Sent even when the file has not appeared by the deadline.
  run.Signal(signal);
  int status = -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  // With 200 ms left, or none, the wait still gets 1000, so the call can outlast `limit` by about
  // a second.
  if (!run.Wait(std::max(left, std::chrono::milliseconds(1000)), status)) return -1;
  if (killed != nullptr) *killed = run.Killed();
  return status;
}
