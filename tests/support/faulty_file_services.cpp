#include "support/faulty_file_services.h"

#include <algorithm>

namespace zandrel::testing {

namespace {

const char* name_of(FakeCall call) {
  switch (call) {
    case FakeCall::open: return "open";
    case FakeCall::device: return "device";
    case FakeCall::raw_mode: return "raw";
    case FakeCall::read: return "read";
    case FakeCall::seek: return "seek";
    case FakeCall::write: return "write";
    case FakeCall::close: return "close";
    case FakeCall::remove: return "remove";
    case FakeCall::list: return "list";
    case FakeCall::replace: return "replace";
  }
  return "?";
}

}  // namespace

void FaultyFileServices::fail(FakeCall call, HostFailure failure, std::string match, int nth) {
  faults_.arm(call, failure, std::move(match), nth);
}

void FaultyFileServices::write_nothing(std::string match) {
  faults_.arm(FakeCall::write, std::nullopt, std::move(match));
}

std::optional<FaultyFileServices::Fault> FaultyFileServices::due(FakeCall call,
                                                                 const std::string& full_path) {
  calls_.push_back(std::string(name_of(call)) + " " + full_path);
  if (on_call) on_call(calls_.back());
  return faults_.due(call, full_path);
}

std::string FaultyFileServices::path_of(HostHandle handle) const {
  for (const auto& [h, path] : paths_) {
    if (h == handle) return path;
  }
  return "";
}

HostResult<HostHandle> FaultyFileServices::open(const std::string& full_path, Access access,
                                             OpenKind kind) {
  if (auto fault = due(FakeCall::open, full_path)) {
    return HostError{**fault, "host:" + full_path};
  }
  auto opened = below_.open(full_path, access, kind);
  if (opened.ok()) paths_.emplace_back(opened.value(), full_path);
  return opened;
}

// A dry run foretells an open: it meets the faults made for the open.
HostResult<Foretold> FaultyFileServices::probe(const std::string& full_path, Access access,
                                        OpenKind kind) {
  if (auto fault = due(FakeCall::open, full_path)) {
    return HostError{**fault, "host:" + full_path};
  }
  return below_.probe(full_path, access, kind);
}

HostResult<bool> FaultyFileServices::is_character_device(HostHandle handle) {
  const std::string path = path_of(handle);
  if (auto fault = due(FakeCall::device, path)) {
    return HostError{**fault, "host:" + path};
  }
  if (!device_match_.empty() && path.find(device_match_) != std::string::npos) return true;
  return below_.is_character_device(handle);
}

HostResult<Done> FaultyFileServices::set_raw_mode(HostHandle handle) {
  const std::string path = path_of(handle);
  if (auto fault = due(FakeCall::raw_mode, path)) {
    return HostError{**fault, "host:" + path};
  }
  return below_.set_raw_mode(handle);
}

HostResult<std::size_t> FaultyFileServices::read(HostHandle handle, std::span<char> buffer) {
  const std::string path = path_of(handle);
  if (auto fault = due(FakeCall::read, path)) {
    return HostError{**fault, "host:" + path};
  }
  return below_.read(handle, buffer);
}

HostResult<Done> FaultyFileServices::seek(HostHandle handle, std::uint64_t offset) {
  const std::string path = path_of(handle);
  if (auto fault = due(FakeCall::seek, path)) {
    return HostError{**fault, "host:" + path};
  }
  return below_.seek(handle, offset);
}

HostResult<std::size_t> FaultyFileServices::write(HostHandle handle, std::string_view bytes) {
  const std::string path = path_of(handle);
  if (auto fault = due(FakeCall::write, path)) {
    if (!*fault) return std::size_t{0};
    return HostError{**fault, "host:" + path};
  }
  return below_.write(handle, bytes);
}

HostResult<Done> FaultyFileServices::close(HostHandle handle) {
  const std::string path = path_of(handle);
  auto result = below_.close(handle);
  std::erase_if(paths_, [&](const auto& entry) { return entry.first == handle; });
  if (auto fault = due(FakeCall::close, path)) {
    return HostError{**fault, "host:" + path};
  }
  return result;
}

HostResult<Done> FaultyFileServices::remove(const std::string& full_path,
                                         const std::optional<FileIdentity>& only) {
  if (auto fault = due(FakeCall::remove, full_path)) {
    return HostError{**fault, "host:" + full_path};
  }
  return below_.remove(full_path, only);
}

HostResult<std::vector<DirEntry>> FaultyFileServices::list_directory(const std::string& full_dir,
                                                                  const NameFilter& wanted) {
  if (auto fault = due(FakeCall::list, full_dir)) {
    return HostError{**fault, "host:" + full_dir};
  }
  return below_.list_directory(full_dir, wanted);
}

HostResult<Written> FaultyFileServices::replace_file(const std::string& full_path,
                                                       std::string_view content) {
  if (auto fault = due(FakeCall::replace, full_path)) {
    return HostError{**fault, "host:" + full_path};
  }
  auto written = below_.replace_file(full_path, content);
  if (written.ok()) paths_.emplace_back(written.value().handle, full_path);
  return written;
}

}  // namespace zandrel::testing
