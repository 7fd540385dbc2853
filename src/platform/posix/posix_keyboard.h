// The keyboard watch on a Unix terminal: SIGQUIT (Ctrl-\) marks a
// Ctrl-Break, SIGTSTP (Ctrl-Z) a Pause, SIGINT (Ctrl-C) is ignored. Keys are
// read from the controlling terminal, non-canonical and without echo.
#pragma once

#include <signal.h>

#include "platform/keyboard.h"

namespace zandrel {

class PosixKeyboard final : public Keyboard {
 public:
  PosixKeyboard();
  ~PosixKeyboard() override;
  void install() override;
  void remove() override;
  bool take_break() override;
  bool take_pause() override;
  void hold_for_key() override;
  void discard_type_ahead() override;
  void short_wait() override;
  void wait_for_key() override;

 private:
  // Waits for one byte from the terminal; with `break_ends` a Ctrl-Break
  // ends the wait as well.
  void await_key(bool break_ends);

  bool installed_ = false;
  struct sigaction old_quit_ {};
  struct sigaction old_stop_ {};
  struct sigaction old_interrupt_ {};
  struct sigaction old_pipe_ {};
  struct sigaction old_file_size_ {};
};

}  // namespace zandrel
