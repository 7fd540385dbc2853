// A small tmpfs mounted over a directory for one test, in a mount namespace
// of the test's own so that nothing is left mounted if the test dies.
#pragma once

#include <string>

namespace zandrel::testing {

class TmpfsMount {
 public:
  // Mounts a tmpfs of `size` (as mount(8) takes it: "64k") at `path`, with
  // room for at most `files` entries when given.
  TmpfsMount(const std::string& path, const std::string& size, int files = 0);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  // Empty when mounted; otherwise why it could not be.
  const std::string& refusal() const { return refusal_; }
  bool remount_read_only();

 private:
  std::string path_;
  std::string refusal_;
  bool mounted_ = false;
};

}  // namespace zandrel::testing
