/*
 * Brings about, on Linux, the host conditions that tests ask for: links, pipes, set times, inode
 * attributes, a small disk, a run under another user. A helper that cannot do so gives the reason
 * as text instead of failing the test. Attributes are changed through an object whose destructor
 * puts them back. The run as another user happens in a forked child, which sends its status and
 * output to the test process through a pipe.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/host_abilities.h"
#include "support/posix/modes.h"
#include "support/run_binary.h"
#include "support/tmpfs_mount.h"

namespace zandrel::testing {

namespace {

constexpr uid_t kNobody = 65534;

class Tmpfs final : public SmallDisk {
 public:
  explicit Tmpfs(const std::string& path) : path_(path), mount_(path, "64k") {}
  const std::string& refusal() const { return mount_.refusal(); }
  bool fill() override {
    const int fd = ::open((path_ + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // When a whole block no longer goes in, single bytes take up any remainder smaller than a
    // block.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
    return true;
  }
  bool make_read_only() override { return mount_.remount_read_only(); }

 private:
  std::string path_;
  TmpfsMount mount_;
};

// Writes all of `bytes` to `fd`.
void send(int fd, const std::string& bytes) {
  // A pipe may take only part of a write, so each call goes on from the bytes already taken.
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (put <= 0) return;
    sent += static_cast<std::size_t>(put);
  }
}

// What the other end sends until it closes, or nothing once `limit` has
// passed without its close: a run that hangs must not hold the suite.
std::optional<std::string> receive_all(int fd, std::chrono::milliseconds limit) {
  // The deadline is fixed once, so a sender that trickles bytes cannot stretch the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    // A signal only interrupts the wait; the next round works out the time left afresh.
    if (polled < 0 && errno == EINTR) continue;
    // Zero from poll means the time ran out. Another error ends the report with what has arrived
    // so far, as the end of the pipe does.
    if (polled <= 0) return polled == 0 ? std::nullopt : std::optional<std::string>(bytes);
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::string make_named_pipe(const std::string& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) return std::string("mkfifo: ") + std::strerror(errno);
  return {};
}

std::string make_symbolic_link(const std::string& target, const std::string& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return error ? "symlink: " + error.message() : std::string();
}

std::string set_permissions(const std::string& path, std::filesystem::perms perms) {
  // The values of std::filesystem::perms are the POSIX mode bits, so a cast is enough.
  return set_mode(path, static_cast<mode_t>(perms));
}

std::string set_modified_time(const std::string& path, std::int64_t seconds) {
  // Both times, as touch sets them: a FUSE file system may pass over a
  // change of the modification time alone.
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    return std::string("utimensat: ") + std::strerror(errno);
  }
  // A call that succeeds does not prove the time was kept: FAT stores even seconds only, so an odd
  // time may come back one second off.
  struct stat kept {};
  if (::stat(path.c_str(), &kept) != 0) return std::string("stat: ") + std::strerror(errno);
  if (kept.st_mtime != static_cast<time_t>(seconds)) {
    return "the file system here did not keep the time of modification set: " +
           std::to_string(seconds) + " was asked, " + std::to_string(kept.st_mtime) + " kept";
  }
  return {};
}

// Linux can remove an entry that is open or is a working directory, so this and the next two have
// no obstacle to report.
std::string held_directory_removal() { return {}; }

std::string open_file_removal() { return {}; }

std::string working_directory_removal() { return {}; }

std::string make_hidden(const std::string&) { return "Linux hides no entry from a listing"; }

namespace {

// Puts the attributes it was given back when it goes.
class HeldAttribute final : public Attributes {
 public:
  // Takes over `fd`, kept open so that the restore reaches the same inode even if its path has
  // changed. `flags` is the whole set from before, so an attribute that was already on stays on.
  HeldAttribute(int fd, int flags) : fd_(fd), flags_(flags) {}
  ~HeldAttribute() override {
    ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    ::close(fd_);
  }

 private:
  int fd_;
  int flags_;
};

// The attribute `flag` set on the entry opened with `open_flags`.
std::string with_attribute(const std::string& path, int open_flags, int flag, const std::string& name,
                           std::unique_ptr<Attributes>& held) {
  if (::geteuid() != 0) return "the " + name + " attribute can be set by root only";
  const int fd = ::open(path.c_str(), open_flags | O_CLOEXEC);
  int flags = 0;
  if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    if (fd >= 0) ::close(fd);
    return "the file system here has no file attributes";
  }
  const int before = flags;
  // FS_IOC_SETFLAGS replaces the whole set, so the new flag is added to those read: with no-atime
  // (0x80) already on, append-only (0x20) writes 0xa0, and `before` keeps 0x80 for the restore.
  flags |= flag;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(fd);
    return "the file system here refuses the " + name + " attribute";
  }
  // From here the object owns the descriptor; the failing returns above close it themselves.
  held = std::make_unique<HeldAttribute>(fd, before);
  return {};
}

}  // namespace

std::string append_only_directory(const std::string& path, std::unique_ptr<Attributes>& held) {
  // O_DIRECTORY makes the open fail on anything but a directory.
  return with_attribute(path, O_RDONLY | O_DIRECTORY, FS_APPEND_FL, "append-only", held);
}

std::string immutable_entry(const std::string& path, std::unique_ptr<Attributes>& held) {
  return with_attribute(path, O_RDONLY, FS_IMMUTABLE_FL, "immutable", held);
}

std::unique_ptr<SmallDisk> mount_small_disk(const std::string& path, std::string& refusal) {
  auto disk = std::make_unique<Tmpfs>(path);
  // Written in either case, so a caller's old text does not survive a successful mount.
  refusal = disk->refusal();
  if (!refusal.empty()) return nullptr;
  return disk;
}

std::optional<InProcessOutcome> run_as_another_user(FileServices& files, std::string& refusal,
                                                    RunMode mode) {
  if (::geteuid() != 0) {
    refusal = "running as another user needs root";
    return std::nullopt;
  }
  int report[2];
  if (::pipe(report) != 0) {
    refusal = "no pipe";
    return std::nullopt;
  }
  const pid_t child = ::fork();
  // The child works on its own copy of memory: what the run changes in `files` itself is not seen
  // by the test process. It leaves by _exit, so that the test process's exit handlers do not run a
  // second time here.
  if (child == 0) {
    ::close(report[0]);
    // The groups go first, while the process is still root; after setuid it could no longer change
    // them. Exit here sends nothing, which the parent finds as a report without a header.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(125);
    }
    const InProcessOutcome outcome = run_over(files, mode);
    // The status, then the lengths of standard output and error, then both.
    send(report[1], std::to_string(outcome.status) + " " + std::to_string(outcome.out.size()) +
                        " " + std::to_string(outcome.err.size()) + "\n" + outcome.out + outcome.err);
    ::_exit(0);
  }
  ::close(report[1]);
  // The parent has closed its own write end, or the end of the report would never come. Reading
  // comes before waitpid, because a child with more output than the pipe holds blocks until it is
  // read.
  const std::optional<std::string> received = receive_all(report[0], std::chrono::seconds(60));
  ::close(report[0]);
  // Without the kill, waitpid would wait for as long as the child hangs.
  if (!received) ::kill(child, SIGKILL);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  if (!received) {
    // A hang is no missing ability of the host, so it fails the test as well as giving a refusal.
    ADD_FAILURE() << "the run as another user did not end within 60 s, and was killed";
    refusal = "the run as another user hung";
    return std::nullopt;
  }
  const std::string& bytes = *received;
  InProcessOutcome outcome;
  std::size_t out = 0;
  std::size_t err = 0;
  const std::size_t line = bytes.find('\n');
  if (line == std::string::npos ||
      std::sscanf(bytes.c_str(), "%d %zu %zu", &outcome.status, &out, &err) != 3) {
    refusal = "the run as another user did not report";
    return std::nullopt;
  }
  // Lengths divide the two texts, since either may hold newlines. With "0 3 1\nHI\nE", `line` is
  // 5: output is the 3 bytes from 6, "HI\n", and error the 1 byte from 9, "E".
  outcome.out = bytes.substr(line + 1, out);
  outcome.err = bytes.substr(line + 1 + out, err);
  return outcome;
}

}  // namespace zandrel::testing
