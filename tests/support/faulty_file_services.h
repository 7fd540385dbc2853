// File services that pass every call to others (over the real host or the
// memory host), record what was asked, and can be told to fail one call
// with one failure class: the faults no disk here can make (a failing
// device, a missing medium, ...) reach the run as any host would report
// them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/fault_matcher.h"
#include "support/forwarding_file_services.h"

namespace zandrel::testing {

enum class FakeCall { open, device, raw_mode, read, seek, write, close, remove, list, replace };

class FaultyFileServices final : public ForwardingFileServices {
 public:
  explicit FaultyFileServices(FileServices& real) : ForwardingFileServices(real) {}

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

  HostResult<HostHandle> open(const std::string& full_path, Access access,
                              OpenKind kind) override;
  HostResult<Foretold> probe(const std::string& full_path, Access access, OpenKind kind) override;
  HostResult<bool> is_character_device(HostHandle handle) override;
  HostResult<Done> set_raw_mode(HostHandle handle) override;
  HostResult<std::size_t> read(HostHandle handle, std::span<char> buffer) override;
  HostResult<Done> seek(HostHandle handle, std::uint64_t offset) override;
  HostResult<std::size_t> write(HostHandle handle, std::string_view bytes) override;
  HostResult<Done> close(HostHandle handle) override;
  HostResult<Done> remove(const std::string& full_path,
                          const std::optional<FileIdentity>& only) override;
  HostResult<std::vector<DirEntry>> list_directory(const std::string& full_dir,
                                                    const NameFilter& wanted) override;
  HostResult<Written> replace_file(const std::string& full_path,
                                   std::string_view content) override;

 private:
  // The failure a call meets; nullopt: a write of nothing.
  using Fault = std::optional<HostFailure>;
  // The fault that this call meets, if any.
  std::optional<Fault> due(FakeCall call, const std::string& full_path);
  std::string path_of(HostHandle handle) const;

  FaultMatcher<FakeCall, Fault> faults_;
  std::vector<std::string> calls_;
  std::string device_match_;
  std::vector<std::pair<HostHandle, std::string>> paths_;
};

}  // namespace zandrel::testing
