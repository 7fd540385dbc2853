#include "platform/posix/posix_keyboard.h"

#include <termios.h>

#include "platform/posix/posix_syscalls.h"

namespace zandrel {

namespace {

// Set by the signal handlers, taken by take_break and take_pause.
PendingMarks g_marks;

void on_quit(int) { g_marks.ctrl_break = true; }
void on_stop(int) { g_marks.pause = true; }

// The controlling terminal, opened for the length of one wait.
class Terminal {
 public:
  Terminal() {
    auto opened = posix::open_controlling_terminal();
    if (opened.ok()) fd_ = opened.value;
  }
  ~Terminal() {
    if (fd_ >= 0) (void)posix::close_handle(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Non-canonical, no echo, for as long as it lives; the settings are put
// back however the wait ends.
class KeyMode {
 public:
  explicit KeyMode(int fd) : fd_(fd), saved_(posix::terminal_settings(fd, settings_).ok()) {
    if (!saved_) return;
    termios keys = settings_;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    (void)posix::set_terminal_settings(fd_, keys);
  }
  ~KeyMode() {
    if (saved_) (void)posix::set_terminal_settings(fd_, settings_);
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  int fd_;
  termios settings_{};
  bool saved_;
};

}  // namespace

PosixKeyboard::PosixKeyboard() : Keyboard(g_marks) {}

PosixKeyboard::~PosixKeyboard() { remove(); }

void PosixKeyboard::install() {
  if (installed_) return;
  g_marks.ctrl_break = false;
  g_marks.pause = false;
  posix::set_signal_handler(SIGQUIT, on_quit, old_quit_);
  posix::set_signal_handler(SIGTSTP, on_stop, old_stop_);
  posix::set_signal_handler(SIGINT, SIG_IGN, old_interrupt_);
  // A report written into a closed pipe must lose bytes, not end the run.
  posix::set_signal_handler(SIGPIPE, SIG_IGN, old_pipe_);
  // A write beyond the file size limit must fail with EFBIG, which the run
  // reports, instead of killing it halfway through DIRFILE.
  posix::set_signal_handler(SIGXFSZ, SIG_IGN, old_file_size_);
  installed_ = true;
}

void PosixKeyboard::remove() {
  if (!installed_) return;
  posix::restore_signal_handler(SIGQUIT, old_quit_);
  posix::restore_signal_handler(SIGTSTP, old_stop_);
  posix::restore_signal_handler(SIGINT, old_interrupt_);
  posix::restore_signal_handler(SIGPIPE, old_pipe_);
  posix::restore_signal_handler(SIGXFSZ, old_file_size_);
  installed_ = false;
}

// Taken in one step: a signal that comes between a look and a clear would
// otherwise be lost.
bool PosixKeyboard::take_break() { return g_marks.ctrl_break.exchange(false); }

bool PosixKeyboard::take_pause() { return g_marks.pause.exchange(false); }

void PosixKeyboard::await_key(bool break_ends) {
  Terminal terminal;
  if (terminal.fd() < 0) return;  // nobody to press a key
  KeyMode mode(terminal.fd());
  for (;;) {
    if (break_ends && take_break()) return;
    bool hung_up = false;
    auto ready = posix::readable_within(terminal.fd(), 50, hung_up);
    if (hung_up || !ready.ok()) return;
    if (ready.value) {
      char key = 0;
      if (posix::read_some(terminal.fd(), &key, 1, nullptr).ok()) return;
    }
  }
}

void PosixKeyboard::hold_for_key() { await_key(true); }

void PosixKeyboard::wait_for_key() { await_key(false); }

void PosixKeyboard::discard_type_ahead() {
  Terminal terminal;
  if (terminal.fd() >= 0) (void)posix::discard_input(terminal.fd());
}

void PosixKeyboard::short_wait() { posix::sleep_for_milliseconds(200); }

}  // namespace zandrel
