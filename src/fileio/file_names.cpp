#include "fileio/file_names.h"

#include "base/ascii.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zandrel {

namespace {

constexpr std::array<std::string_view, 9> kDeviceWords = {
    "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};

// How a refused byte reads in the reason: a control byte by its code (in
// the 0x form, since a diagnostic shows a \x of the text itself as \x5Cx),
// any other as itself.
std::string shown_byte(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (byte < 0x20) return std::string("a control byte (0x") + kHex[byte >> 4] + kHex[byte & 0x0F] + ")";
  return std::string("'") + static_cast<char>(byte) + "'";
}

// Copies the components of a name after its drive into a full path that
// already holds the drive and the starting directory. Each refusal gives
// the reason in words, for the user to know what to change.
class PathBuilder {
 public:
  // `room`: the most the path may need, that it is made without growing.
  PathBuilder(std::string out, std::size_t root, std::size_t room = kMaxFullPath + 1)
      : out_(std::move(out)), root_(root) {
    out_.reserve(room);
  }

  // Appends one component. Sets `dropped` when it was "." or "..", which
  // are removed and take their separator along.
  std::optional<std::string> component(std::string_view text, bool& dropped) {
    dropped = false;
    if (!text.empty() && text[0] == '.') return dots(text, dropped);
    int name_length = 0;
    int extension_length = 0;
    bool in_extension = false;
    bool own_dot = false;
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (refused_in_names(byte)) return "a DOS name may not hold " + shown_byte(byte);
      if (c == '.') {
        if (own_dot) return std::string(text) + " has two dots; a DOS name has one at most";
        if (in_extension) {
          return std::string(text) +
                 " has a name part of more than 8 characters and a dot of its own";
        }
        in_extension = own_dot = true;
        if (!put('.')) return too_long();
        continue;
      }
      if (!in_extension && name_length == 8) {
        // A ninth character of the name part starts the extension; a dot
        // of the component's own is then one too many.
        in_extension = true;
        if (!put('.')) return too_long();
      }
      if (in_extension) {
        if (extension_length == 3) continue;  // dropped
        ++extension_length;
      } else {
        ++name_length;
      }
      if (!put(upper_ascii(c))) return too_long();
    }
    return std::nullopt;
  }

  std::optional<std::string> separator(char c) {
    if (!put(c)) return too_long();
    return std::nullopt;
  }
  std::string take() { return std::move(out_); }

 private:
  std::optional<std::string> dots(std::string_view text, bool& dropped) {
    if (text != "." && text != "..") {
      return std::string(text) + " begins with a dot; only . and .. may";
    }
    dropped = true;
    if (text == ".") return std::nullopt;
    // ".." removes the component before it, never the root.
    if (out_.size() <= root_ + 1) return std::string(".. would go above the root of the drive");
    const std::size_t cut = out_.find_last_of("\\/", out_.size() - 2);
    if (cut == std::string::npos || cut < root_) return std::string(".. would go above the root of the drive");
    out_.resize(cut + 1);
    return std::nullopt;
  }

  std::string too_long() const {
    return "its full path would have more than " + std::to_string(kMaxFullPath) +
           " characters, the most DOS holds";
  }

  bool put(char c) {
    out_ += c;
    return out_.size() <= kMaxFullPath;
  }

  std::string out_;
  std::size_t root_;
};

}  // namespace

std::optional<DeviceWord> classify(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  for (std::size_t i = 0; i < kDeviceWords.size(); ++i) {
    const std::string_view word = kDeviceWords[i];
    bool same = true;
    for (std::size_t k = 0; k < 4; ++k) same = same && upper_ascii(name[k]) == word[k];
    if (same) return static_cast<DeviceWord>(i);
  }
  return std::nullopt;
}

