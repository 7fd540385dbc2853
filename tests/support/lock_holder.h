// Another process that holds a lock on a file for as long as this object
// lives, and no longer than the test process. The lock is taken without
// waiting: a lock that cannot be had at once throws, and leaves no process
// behind. On Windows the flock and fcntl kinds are LockFileEx locks, shared
// or exclusive.
#pragma once

#include <memory>
#include <string>

namespace zandrel::testing {

enum class OtherLock { flock_shared, flock_exclusive, fcntl_read, fcntl_write };

class LockHolder {
 public:
  LockHolder(const std::string& path, OtherLock kind);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  void release();

  struct Process;
  std::unique_ptr<Process> process_;
};

}  // namespace zandrel::testing
