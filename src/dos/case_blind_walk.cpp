#include "dos/case_blind_walk.h"

#include "base/ascii.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zandrel {

namespace {

// The non-empty components of `path`, however many separators stand
// between them.
std::vector<std::string> components_of(std::string_view path) {
  std::vector<std::string> components;
  std::string component;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || is_separator(path[i])) {
      if (!component.empty()) components.push_back(std::move(component));
      component.clear();
    } else {
      component += path[i];
    }
  }
  return components;
}

// Where the last separator of `path` stands, or npos. On a little-endian
// host eight bytes are looked at at once, from the end: a message's full
// path has its separator within the last eight or sixteen.
std::size_t last_separator(std::string_view path) {
  std::size_t end = path.size();
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kEach = 0x0101010101010101u;
    // The high bit of each byte of `word` that is `byte`, and of no other.
    const auto marked = [](std::uint64_t word, unsigned char byte) {
      const std::uint64_t x = word ^ (kEach * byte);
      return ~(((x & (kEach * 0x7F)) + kEach * 0x7F) | x) & (kEach * 0x80);
    };
    for (; end >= 8; end -= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, path.data() + end - 8, 8);
      const std::uint64_t marks = marked(word, '\\') | marked(word, '/');
      if (marks != 0) return end - 8 + static_cast<std::size_t>(63 - std::countl_zero(marks)) / 8;
    }
  }
  while (end > 0 && !is_separator(path[end - 1])) --end;
  return end == 0 ? std::string::npos : end - 1;
}

// Whether the `size` bytes at `a` and at `b` are the same, compared in
// words that may overlap: a directory's full path is short.
bool same_bytes(const char* a, const char* b, std::size_t size) {
  if (size >= 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    for (std::size_t at = 0;; at += 8) {
      if (at + 8 > size) at = size - 8;
      std::memcpy(&x, a + at, 8);
      std::memcpy(&y, b + at, 8);
      if (x != y) return false;
      if (at + 8 == size) return true;
    }
  }
  if (size >= 4) {
    std::uint32_t x[2] = {};
    std::uint32_t y[2] = {};
    std::memcpy(&x[0], a, 4);
    std::memcpy(&x[1], a + size - 4, 4);
    std::memcpy(&y[0], b, 4);
    std::memcpy(&y[1], b + size - 4, 4);
    return x[0] == y[0] && x[1] == y[1];
  }
  for (std::size_t at = 0; at < size; ++at) {
    if (a[at] != b[at]) return false;
  }
  return true;
}

}  // namespace

CaseBlindWalk::CaseBlindWalk(DirectoryReader& reader, DriveTable&& drives)
    : reader_(reader), drives_(std::move(drives)) {
  if (drives_.current_directory && drives_.working_directory) {
    working_full_ = std::string(1, drives_.current_drive) + ":" + *drives_.current_directory;
    if (!is_separator(working_full_.back())) working_full_ += '\\';
    working_host_ = *drives_.working_directory;
  }
}

DirectoryIndex* CaseBlindWalk::cached(const std::string& directory) {
  // The string a location holds, when it is the one kept, is the same name.
  if (cached_index_ != nullptr && &directory == cached_shared_.get()) return cached_index_;
  if (cached_index_ != nullptr && cached_directory_ == directory) return cached_index_;
  auto at = directories_.find(directory);
  if (at == directories_.end()) return nullptr;
  cached_directory_ = directory;
  cached_shared_.reset();
  cached_index_ = &at->second;
  return cached_index_;
}

DirectoryIndex& CaseBlindWalk::keep(const std::string& directory, DirectoryIndex index) {
  auto [at, inserted] = directories_.insert_or_assign(directory, std::move(index));
  (void)inserted;
  cached_directory_ = directory;
  cached_shared_.reset();
  cached_index_ = &at->second;
  return at->second;
}

void CaseBlindWalk::drop(const std::string& directory) {
  directories_.erase(directory);
  cached_index_ = nullptr;
  cached_shared_.reset();
}

HostResult<CaseBlindWalk::Lookup> CaseBlindWalk::look_up(const std::string& directory,
                                                         std::string_view name, std::uint32_t hash,
                                                         std::string& host_name) {
  if (const DirectoryIndex* index = cached(directory)) {
    if (auto hit = index->find(name, hash)) {
      host_name = *hit;
      return Lookup::found;
    }
  }
  // Not read yet, or a cached miss, which may be stale: the host decides.
  auto names = reader_.read_names(directory);
  if (names.ok()) {
    auto hit = keep(directory, DirectoryIndex(std::move(names.value()))).find(name, hash);
    if (!hit) return Lookup::missing;
    host_name = *hit;
    return Lookup::found;
  }
  drop(directory);
  if (names.error().failure == HostFailure::path_not_found) return Lookup::no_directory;
  // An unreadable but searchable directory: only the exact name can be
  // found.
  host_name = name;
  auto exists = reader_.entry_exists(directory, host_name);
  if (!exists.ok()) {
    if (exists.error().failure == HostFailure::path_not_found) return Lookup::no_directory;
    // Not searchable either: nothing can be said to be missing.
    return exists.error();
  }
  return exists.value() ? Lookup::found : Lookup::missing;
}

