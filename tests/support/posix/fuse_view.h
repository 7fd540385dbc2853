// A second view of a directory through a FUSE file system (bindfs), for as
// long as this object lives, in a mount namespace of the test's own so that
// nothing stays mounted if the test dies. Two views of one directory are
// what two mounts of one share are: a lock taken through one is not seen
// through the other, and neither makes files without a name.
#pragma once

#include <sys/types.h>

#include <string>

namespace zandrel::testing {

class FuseView {
 public:
  // Shows `directory` at `mount_point`, an empty directory.
  FuseView(const std::string& directory, const std::string& mount_point);
  ~FuseView();
  FuseView(const FuseView&) = delete;
  FuseView& operator=(const FuseView&) = delete;

  // Empty when mounted; otherwise why it could not be.
  const std::string& refusal() const { return refusal_; }

 private:
  bool mounted() const;

  std::string mount_point_;
  dev_t unmounted_device_ = 0;
  std::string refusal_;
  int daemon_ = -1;
};

}  // namespace zandrel::testing
