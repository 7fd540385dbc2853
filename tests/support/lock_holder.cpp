#include "support/lock_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace zandrel::testing {

struct LockHolder::Process {
  pid_t pid = -1;
};

LockHolder::LockHolder(const std::string& path, OtherLock kind)
    : process_(std::make_unique<Process>()) {
  pid_t& pid_ = process_->pid;
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(ready[0]);
    const bool writes = kind == OtherLock::fcntl_write;
    int fd = ::open(path.c_str(), writes ? O_RDWR : O_RDONLY);
    int locked = -1;
    if (fd >= 0) {
      switch (kind) {
        case OtherLock::flock_shared: locked = ::flock(fd, LOCK_SH); break;
        case OtherLock::flock_exclusive: locked = ::flock(fd, LOCK_EX); break;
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
    char answer = locked == 0 ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 'n';
  if (::read(ready[0], &answer, 1) != 1) answer = 'n';
  ::close(ready[0]);
  if (answer != 'y') throw std::runtime_error("the other process could not lock " + path);
}

LockHolder::~LockHolder() {
  ::kill(process_->pid, SIGKILL);
  ::waitpid(process_->pid, nullptr, 0);
}

}  // namespace zandrel::testing
