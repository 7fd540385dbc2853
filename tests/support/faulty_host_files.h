// A host that passes every call to another one (the real host or the memory
// host), records what was asked, and can be told to fail one call with one
// failure class: the faults no disk here can make (a failing device, a
// missing medium, ...) reach the run as any host would report them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace zandrel::testing {

enum class FakeCall { open, device, raw_mode, read, seek, write, close, remove, list, replace };

class FaultyHostFiles final : public HostFiles {
 public:
  explicit FaultyHostFiles(HostFiles& real) : real_(real) {}

  // The `nth` call of this kind (counting from 1) whose full path contains
  // `match` fails with `failure`.
  void fail(FakeCall call, HostFailure failure, std::string match = "", int nth = 1);
  // The first write to a matching file writes nothing and reports no failure.
  void write_nothing(std::string match);
  // Makes the character-device test answer yes for matching opens.
  void pretend_device(std::string match) { device_match_ = std::move(match); }
  const std::vector<std::string>& calls() const { return calls_; }
  // Called with every call's record ("open C:\NET\1.MSG") before it runs.
  std::function<void(const std::string&)> on_call;

  char current_drive() const override { return real_.current_drive(); }
  std::optional<std::string> current_directory(char drive) const override {
    return real_.current_directory(drive);
  }
  std::string why_unavailable(char drive) const override { return real_.why_unavailable(drive); }
  HostResult<HostHandle> open(const std::string& full_path, Access access,
                              OpenKind kind) override;
  HostResult<Done> probe(const std::string& full_path, Access access, OpenKind kind) override;
  HostResult<FileIdentity> identity(HostHandle handle) override { return real_.identity(handle); }
  HostResult<bool> is_character_device(HostHandle handle) override;
  HostResult<Done> set_raw_mode(HostHandle handle) override;
  HostResult<std::size_t> read(HostHandle handle, std::span<char> buffer) override;
  HostResult<Done> seek(HostHandle handle, std::uint64_t offset) override;
  HostResult<std::size_t> write(HostHandle handle, std::string_view bytes) override;
  HostResult<Done> close(HostHandle handle) override;
  std::string host_path(HostHandle handle) const override { return real_.host_path(handle); }
  std::string host_path(const std::string& full_path) override {
    return real_.host_path(full_path);
  }
  HostResult<Done> remove(const std::string& full_path,
                          const std::optional<FileIdentity>& only) override;
  HostResult<std::vector<DirEntry>> list_directory(const std::string& full_dir,
                                                    const NameFilter& wanted) override;
  HostResult<Written> replace_file(const std::string& full_path,
                                        std::string_view content) override;
  HostResult<std::uint64_t> free_bytes(char drive) override { return real_.free_bytes(drive); }

 private:
  struct Fault {
    FakeCall call;
    std::optional<HostFailure> failure;  // nullopt: a write of nothing
    std::string match;
    int remaining;
  };
  // The fault that this call meets, if any.
  std::optional<Fault> due(FakeCall call, const std::string& full_path);
  std::string path_of(HostHandle handle) const;

  HostFiles& real_;
  std::vector<Fault> faults_;
  std::vector<std::string> calls_;
  std::string device_match_;
  std::vector<std::pair<HostHandle, std::string>> paths_;
};

}  // namespace zandrel::testing
