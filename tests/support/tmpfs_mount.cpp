/*
 * Moves the calling process into a mount namespace of its own and mounts a small tmpfs there; the
 * first step that fails leaves its reason in refusal_ and skips the rest.
 */
#include "support/tmpfs_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace zandrel::testing {

TmpfsMount::TmpfsMount(const std::string& path, const std::string& size, int files) : path_(path) {
  if (::unshare(CLONE_NEWNS) != 0) {
    refusal_ = std::string("cannot make a mount namespace: ") + std::strerror(errno);
    return;
  }
  // This must come before the tmpfs: with shared propagation inherited, the mount would also
  // appear outside the new namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    refusal_ = std::string("cannot make mounts private: ") + std::strerror(errno);
    return;
  }
  std::string options = "size=" + size + ",mode=0755";
  if (files > 0) options += ",nr_inodes=" + std::to_string(files);
  if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    refusal_ = std::string("mounting tmpfs is refused: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
  // MNT_DETACH lets the unmount succeed even while files there are open.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

bool TmpfsMount::remount_read_only() {
  return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace zandrel::testing
