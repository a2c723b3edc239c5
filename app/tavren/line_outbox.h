// Lines a program writes while its show plays, handed to a thread of their own: the words of
// --captions on the standard output, the program's own warnings and reports on the standard
// error. A terminal whose output is stopped (Ctrl+S) or a pipe whose reader stalls then holds
// up that thread alone, never a page of the show.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Lines written to a file descriptor by a thread of their own, through a queue of `capacity`
// lines: offering one never waits; one offered to a full queue is dropped and counted.
class LineOutbox {
 public:
  LineOutbox(int fd, size_t capacity);
  ~LineOutbox();  // Close(0) unless closed
  LineOutbox(const LineOutbox&) = delete;
  LineOutbox& operator=(const LineOutbox&) = delete;

  void Offer(std::string line);  // "\n" is added
  // Waits up to `grace` for the lines queued to be written, and goes on taking lines: for a line
  // that must be out before the process ends straight after it.
  void Drain(std::chrono::milliseconds grace);
  // Waits up to `grace` for the lines queued to be written, then lets go of the thread (left to
  // end with the process when its write never returns). The lines offered, and of them those
  // not written: dropped, still queued, or mid-write. A reader that went away (a closed pipe)
  // hears no more, and what it missed is not counted.
  struct Tally {
    int64_t offered = 0, unwritten = 0;
  };
  Tally Close(std::chrono::milliseconds grace);

 private:
  struct State;
  std::shared_ptr<State> state_;
};
