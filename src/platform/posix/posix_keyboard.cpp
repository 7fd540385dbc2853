#include "platform/posix/posix_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace zandrel {

namespace {

volatile sig_atomic_t g_break_pending = 0;
volatile sig_atomic_t g_pause_pending = 0;

void on_quit(int) { g_break_pending = 1; }
void on_stop(int) { g_pause_pending = 1; }

void set_handler(int signal, void (*handler)(int), struct sigaction& old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, &old);
}

// The controlling terminal, opened for the length of one wait.
class Terminal {
 public:
  Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Non-canonical, no echo, for as long as it lives; the settings are put
// back however the wait ends.
class KeyMode {
 public:
  explicit KeyMode(int fd) : fd_(fd), saved_(::tcgetattr(fd, &settings_) == 0) {
    if (!saved_) return;
    termios keys = settings_;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &keys);
  }
  ~KeyMode() {
    if (saved_) ::tcsetattr(fd_, TCSANOW, &settings_);
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  int fd_;
  termios settings_{};
  bool saved_;
};

}  // namespace

PosixKeyboard::~PosixKeyboard() { remove(); }

void PosixKeyboard::install() {
  if (installed_) return;
  g_break_pending = 0;
  g_pause_pending = 0;
  set_handler(SIGQUIT, on_quit, old_quit_);
  set_handler(SIGTSTP, on_stop, old_stop_);
  set_handler(SIGINT, SIG_IGN, old_interrupt_);
  // A report written into a closed pipe must lose bytes, not end the run.
  set_handler(SIGPIPE, SIG_IGN, old_pipe_);
  // A write beyond the file size limit must fail with EFBIG, which the run
  // reports, instead of killing it halfway through DIRFILE.
  set_handler(SIGXFSZ, SIG_IGN, old_file_size_);
  installed_ = true;
}

void PosixKeyboard::remove() {
  if (!installed_) return;
  sigaction(SIGQUIT, &old_quit_, nullptr);
  sigaction(SIGTSTP, &old_stop_, nullptr);
  sigaction(SIGINT, &old_interrupt_, nullptr);
  sigaction(SIGPIPE, &old_pipe_, nullptr);
  sigaction(SIGXFSZ, &old_file_size_, nullptr);
  installed_ = false;
}

bool PosixKeyboard::take_break() {
  if (!g_break_pending) return false;
  g_break_pending = 0;
  return true;
}

bool PosixKeyboard::take_pause() {
  if (!g_pause_pending) return false;
  g_pause_pending = 0;
  return true;
}

void PosixKeyboard::await_key(bool break_ends) {
  Terminal terminal;
  if (terminal.fd() < 0) return;  // nobody to press a key
  KeyMode mode(terminal.fd());
  for (;;) {
    if (break_ends && take_break()) return;
    pollfd ready{terminal.fd(), POLLIN, 0};
    int events = ::poll(&ready, 1, 50);
    if (events > 0) {
      if ((ready.revents & POLLIN) == 0) return;  // hung up
      char key = 0;
      if (::read(terminal.fd(), &key, 1) != -1) return;
    }
  }
}

void PosixKeyboard::hold_for_key() { await_key(true); }

void PosixKeyboard::wait_for_key() { await_key(false); }

void PosixKeyboard::discard_type_ahead() {
  Terminal terminal;
  if (terminal.fd() >= 0) ::tcflush(terminal.fd(), TCIFLUSH);
}

void PosixKeyboard::short_wait() {
  timespec moment{0, 200 * 1000 * 1000};
  while (::nanosleep(&moment, &moment) == -1) {
  }
}

}  // namespace zandrel