HostResult<Location> CaseBlindWalk::in_directory(
    const std::shared_ptr<const std::string>& directory, std::string_view name) {
  // The location is made where it is given back, and its name put in it
  // once.
  const std::uint32_t hash = DirectoryIndex::hash_of(name);
  HostResult<Location> located = Location{directory, std::string(), false, hash};
  Location& location = located.value();
  // The index kept for this very string of the directory, as look_up()
  // would take it: a name found there needs nothing more.
  if (cached_index_ != nullptr && directory == cached_shared_) {
    if (auto hit = cached_index_->find(name, hash)) {
      location.name = *hit;
      location.found = true;
      return located;
    }
  }
  auto lookup = look_up(*directory, name, hash, location.name);
  if (cached_index_ != nullptr && directory != cached_shared_ && cached_directory_ == *directory) {
    cached_shared_ = directory;
  }
  if (!lookup.ok()) {
    located = lookup.error();
  } else if (lookup.value() == Lookup::no_directory) {
    located = HostError{HostFailure::path_not_found, reader_.join(*directory, std::string(name))};
  } else {
    location.found = lookup.value() == Lookup::found;
    if (!location.found) location.name = name;
  }
  return located;
}

HostResult<Location> CaseBlindWalk::locate(const std::string& full_path) {
  const std::size_t cut = last_separator(full_path);
  const bool names_an_entry = cut != std::string::npos && cut + 1 < full_path.size();
  const bool in_last = names_an_entry && last_host_directory_ &&
                       cut + 1 == last_directory_.size() &&
                       same_bytes(full_path.data(), last_directory_.data(), cut + 1);
  HostResult<Location> location =
      in_last ? in_directory(last_host_directory_, std::string_view(full_path).substr(cut + 1))
              : walk(full_path, cut, names_an_entry);
  // The directory is gone from where it was: walk again.
  if (in_last && !location.ok()) location = walk(full_path, cut, names_an_entry);
  return location;
}

HostResult<Location> CaseBlindWalk::walk(const std::string& full_path, std::size_t cut,
                                         bool names_an_entry) {
  // Below the working directory, the walk starts there; anywhere else, at
  // the root of the drive.
  std::string directory;
  std::vector<std::string> components;
  if (!working_full_.empty() && full_path.compare(0, working_full_.size(), working_full_) == 0) {
    directory = working_host_;
    components = components_of(std::string_view(full_path).substr(working_full_.size()));
  } else {
    if (full_path.size() < 2 || full_path[1] != ':') return HostError{HostFailure::bad_name, ""};
    const auto& root = drives_.root(upper_ascii(full_path[0]));
    if (!root) return HostError{HostFailure::unknown_unit, ""};
    directory = *root;
    components = components_of(std::string_view(full_path).substr(2));
  }
  if (components.empty()) {
    return Location{std::make_shared<const std::string>(std::move(directory)), std::string(), true,
                    DirectoryIndex::hash_of({})};
  }
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    std::string host_name;
    auto lookup =
        look_up(directory, components[i], DirectoryIndex::hash_of(components[i]), host_name);
    if (!lookup.ok()) return lookup.error();
    if (lookup.value() != Lookup::found) {
      return HostError{HostFailure::path_not_found, reader_.join(directory, components[i])};
    }
    directory = reader_.subdirectory(directory, host_name);
  }
  auto held = std::make_shared<const std::string>(std::move(directory));
  if (names_an_entry) {
    last_directory_ = full_path.substr(0, cut + 1);
    last_host_directory_ = held;
  }
  return in_directory(held, components.back());
}

std::string CaseBlindWalk::host_path(const std::string& full_path) {
  auto located = locate(full_path);
  if (!located.ok()) return located.error().host_path;
  return path_of(located.value());
}

std::string CaseBlindWalk::path_of(const Location& location) const {
  if (location.name.empty()) return *location.directory;
  return reader_.join(*location.directory, location.name);
}

HostResult<std::string> CaseBlindWalk::locate_directory(const std::string& full_dir) {
  auto location = locate(full_dir);
  if (!location.ok()) return location.error();
  const Location& found = location.value();
  if (!found.found) return HostError{HostFailure::path_not_found, path_of(found)};
  // A root, or the working directory itself, is held already; any other
  // directory is reached through the one that holds it.
  if (found.name.empty()) return *found.directory;
  return reader_.subdirectory(*found.directory, found.name);
}

void CaseBlindWalk::refresh(const std::string& directory, DirectoryIndex index) {
  keep(directory, std::move(index));
}

void CaseBlindWalk::forget(const std::string& directory) { drop(directory); }

void CaseBlindWalk::removed(const Location& location) {
  if (DirectoryIndex* index = cached(*location.directory)) index->erase(location.name);
}

void CaseBlindWalk::added(const Location& location) {
  if (DirectoryIndex* index = cached(*location.directory)) index->add(location.name);
}

}  // namespace zandrel
