#include "support/posix/fuse_view.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace zandrel::testing {

namespace {

constexpr long kFuseMagic = 0x65735546;
constexpr const char* kBindfs = "/usr/bin/bindfs";

// The device of the file system `path` lies on; 0 when it cannot be told.
dev_t device_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

}  // namespace

bool FuseView::mounted() const {
  // The mount point's own file system may be FUSE already (a tree on
  // exFAT through FUSE): the view is there once another file system
  // answers at the mount point, and that one is FUSE.
  struct statfs fs {};
  const dev_t now = device_of(mount_point_);
  return now != 0 && now != unmounted_device_ && ::statfs(mount_point_.c_str(), &fs) == 0 &&
         fs.f_type == kFuseMagic;
}

FuseView::FuseView(const std::string& directory, const std::string& mount_point)
    : mount_point_(mount_point) {
  if (::geteuid() != 0) {
    refusal_ = "mounting a FUSE file system needs root";
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    refusal_ = "there is no /dev/fuse here";
    return;
  }
  if (::access(kBindfs, X_OK) != 0) {
    refusal_ = "bindfs is not installed (Debian: bindfs)";
    return;
  }
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    refusal_ = std::string("cannot make a mount namespace: ") + std::strerror(errno);
    return;
  }
  unmounted_device_ = device_of(mount_point_);
  const pid_t child = ::fork();
  if (child == 0) {
    // In the foreground, so that this object owns the file system's life;
    // and no longer than the test process, whose output it holds.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::execl(kBindfs, kBindfs, "-f", "--no-allow-other", directory.c_str(), mount_point.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child < 0) {
    refusal_ = std::string("fork: ") + std::strerror(errno);
    return;
  }
  daemon_ = child;
  // Setting up, not a measure of anything: the mount appears when the
  // daemon has made it, or the daemon ends.
  for (int waited = 0; waited < 1000 && !mounted(); ++waited) {
    int raw = 0;
    if (::waitpid(daemon_, &raw, WNOHANG) == daemon_) {
      daemon_ = -1;
      refusal_ = "bindfs could not mount (status " + std::to_string(WEXITSTATUS(raw)) + ")";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!mounted()) refusal_ = "bindfs did not mount in time";
}

FuseView::~FuseView() {
  if (mounted()) ::umount2(mount_point_.c_str(), MNT_DETACH);
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    int raw = 0;
    ::waitpid(daemon_, &raw, 0);
  }
}

}  // namespace zandrel::testing
