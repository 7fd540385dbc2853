// The keyboard as the run watches it: Ctrl-Break and Pause marked pending by
// the host, the keys awaited after a pause or an interrupt, the type-ahead.
#pragma once

#include "base/check_point.h"

namespace zandrel {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Starts the watch: Ctrl-Break and Pause are marked pending from now on,
  // and Ctrl-C interrupts nothing.
  virtual void install() = 0;
  // Ends the watch and puts back what install() changed. Idempotent.
  virtual void remove() = 0;
  // True once for each Ctrl-Break marked since the last call.
  virtual bool take_break() = 0;
  // True once for each Pause marked since the last call.
  virtual bool take_pause() = 0;
  // Holds until a key arrives or a Ctrl-Break ends the pause (that break is
  // consumed). Returns at once when there is no terminal to wait on.
  virtual void hold_for_key() = 0;
  virtual void discard_type_ahead() = 0;
  virtual void short_wait() = 0;
  // Waits for one key, not echoed.
  virtual void wait_for_key() = 0;

  // What the host marks pending and take_break and take_pause take, for a
  // check point to pass without asking while neither is marked; nullptr
  // for a keyboard that is asked at every check point.
  const PendingMarks* marks() const { return marks_; }

 protected:
  Keyboard() = default;
  // `marks`: what take_break and take_pause take, which must outlive the
  // keyboard.
  explicit Keyboard(const PendingMarks& marks) : marks_(&marks) {}

 private:
  const PendingMarks* marks_ = nullptr;
};

}  // namespace zandrel
