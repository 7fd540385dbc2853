// File services over a small tree held in memory, for tests and fuzzing:
// directories and files under the host root "/", drive C: alone, names
// looked up case-blind by the same walk as on a disk. Read-only files and
// the locks of other processes are flags a test sets; the program's own
// handles lock as on a disk, shared for reading, exclusive otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/case_blind_walk.h"
#include "platform/host_files.h"

namespace zandrel {

class MemoryHostFiles final : public HostFiles, private DirectoryReader {
 public:
  // Drive C: at the host directory `c_root` of the tree, current and with
  // `current_directory` ("\NET"; nullopt: it cannot be given).
  explicit MemoryHostFiles(std::string c_root = "/",
                           std::optional<std::string> current_directory = "\\");

  // The tree, by host path ("/net/1.MSG"); directories on the way are made.
  void add_directory(const std::string& path);
  void add_file(const std::string& path, std::string bytes);
  // A file's bytes; nullopt when there is no file there.
  std::optional<std::string> file(const std::string& path) const;
  bool exists(const std::string& path) const;
  // Removes the entry and, for a directory, everything below it.
  void remove_tree(const std::string& path);
  // Moves the entry and everything below it to `to`.
  void move_tree(const std::string& from, const std::string& to);
  void set_read_only(const std::string& path);
  // Another process holds a lock on the file: exclusive, or shared.
  void lock_by_another(const std::string& path, bool exclusive);
  // Each read delivers at most `bytes`, as a pipe may.
  void set_read_chunk(std::size_t bytes) { read_chunk_ = bytes == 0 ? 1 : bytes; }

  char current_drive() const override { return walk_.drives().current_drive; }
  std::optional<std::string> current_directory(char drive) const override {
    return walk_.drives().directory_of(drive);
  }
  std::string why_unavailable(char drive) const override {
    return walk_.drives().why_unavailable(drive);
  }
  HostResult<HostHandle> open(const std::string& full_path, Access access,
                              OpenKind kind) override;
  HostResult<Done> probe(const std::string& full_path, Access access, OpenKind kind) override;
  HostResult<FileIdentity> identity(HostHandle handle) override;
  HostResult<bool> is_character_device(HostHandle handle) override;
  HostResult<Done> set_raw_mode(HostHandle handle) override;
  HostResult<std::size_t> read(HostHandle handle, std::span<char> buffer) override;
  HostResult<Done> seek(HostHandle handle, std::uint64_t offset) override;
  HostResult<std::size_t> write(HostHandle handle, std::string_view bytes) override;
  HostResult<Done> close(HostHandle handle) override;
  std::string host_path(HostHandle handle) const override;
  std::string host_path(const std::string& full_path) override;
  HostResult<Done> remove(const std::string& full_path,
                          const std::optional<FileIdentity>& only) override;
  HostResult<std::vector<DirEntry>> list_directory(const std::string& full_dir,
                                                    const EntryFilter& wanted) override;
  HostResult<FileIdentity> replace_file(const std::string& full_path,
                                        std::string_view content) override;
  HostResult<std::uint64_t> free_bytes(char drive) override;

 private:
  enum class OtherLock { none, shared, exclusive };
  struct Node {
    bool directory = false;
    std::string bytes;
    bool read_only = false;
    OtherLock other_lock = OtherLock::none;
    int readers = 0;  // the program's own handles
    bool writer = false;
    std::uint64_t id = 0;  // its identity, new for every file made
  };
  struct OpenFile {
    std::string path;
    Access access = Access::read;
    std::size_t read_position = 0;
    std::uint64_t write_position = 0;
  };

  HostResult<std::vector<std::string>> read_names(const std::string& directory) override;
  HostResult<bool> entry_exists(const std::string& path) override;
  std::string join(const std::string& directory, const std::string& name) const override;

  bool is_directory(const std::string& path) const;
  static std::string parent_of(const std::string& path);
  // The failure of a located entry that is not there after all: a missing
  // file, or a missing path when its directory has gone as well.
  HostError missing(const Location& location) const;

  CaseBlindWalk walk_;
  std::map<std::string, Node> nodes_;  // by host path; the root is implied
  std::map<HostHandle, OpenFile> open_;
  HostHandle next_handle_ = 3;
  std::uint64_t next_id_ = 1;
  // The refusal an open of `location` for `access` meets, taking no lock.
  std::optional<HostError> refusal(const Location& location, Access access) const;
  std::size_t read_chunk_ = static_cast<std::size_t>(-1);
};

}  // namespace zandrel
