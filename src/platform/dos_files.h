// The DOS file rules, written once over any host's mechanisms: full paths
// taken to host entries by the case-blind walk, which entries each kind of
// open accepts and what each refusal is, the read-only attribute, other
// programs' locks as sharing, a file that vanished or a directory that
// went, the replace and its clean-up, the directory handles taken at the
// start and at the listing, and the causes a diagnostic names.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/case_blind_walk.h"
#include "platform/drives.h"
#include "platform/host_file_system.h"
#include "platform/host_files.h"

namespace zandrel {

class DosFiles final : public HostFiles, private DirectoryReader {
 public:
  // The rules over `host`, with the drives of `drives`. The working
  // directory's handle is taken now.
  DosFiles(HostFileSystem& host, DriveTable drives);
  // The same, owning the host.
  DosFiles(std::unique_ptr<HostFileSystem> host, DriveTable drives);
  ~DosFiles() override;
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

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
  struct OpenFile {
    Access access = Access::read;
    std::string host_path;  // as diagnostics show it
    std::uint64_t position = 0;
    EntryFacts facts;  // as the open found them
  };
  // An entry reached for an open or a probe, and what it is.
  struct Reached {
    HostHandle handle = -1;
    EntryFacts facts;
  };

  HostResult<std::vector<std::string>> read_names(const std::string& directory) override;
  HostResult<bool> entry_exists(const std::string& directory, const std::string& name) override;
  std::string join(const std::string& directory, const std::string& name) const override;

  // The entry `location` names, reached by `reach` (an open or a look) and
  // held to the rules of `kind` for `access`: refused when it is no entry
  // that kind of open accepts, or read-only and `access` writes.
  template <class Reach>
  HostResult<Reached> reach_entry(const Location& location, Access access, OpenKind kind,
                                  Reach reach);
  // Why `location` names no file that can be removed or written whole: a
  // drive root or the working directory itself, or a device.
  std::optional<HostError> not_a_file_name(const Location& location) const;
  // A handle on the host directory `directory`, taken once and kept; -1
  // when it cannot be had.
  DirectoryHandle directory_handle(const std::string& directory);
  HostError shown(HostError error) const;
  // `error`, of the file open on `handle`, naming that file's host path.
  HostError of_open_file(HostHandle handle, HostError error) const;

  std::unique_ptr<HostFileSystem> owned_;
  HostFileSystem& host_;
  CaseBlindWalk walk_;
  std::map<HostHandle, OpenFile> open_;
  // By host path: the working directory's, taken at the start, and each
  // listed directory's, taken at its listing, through which its message
  // files are opened even when it is renamed or replaced meanwhile.
  std::map<std::string, DirectoryHandle> directories_;
};

}  // namespace zandrel
