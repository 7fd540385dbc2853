// The hook that every step calls at its check points, where a pending
// Ctrl-Break or Pause is acted on.
#pragma once

#include <atomic>

namespace zandrel {

// Thrown by a check point when the user has broken the run. It is not a
// failure, so it is not a RunError: the error trap, which catches every
// RunError and reports it with "Error:", never sees it, and the run ends
// with its *Break* line and status 0.
struct UserBreak {};

// What a keyboard marks pending, from a signal handler or a thread of its
// own: lock-free, so that a signal handler may set it.
struct PendingMarks {
  std::atomic<bool> ctrl_break{false};
  std::atomic<bool> pause{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);

class CheckPoint {
 public:
  virtual ~CheckPoint() = default;
  // Holds the run while a Pause is pending; throws UserBreak when a
  // Ctrl-Break is pending. Returns otherwise. A check point whose marks
  // show neither marked is passed with two loads; every other is acted on.
  void check() {
    if (marks_ != nullptr && !marks_->ctrl_break.load(std::memory_order_relaxed) &&
        !marks_->pause.load(std::memory_order_relaxed)) {
      return;
    }
    act();
  }

 protected:
  CheckPoint() = default;
  // `marks`, when given, is what act() takes, and outlives the check point.
  explicit CheckPoint(const PendingMarks* marks) : marks_(marks) {}
  // What a check point does unless the marks show nothing pending.
  virtual void act() = 0;

 private:
  const PendingMarks* marks_ = nullptr;
};

// For steps run where nobody can interrupt them (tests, tools).
class NoCheckPoint final : public CheckPoint {
 protected:
  void act() override {}
};

inline CheckPoint& no_check_point() {
  static NoCheckPoint none;
  return none;
}

}  // namespace zandrel
