// A keyboard whose Ctrl-Break arrives at a chosen check point.
#pragma once

#include "platform/keyboard.h"

namespace zandrel::testing {

class FakeKeyboard final : public Keyboard {
 public:
  // The Ctrl-Break is seen at the `nth` check point (1 is the first); 0
  // never.
  explicit FakeKeyboard(int break_at = 0) : break_at_(break_at) {}
  void install() override { installed = true; }
  void remove() override { installed = false; }
  bool take_break() override {
    const bool now = ++checks == break_at_ || break_pending;
    break_pending = false;
    return now;
  }
  bool take_pause() override { return false; }
  void hold_for_key() override {}
  void discard_type_ahead() override {}
  void short_wait() override {}
  void wait_for_key() override {}

  bool installed = false;
  bool break_pending = false;  // set by a test to break at the next check
  int checks = 0;

 private:
  int break_at_;
};

}  // namespace zandrel::testing
