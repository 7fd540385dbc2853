#include "run/keyboard_watch.h"

namespace zandrel {

void KeyboardWatch::act() {
  if (keyboard_.take_break()) throw UserBreak{};
  // A Ctrl-Break during the pause ends the pause, not the run.
  if (keyboard_.take_pause()) keyboard_.hold_for_key();
}

}  // namespace zandrel
