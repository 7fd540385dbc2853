/*
 * Passes host calls on to another host and makes chosen ones fail with an error number, which
 * failure_from_errno turns into a failure class for the kind of call. Most calls on an open file
 * carry only a handle, while faults are matched by path; open therefore notes the path of each
 * handle, path_of() looks it up, and close drops it. The faultable calls pass through due(), which
 * logs them and picks the fault.
 */
#include "support/faulty_host_files.h"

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

void FaultyHostFiles::fail(FakeCall call, int error, std::string match, int nth) {
  // `nth` becomes a countdown of matching calls. One that starts at 0 or below is skipped by due()
  // and never fires.
  faults_.push_back(Fault{call, error, std::move(match), nth});
}

std::optional<int> FaultyHostFiles::due(FakeCall call, const std::string& full_path) {
  calls_.push_back(std::string(name_of(call)) + " " + full_path);
  if (on_call) on_call(calls_.back());
  // Faults are tried in the order they were armed. With nth 2, the first matching call takes
  // remaining from 2 to 1 and goes on, the second takes it to 0 and fails, and later ones skip the
  // spent fault. Returning at once means that faults further down the list do not count this call.
  for (Fault& fault : faults_) {
    if (fault.call != call || fault.remaining <= 0) continue;
    if (full_path.find(fault.match) == std::string::npos) continue;
    if (--fault.remaining == 0) return fault.error;
  }
  return std::nullopt;
}

std::string FaultyHostFiles::path_of(HostHandle handle) const {
  for (const auto& [h, path] : paths_) {
    if (h == handle) return path;
  }
  // A handle with no noted path gives an empty text, which only a fault with an empty match can
  // meet.
  return "";
}

HostResult<HostHandle> FaultyHostFiles::open(const std::string& full_path, Access access,
                                             OpenKind kind) {
  if (auto error = due(FakeCall::open, full_path)) {
    return HostError{failure_from_errno(*error, HostCall::open), "host:" + full_path};
  }
  auto opened = real_.open(full_path, access, kind);
  // Only a successful open has a handle to note.
  if (opened.ok()) paths_.emplace_back(opened.value(), full_path);
  return opened;
}

HostResult<bool> FaultyHostFiles::is_character_device(HostHandle handle) {
  const std::string path = path_of(handle);
  if (auto error = due(FakeCall::device, path)) {
    return HostError{failure_from_errno(*error, HostCall::read), "host:" + path};
  }
  // Matching paths are answered here without asking the real host; an empty match means that no
  // device is pretended.
  if (!device_match_.empty() && path.find(device_match_) != std::string::npos) return true;
  return real_.is_character_device(handle);
}

HostResult<Done> FaultyHostFiles::set_raw_mode(HostHandle handle) {
  const std::string path = path_of(handle);
  if (auto error = due(FakeCall::raw_mode, path)) {
    return HostError{failure_from_errno(*error, HostCall::read), "host:" + path};
  }
  return real_.set_raw_mode(handle);
}

HostResult<std::size_t> FaultyHostFiles::read(HostHandle handle, std::span<char> buffer) {
  const std::string path = path_of(handle);
  if (auto error = due(FakeCall::read, path)) {
    return HostError{failure_from_errno(*error, HostCall::read), "host:" + path};
  }
  return real_.read(handle, buffer);
}

HostResult<Done> FaultyHostFiles::seek(HostHandle handle, std::uint64_t offset) {
  const std::string path = path_of(handle);
  if (auto error = due(FakeCall::seek, path)) {
    return HostError{failure_from_errno(*error, HostCall::write), "host:" + path};
  }
  return real_.seek(handle, offset);
}

HostResult<std::size_t> FaultyHostFiles::write(HostHandle handle, std::string_view bytes) {
  const std::string path = path_of(handle);
  if (auto error = due(FakeCall::write, path)) {
    // Error number 0 stands for a write that takes no bytes and reports success, so it must be
    // caught before the conversion to a failure.
    if (*error == 0) return std::size_t{0};
    return HostError{failure_from_errno(*error, HostCall::write), "host:" + path};
  }
  return real_.write(handle, bytes);
}

HostResult<Done> FaultyHostFiles::close(HostHandle handle) {
  // The path is taken before the entry is erased, since both the log and the fault match need it
  // afterwards.
  const std::string path = path_of(handle);
  auto result = real_.close(handle);
  // Erased even when a fault is due, because the real handle is closed by now. If the host gave
  // the same handle out again, a stale entry would be found first and hide the new path.
  std::erase_if(paths_, [&](const auto& entry) { return entry.first == handle; });
  if (auto error = due(FakeCall::close, path)) {
    return HostError{failure_from_errno(*error, HostCall::close), "host:" + path};
  }
  return result;
}

HostResult<Done> FaultyHostFiles::remove(const std::string& full_path) {
  if (auto error = due(FakeCall::remove, full_path)) {
    return HostError{failure_from_errno(*error, HostCall::remove), "host:" + full_path};
  }
  return real_.remove(full_path);
}

HostResult<std::vector<DirEntry>> FaultyHostFiles::list_directory(const std::string& full_dir,
                                                                  const EntryFilter& wanted) {
  if (auto error = due(FakeCall::list, full_dir)) {
    return HostError{failure_from_errno(*error, HostCall::list), "host:" + full_dir};
  }
  return real_.list_directory(full_dir, wanted);
}

HostResult<Done> FaultyHostFiles::replace_file(const std::string& full_path,
                                               std::string_view content) {
  if (auto error = due(FakeCall::replace, full_path)) {
    // Classed as a create, so the error number is read as it would be for making a file.
    return HostError{failure_from_errno(*error, HostCall::create), "host:" + full_path};
  }
  return real_.replace_file(full_path, content);
}

}  // namespace zandrel::testing
