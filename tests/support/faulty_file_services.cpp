/*
 * Puts chosen failures between a run and the file services below it. An overridden call first goes
 * through due(), which logs it and looks for an armed fault; a fault is returned as the result,
 * otherwise the call goes on below. Files that come back from open or replace_file are wrapped in
 * FaultyFile, which reports to the same owner, so one log and one set of faults covers services
 * and files alike. A wrapped file keeps a reference to its owner, so the services must outlive it.
 */
#include "support/faulty_file_services.h"

namespace zandrel::testing {

namespace {

const char* name_of(FakeCall call) {
  switch (call) {
    case FakeCall::open: return "open";
    case FakeCall::raw_mode: return "raw";
    case FakeCall::read: return "read";
    case FakeCall::seek: return "seek";
    case FakeCall::write: return "write";
    case FakeCall::close: return "close";
    case FakeCall::remove: return "remove";
    case FakeCall::list: return "list";
    case FakeCall::replace: return "replace";
    case FakeCall::room: return "room";
  }
  // Reached only by a value outside the enumerators; each named one returns above.
  return "?";
}

HostError faulted(HostFailure failure, const std::string& full_path) {
  return HostError{failure, "host:" + full_path};
}

}  // namespace

// A file of the faulty services: each call meets the faults made for its
// kind and the full path the file was opened with, and otherwise goes to
// the file below.
class FaultyFile final : public ForwardingFile {
 public:
  // The facts are copied once here so that the kind can be changed without touching the file
  // below. They are read through below_, since the parameter `below` has already been moved from
  // when the base was built.
  FaultyFile(std::unique_ptr<DosFile> below, FaultyFileServices& owner, std::string full_path,
             bool device)
      : ForwardingFile(std::move(below)),
        owner_(owner),
        full_path_(std::move(full_path)),
        facts_(below_->facts()) {
    if (device) facts_.kind = EntryKind::character_device;
  }

  const EntryFacts& facts() const override { return facts_; }
  HostResult<Done> set_raw_mode() override {
    // The result is an optional within an optional: the first star gives the Fault, the second its
    // HostFailure. The inner one may be empty only for a write, because write_nothing() arms no
    // other kind of call.
    if (auto fault = owner_.due(FakeCall::raw_mode, full_path_)) return faulted(**fault, full_path_);
    return below_->set_raw_mode();
  }
  HostResult<std::size_t> read(std::span<char> buffer) override {
    if (auto fault = owner_.due(FakeCall::read, full_path_)) return faulted(**fault, full_path_);
    return below_->read(buffer);
  }
  HostResult<Done> seek(std::uint64_t offset) override {
    if (auto fault = owner_.due(FakeCall::seek, full_path_)) return faulted(**fault, full_path_);
    return below_->seek(offset);
  }
  HostResult<std::size_t> write(std::string_view bytes) override {
    if (auto fault = owner_.due(FakeCall::write, full_path_)) {
      // An empty inner value is a fault without a failure: the caller gets success with a count of
      // 0 and no byte goes below.
      if (!*fault) return std::size_t{0};
      return faulted(**fault, full_path_);
    }
    return below_->write(bytes);
  }
  HostResult<Done> remove() override {
    if (auto fault = owner_.due(FakeCall::remove, full_path_)) return faulted(**fault, full_path_);
    return below_->remove();
  }
  // The file is closed below whatever the fault: a close that fails still
  // leaves it closed.
  HostResult<Done> close() override {
    auto result = below_->close();
    // A fault that is due takes the place of the result from below, even when that was itself a
    // failure.
    if (auto fault = owner_.due(FakeCall::close, full_path_)) return faulted(**fault, full_path_);
    return result;
  }

 private:
  FaultyFileServices& owner_;
  std::string full_path_;
  EntryFacts facts_;
};

void FaultyFileServices::fail(FakeCall call, HostFailure failure, std::string match, int nth) {
  faults_.arm(call, failure, std::move(match), nth);
}

void FaultyFileServices::write_nothing(std::string match) {
  faults_.arm(FakeCall::write, std::nullopt, std::move(match));
}

std::optional<FaultyFileServices::Fault> FaultyFileServices::due(FakeCall call,
                                                                 const std::string& full_path) {
  // The record is made before the fault is looked up, so calls() also holds the calls that failed.
  // A read of C:\NET\1.MSG is logged as "read C:\NET\1.MSG".
  calls_.push_back(std::string(name_of(call)) + " " + full_path);
  if (on_call) on_call(calls_.back());
  return faults_.due(call, full_path);
}

std::unique_ptr<DosFile> FaultyFileServices::wrapped(std::unique_ptr<DosFile> file,
                                                     const std::string& full_path) {
  // The test for an empty match is needed because find("") succeeds on every path, which would
  // turn each file into a device.
  const bool device = !device_match_.empty() && full_path.find(device_match_) != std::string::npos;
  return std::make_unique<FaultyFile>(std::move(file), *this, full_path, device);
}

// A look meets the faults made for the open, as the open it stands for.
HostResult<std::unique_ptr<DosFile>> FaultyFileServices::open(const std::string& full_path,
                                                              Access access, OpenKind kind,
                                                              Intent intent) {
  // Asked before anything goes below, so a faulted open leaves the disk as it was.
  if (auto fault = due(FakeCall::open, full_path)) return faulted(**fault, full_path);
  auto opened = below_.open(full_path, access, kind, intent);
  if (!opened.ok()) return opened.error();
  return wrapped(std::move(opened.value()), full_path);
}

HostResult<Done> FaultyFileServices::remove(const std::string& full_path) {
  if (auto fault = due(FakeCall::remove, full_path)) return faulted(**fault, full_path);
  return below_.remove(full_path);
}

HostResult<std::vector<DirEntry>> FaultyFileServices::list_directory(const std::string& full_dir,
                                                                     const NameFilter& wanted) {
  if (auto fault = due(FakeCall::list, full_dir)) return faulted(**fault, full_dir);
  return below_.list_directory(full_dir, wanted);
}

HostResult<Written> FaultyFileServices::replace_file(const std::string& full_path,
                                                     std::string_view content, Intent intent) {
  if (auto fault = due(FakeCall::replace, full_path)) return faulted(**fault, full_path);
  auto written = below_.replace_file(full_path, content, intent);
  if (!written.ok()) return written.error();
  // The result may carry no file, and wrapping a null one would dereference it in FaultyFile's
  // constructor.
  if (written.value().file) {
    written.value().file = wrapped(std::move(written.value().file), full_path);
  }
  return std::move(written.value());
}

// A failing room names the drive's root, as the host's own failure does.
HostResult<std::uint64_t> FaultyFileServices::free_bytes(char drive) {
  // Drive 'C' gives "C:\", so the record reads "room C:\" and a fault's match is compared with
  // that root.
  const std::string root = std::string(1, drive) + ":\\";
  if (auto fault = due(FakeCall::room, root)) return HostError{**fault, below_.host_path(root)};
  return below_.free_bytes(drive);
}

}  // namespace zandrel::testing
