/*
 * Holds a lock from a second process by starting a ShareHolder in the mode that matches the kind,
 * and throws if the lock is refused.
 */
#include "support/lock_holder.h"

#include <stdexcept>

#include "support/win32/win32_share_holder_process.h"

namespace zandrel::testing {

namespace {

const wchar_t* mode_of(OtherLock kind) {
  return kind == OtherLock::flock_exclusive || kind == OtherLock::fcntl_write ? L"lock-exclusive"
                                                                            : L"lock-shared";
}

}  // namespace

struct LockHolder::Process {
  ShareHolder holder;
};

LockHolder::LockHolder(const std::string& path, OtherLock kind)
    : process_(new Process{ShareHolder(mode_of(kind), path)}) {
  // The ShareHolder constructor returns only after the holder has answered or ended, so no further
  // waiting is needed.
  if (!process_->holder.holds()) {
    throw std::runtime_error("the other process could not lock " + path + ": " +
                             process_->holder.answer());
  }
}

LockHolder::~LockHolder() = default;

}  // namespace zandrel::testing
