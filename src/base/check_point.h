// The hook that every step calls at its check points, where a pending
// Ctrl-Break or Pause is acted on.
#pragma once

namespace zandrel {

// Thrown by a check point when the user has broken the run. It is not a
// failure, so it is not a RunError: the error trap, which catches every
// RunError and reports it with "Error:", never sees it, and the run ends
// with its *Break* line and status 0.
struct UserBreak {};

class CheckPoint {
 public:
  virtual ~CheckPoint() = default;
  // Holds the run while a Pause is pending; throws UserBreak when a
  // Ctrl-Break is pending. Returns otherwise.
  virtual void check() = 0;
};

// For steps run where nobody can interrupt them (tests, tools).
class NoCheckPoint final : public CheckPoint {
 public:
  void check() override {}
};

inline CheckPoint& no_check_point() {
  static NoCheckPoint none;
  return none;
}

}  // namespace zandrel
