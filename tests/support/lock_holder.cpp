#include "support/lock_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace zandrel::testing {

struct LockHolder::Process {
  pid_t pid = -1;
  int life = -1;  // the writing end of the pipe the other process waits on
};

namespace {

// The other process: takes the lock without waiting, answers whether it
// has it, and holds it until the pipe `life` ends, which it does when this
// object lets it go or when the test process ends however it ends. It
// keeps nothing else of the test's: a standard stream held open by a
// process that outlives the test would keep the test's runner waiting for
// the test's output to end.
[[noreturn]] void hold(const std::string& path, OtherLock kind, int answer_to, int life) {
  // Both ends out of the way first, whichever numbers they have.
  answer_to = ::fcntl(answer_to, F_DUPFD, 10);
  life = ::fcntl(life, F_DUPFD, 10);
  const int null = ::open("/dev/null", O_RDWR);
  if (answer_to < 0 || life < 0 || null < 0) ::_exit(1);
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  if (::dup2(answer_to, 3) != 3 || ::dup2(life, 4) != 4) ::_exit(1);
  ::close_range(5, ~0U, 0);
  const bool writes = kind == OtherLock::fcntl_write;
  const int fd = ::open(path.c_str(), writes ? O_RDWR : O_RDONLY);
  int locked = -1;
  if (fd >= 0) {
    switch (kind) {
      case OtherLock::flock_shared: locked = ::flock(fd, LOCK_SH | LOCK_NB); break;
      case OtherLock::flock_exclusive: locked = ::flock(fd, LOCK_EX | LOCK_NB); break;
      case OtherLock::fcntl_read:
      case OtherLock::fcntl_write: {
        struct flock lock {};
        lock.l_type = kind == OtherLock::fcntl_read ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        locked = ::fcntl(fd, F_SETLK, &lock);
        break;
      }
    }
  }
  const char answer = locked == 0 ? 'y' : 'n';
  if (::write(3, &answer, 1) != 1 || answer != 'y') ::_exit(1);
  ::close(3);
  char never = 0;
  while (::read(4, &never, 1) == -1 && errno == EINTR) {
  }
  ::_exit(0);
}

}  // namespace

LockHolder::LockHolder(const std::string& path, OtherLock kind)
    : process_(std::make_unique<Process>()) {
  int ready[2];
  int life[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(life, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = ::fork();
  if (pid == 0) hold(path, kind, ready[1], life[0]);
  ::close(ready[1]);
  ::close(life[0]);
  char answer = 'n';
  if (pid > 0) {
    while (::read(ready[0], &answer, 1) == -1 && errno == EINTR) {
    }
  }
  ::close(ready[0]);
  process_->pid = pid;
  process_->life = life[1];
  if (answer != 'y') {
    // No process is left behind by a lock that could not be had.
    release();
    throw std::runtime_error(pid < 0 ? "fork failed" : "the other process could not lock " + path);
  }
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release() {
  ::close(process_->life);
  if (process_->pid > 0) {
    ::kill(process_->pid, SIGKILL);
    while (::waitpid(process_->pid, nullptr, 0) == -1 && errno == EINTR) {
    }
  }
}

}  // namespace zandrel::testing
