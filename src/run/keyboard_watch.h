// The run's check points: a pending Pause holds the run until a key, a
// pending Ctrl-Break ends it.
#pragma once

#include "base/check_point.h"
#include "platform/keyboard.h"

namespace zandrel {

class KeyboardWatch final : public CheckPoint {
 public:
  explicit KeyboardWatch(Keyboard& keyboard) : CheckPoint(keyboard.marks()), keyboard_(keyboard) {}

 protected:
  void act() override;

 private:
  Keyboard& keyboard_;
};

}  // namespace zandrel
