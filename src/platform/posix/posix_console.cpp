#include "platform/posix/posix_console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <string>

#include "platform/posix/posix_host_failure.h"
#include "platform/posix/posix_syscalls.h"

namespace zandrel {

PosixConsole::PosixConsole() {
  // Where even that fails there is no stream left to say so on; the run
  // goes on, and a message file may still not take a stream's place, for
  // the descriptors stay taken by whatever the open found.
  const auto closed = posix::open_missing_standard_streams();
  // What is written to a standard output that was closed reaches nobody.
  if ((closed.value & (1 << STDOUT_FILENO)) != 0) {
    lost_ = HostError{HostFailure::other, "standard output", HostCause::closed_stream};
  }
  // A stream that is not a terminal, or that cannot be asked, is redirected.
  auto terminal = [](int fd) {
    auto answer = posix::is_terminal(fd);
    return answer.ok() && answer.value;
  };
  input_redirected_ = !terminal(STDIN_FILENO);
  output_redirected_ = !terminal(STDOUT_FILENO);
}

void PosixConsole::write_byte(unsigned char byte) {
  // The console service has no failure result: a closed or full standard
  // output loses the byte and the run goes on. The first loss is kept, so
  // that the run can say the report was lost.
  auto written = posix::write_all(STDOUT_FILENO, &byte, 1);
  if (written.ok() || lost_) return;
  lose(written.error);
}

void PosixConsole::lose(int error) {
  if (error == EAGAIN) {
    // Standard output set not to wait, and nobody reading it for now.
    lost_ = HostError{HostFailure::other, "standard output", HostCause::would_block};
  } else {
    lost_ = HostError{failure_from_errno(error, HostCall::write), "standard output",
                      cause_from_errno(error)};
  }
}

HostResult<Done> PosixConsole::write_answer(std::string_view text) {
  // The null device put in place of a closed standard output takes every
  // byte, and the answer reaches nobody.
  if (lost_ && lost_->cause == HostCause::closed_stream) return *lost_;
  // A reader that has gone fails the write (EPIPE), as a full device does,
  // instead of ending zandrel by SIGPIPE before it can say so.
  struct sigaction old_pipe {};
  posix::set_signal_handler(SIGPIPE, SIG_IGN, old_pipe);
  const auto written = posix::write_all(STDOUT_FILENO, text.data(), text.size());
  posix::restore_signal_handler(SIGPIPE, old_pipe);
  if (written.ok()) return Done{};
  return HostError{failure_from_errno(written.error, HostCall::write), "standard output",
                   cause_from_errno(written.error)};
}

void PosixConsole::put_diagnostic(std::string_view line) {
  std::string text(line);
  text += '\n';
  (void)posix::write_all(STDERR_FILENO, text.data(), text.size());
}

}  // namespace zandrel
