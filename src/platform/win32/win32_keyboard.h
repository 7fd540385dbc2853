// The keyboard watch at a Windows console: Ctrl-Break comes from the
// console's control handler and is marked pending, Ctrl-C is ignored, and
// Pause is the console's own (it holds the program's output until a key),
// so the program never sees one. Keys are read from the console input
// buffer, which echoes nothing.
#pragma once

#include "platform/keyboard.h"

namespace zandrel {

class Win32Keyboard final : public Keyboard {
 public:
  Win32Keyboard();
  ~Win32Keyboard() override;
  void install() override;
  void remove() override;
  bool take_break() override;
  bool take_pause() override;
  void hold_for_key() override;
  void discard_type_ahead() override;
  void short_wait() override;
  void wait_for_key() override;

 private:
  // Waits for one key press at the console; with `break_ends` a Ctrl-Break
  // ends the wait as well.
  void await_key(bool break_ends);

  bool installed_ = false;
};

}  // namespace zandrel
