// File services that pass every call to others (over the real host or the
// memory host), record what was asked, and can be told to fail one call
// with one failure class: the faults no disk here can make (a failing
// device, a missing medium, ...) reach the run as any host would report
// them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fault_matcher.h"
#include "support/forwarding_file_services.h"

namespace zandrel::testing {

// `room` is the free space of a drive, asked by its root ("C:\\").
enum class FakeCall { open, raw_mode, read, seek, write, close, remove, list, replace, room };

class FaultyFileServices final : public ForwardingFileServices {
 public:
  explicit FaultyFileServices(FileServices& real) : ForwardingFileServices(real) {}

  // The `nth` call of this kind (counting from 1) whose full path contains
  // `match` fails with `failure`. The calls of a file it opened count by
  // the full path it was opened with.
  void fail(FakeCall call, HostFailure failure, std::string match = "", int nth = 1);
  // The first write to a matching file writes nothing and reports no failure.
  void write_nothing(std::string match);
  // Matching files opened from now on are character devices.
  void pretend_device(std::string match) { device_match_ = std::move(match); }
  const std::vector<std::string>& calls() const { return calls_; }
  // Called with every call's record ("open C:\NET\1.MSG") before it runs.
  std::function<void(const std::string&)> on_call;
  // A neighbour's `act`, done once, before the first call whose record
  // begins with `moment` runs; acted() tells whether the run got there.
  void act_at(std::string moment, std::function<void()> act) {
    on_call = [this, moment = std::move(moment), act = std::move(act)](const std::string& call) {
      if (!acted_ && call.rfind(moment, 0) == 0) {
        acted_ = true;
        act();
      }
    };
  }
  bool acted() const { return acted_; }

  HostResult<std::unique_ptr<DosFile>> open(const std::string& full_path, Access access,
                                            OpenKind kind, Intent intent = Intent::act) override;
  HostResult<Done> remove(const std::string& full_path) override;
  HostResult<std::vector<DirEntry>> list_directory(const std::string& full_dir,
                                                    const NameFilter& wanted) override;
  HostResult<Written> replace_file(const std::string& full_path, std::string_view content,
                                   Intent intent = Intent::act) override;
  HostResult<std::uint64_t> free_bytes(char drive) override;

 private:
  friend class FaultyFile;
  bool acted_ = false;
  // The failure a call meets; nullopt: a write of nothing.
  using Fault = std::optional<HostFailure>;
  // The fault that this call meets, if any.
  std::optional<Fault> due(FakeCall call, const std::string& full_path);
  // `file`, opened as `full_path`, wrapped so that its calls meet the
  // faults made for them.
  std::unique_ptr<DosFile> wrapped(std::unique_ptr<DosFile> file, const std::string& full_path);

  FaultMatcher<FakeCall, Fault> faults_;
  std::vector<std::string> calls_;
  std::string device_match_;
};

}  // namespace zandrel::testing
