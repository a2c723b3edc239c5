// The lines' thread: a queue with a bound, and writes that may wait as long as the reader likes.
#include "app/tavren/line_outbox.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct LineOutbox::State {
  int fd;
  size_t capacity;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::string> queued;
  bool writing = false, closing = false, gone = false;
  int64_t offered = 0, dropped = 0;

  // Writes lines while there are any, until closed or the reader is gone.
  void Run() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      changed.wait(held, [&] { return closing || !queued.empty(); });
      if (queued.empty() || gone) return;
      const std::string line = std::move(queued.front());
      queued.pop_front();
      writing = true;
      held.unlock();
      const bool written = WriteAll(line);
      held.lock();
      writing = false;
      gone = !written;
      changed.notify_all();
    }
  }

  // Up to `grace` until every line queued is written, or the reader is gone.
  void WaitForWritten(std::unique_lock<std::mutex>& held, std::chrono::milliseconds grace) {
    changed.wait_for(held, grace, [&] { return gone || (queued.empty() && !writing); });
  }

  bool WriteAll(const std::string& line) const {
    for (size_t at = 0; at < line.size();) {
      const auto n = ::write(fd, line.data() + at, static_cast<unsigned>(line.size() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
};

LineOutbox::LineOutbox(int fd, size_t capacity) : state_(std::make_shared<State>()) {
  state_->fd = fd;
  state_->capacity = capacity;
  // The thread holds the state, so that one left blocked in a write outlives this outbox.
  std::thread([state = state_] { state->Run(); }).detach();
}

LineOutbox::~LineOutbox() {
  Close(std::chrono::milliseconds(0));
}

void LineOutbox::Offer(std::string line) {
  const std::lock_guard<std::mutex> held(state_->lock);
  if (state_->closing || state_->gone) return;
  ++state_->offered;
  if (state_->queued.size() >= state_->capacity) {
    ++state_->dropped;
    return;
  }
  state_->queued.push_back(std::move(line) + "\n");
  state_->changed.notify_all();
}

void LineOutbox::Drain(std::chrono::milliseconds grace) {
  std::unique_lock<std::mutex> held(state_->lock);
  state_->WaitForWritten(held, grace);
}

LineOutbox::Tally LineOutbox::Close(std::chrono::milliseconds grace) {
  std::unique_lock<std::mutex> held(state_->lock);
  if (state_->closing) return {};
  state_->WaitForWritten(held, grace);
  Tally tally{state_->offered, 0};
  if (!state_->gone)
    tally.unwritten =
        state_->dropped + static_cast<int64_t>(state_->queued.size()) + (state_->writing ? 1 : 0);
  state_->closing = true;
  state_->queued.clear();
  state_->changed.notify_all();
  return tally;
}