Resolution try_resolve(std::string_view name, const DriveView& drives) {
  Resolution result;
  char drive = drives.current_drive();
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    drive = upper_ascii(name[0]);
    rest = name.substr(2);
  }
  // Only a letter can name a drive; anything else names none.
  if (drive < 'A' || drive > 'Z') {
    result.error = ErrorNumber::device_unavailable;
    result.why = std::string(name.substr(0, 2)) + " names no drive: a drive is a letter from A to Z";
    return result;
  }
  result.drive = drive;
  std::string starting_directory;  // the current directory put in front, if one was
  std::string out;
  out += drive;
  out += ':';
  const std::size_t root = 2;
  if (rest.empty() || !is_separator(rest[0])) {
    auto directory = drives.current_directory(drive);
    if (!directory) {
      result.error = ErrorNumber::device_unavailable;
      return result;
    }
    // The current directory is the host's, in its own spelling: it is put in
    // front as it stands, not copied by the name rules.
    out += *directory;
    if (out.back() != '\\' && out.back() != '/') out += '\\';
    starting_directory = out;
  } else {
    // The leading separator is the root; it is copied as written.
    out += rest[0];
    rest.remove_prefix(1);
  }
  // A name in a directory too deep for DOS is refused for the directory's
  // sake: that is what the user must change.
  const std::size_t relative_length = rest.size();
  auto refuse = [&](std::string why) {
    if (!starting_directory.empty() && starting_directory.size() + relative_length > kMaxFullPath) {
      why = "the current directory " + starting_directory.substr(0, starting_directory.size() - 1) +
            " has " + std::to_string(starting_directory.size() - 1) + " characters, and with " +
            std::string(name) + " after it the full path would have " +
            std::to_string(starting_directory.size() + relative_length) + "; DOS holds at most " +
            std::to_string(kMaxFullPath);
    }
    result.why = std::move(why);
    return result;
  };
  if (out.size() > kMaxFullPath) {
    return refuse("its full path would have more than " + std::to_string(kMaxFullPath) + " characters");
  }
  PathBuilder builder(std::move(out), root);
  for (;;) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    bool dropped = false;
    if (auto why = builder.component(rest.substr(0, end), dropped)) return refuse(std::move(*why));
    if (end == rest.size()) break;
    if (!dropped) {
      if (auto why = builder.separator(rest[end])) return refuse(std::move(*why));
    }
    rest.remove_prefix(end + 1);
  }
  std::string full = builder.take();
  // A wildcard that ".." removed again marks nothing.
  const bool wildcard = full.find('*') != std::string::npos || full.find('?') != std::string::npos;
  result.full = FullPath{std::move(full), wildcard};
  return result;
}

FullPath resolve(std::string_view name, const DriveView& drives) {
  Resolution resolution = try_resolve(name, drives);
  if (!resolution.full) {
    std::string why = std::move(resolution.why);
    std::string host_path;
    if (resolution.error == ErrorNumber::device_unavailable && resolution.drive != 0) {
      why = drives.why_unavailable(resolution.drive);
    } else {
      const bool has_drive = name.size() >= 2 && name[1] == ':';
      host_path = drives.host_path_of_name(resolution.drive, has_drive ? name.substr(2) : name);
    }
    raise_error(resolution.error, ErrorSubject{std::string(name), std::move(host_path), std::move(why)});
  }
  return std::move(*resolution.full);
}

std::optional<FullPath> resolve_in(const FullPath& directory, std::string_view name) {
  // Every way out returns this one, so that the path is made where it is
  // returned and not moved on its way out.
  std::optional<FullPath> full;
  if (directory.wildcard || directory.path.size() < 3 || !is_separator(directory.path.back())) {
    return full;
  }
  // A name in DOS shape already (a name part of 1 to 8 plain bytes, and at
  // most a dot with up to 3 more) is one the rules only upper-case: it is
  // copied so, as every message name of a listing is. No name of more than
  // 12 bytes has that shape.
  const std::size_t length = name.size();
  const std::size_t size = directory.path.size() + length;
  if (length != 0 && length <= 12 && size <= kMaxFullPath) {
    // The name is upper-cased as it is looked at, behind the directory.
    char joined[kMaxFullPath];
    std::memcpy(joined, directory.path.data(), directory.path.size());
    char* out = joined + directory.path.size();
    std::size_t dot = length;
    bool plain = true;
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(name[i]);
      out[i] = upper_ascii(name[i]);
      if (plain_name_byte(byte)) continue;
      // The one dot it may hold, behind a name part of its own.
      if (byte != '.' || dot != length || i == 0) {
        plain = false;
        break;
      }
      dot = i;
    }
    if (plain && dot <= 8 && length - dot <= 4) {
      full.emplace().path.assign(joined, size);
      return full;
    }
  }
  for (char c : name) {
    if (is_separator(c) || c == '*' || c == '?') return full;
  }
  // The one component goes through the very rules a whole name does.
  // A name grows its path by its own length and a dot at most.
  PathBuilder builder(directory.path, 2, directory.path.size() + name.size() + 1);
  bool dropped = false;
  if (name.empty() || builder.component(name, dropped) || dropped) return full;
  full.emplace(FullPath{builder.take(), false});
  return full;
}

}  // namespace zandrel
