// Another process that holds a lock on a file for as long as this object
// lives.
#pragma once

#include <sys/types.h>

#include <string>

namespace zandrel::testing {

enum class LockKind { flock_shared, flock_exclusive, fcntl_read, fcntl_write };

class LockHolder {
 public:
  LockHolder(const std::string& path, LockKind kind);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace zandrel::testing
