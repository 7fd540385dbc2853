/*
 * Plans the DOS drive letters from environment variables and host path lookups, then answers
 * questions about the result. plan_drives fills the table in two passes: roots for the 26 letters
 * first, then the current drive, which is chosen by comparing those roots with the working
 * directory. The member functions only read the finished table. When a root or the current
 * directory is absent, why_unavailable turns the recorded cause into a message.
 */
#include "dos/drive_table.h"

#include <cstddef>
#include <map>
#include <string_view>

#include "base/ascii.h"

namespace zandrel {

const std::optional<std::string>& DriveTable::root(char drive) const {
  // A static empty value lets the function return a reference even for a byte outside 'A' to 'Z';
  // lower-case letters land here too.
  static const std::optional<std::string> none;
  if (drive < 'A' || drive > 'Z') return none;
  return roots[static_cast<std::size_t>(drive - 'A')];
}

std::optional<std::string> DriveTable::directory_of(char drive) const {
  // The current drive is answered before its root is consulted, so it can yield nullopt although
  // it has a root, as when the working directory lies elsewhere.
  if (drive == current_drive) return current_directory;
  if (root(drive)) return std::string("\\");
  return std::nullopt;
}

namespace {

// Without a value the result is the bare variable name, which suits the messages for unset and
// empty variables.
std::string setting(char drive, const std::optional<std::string>& value) {
  std::string text = "ZANDREL_DRIVE_";
  text += drive;
  if (value) {
    text += '=';
    text += *value;
  }
  return text;
}

}  // namespace

std::string DriveTable::why_unavailable(char drive) const {
  if (drive < 'A' || drive > 'Z') return {};
  const auto index = static_cast<std::size_t>(drive - 'A');
  const std::optional<std::string>& value = variables[index];
  // A missing root is explained first, because the working directory matters only for a drive that
  // exists.
  if (!roots[index]) {
    switch (no_root[index]) {
      case NoRoot::has_one:
      case NoRoot::not_set: return setting(drive, std::nullopt) + " is not set";
      case NoRoot::empty: return setting(drive, std::nullopt) + " is set to nothing";
      case NoRoot::not_absolute: return setting(drive, value) + " is not an absolute path";
      case NoRoot::not_found: return setting(drive, value) + " was not found";
      case NoRoot::not_a_directory: return setting(drive, value) + " is not a directory";
      case NoRoot::link_loop:
        return setting(drive, value) + " runs through symbolic links that lead to one another";
    }
  }
  // Any other drive with a root has "\" as its directory, so only the current drive can still need
  // an explanation here.
  if (drive != current_drive || current_directory) return {};
  if (working_directory_removed) {
    std::string text = "the working directory ";
    if (working_directory_shown) text += *working_directory_shown + " ";
    return text + "was removed before zandrel could take it";
  }
  std::string text = "the working directory ";
  text += working_directory_shown.value_or("(unknown)");
  text += " is on no drive";
  if (value) text += " (" + setting(drive, value) + " does not hold it)";
  return text;
}

std::vector<std::string> DriveTable::unread_settings() const {
  std::vector<std::string> notes;
  for (const std::string& name : unread_variables) {
    std::string meant = name;
    // Names get into this list only after matching the prefix and a letter regardless of case, so
    // upper-casing one gives exactly the name that is read.
    for (char& c : meant) c = upper_ascii(c);
    notes.push_back(name + " is not read: the drive settings are named in capitals, as " + meant);
  }
  return notes;
}

namespace {

constexpr std::string_view kPrefix = "ZANDREL_DRIVE_";

enum class Written { in_capitals, in_another_case };

struct SettingName {
  char letter;  // 'A' to 'Z'
  Written written;
};

// Of a name that is ZANDREL_DRIVE_<L> in some letter case, its letter and
// whether it is written in capitals.
std::optional<SettingName> setting_name(std::string_view name) {
  if (name.size() != kPrefix.size() + 1) return std::nullopt;
  Written written = Written::in_capitals;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const char upper = upper_ascii(c);
    // The length check leaves one character after the prefix, which must be a letter:
    // "zandrel_drive_c" gives 'C' in another case, while "ZANDREL_DRIVE_1" is refused.
    if (i < kPrefix.size() ? upper != kPrefix[i] : upper < 'A' || upper > 'Z') return std::nullopt;
    if (upper != c) written = Written::in_another_case;
  }
  return SettingName{upper_ascii(name.back()), written};
}

// "\home\fido": each name after a backslash; "\" at the root.
std::string dos_directory(const std::vector<std::string>& names) {
  std::string directory;
  for (const std::string& name : names) {
    directory += '\\';
    directory += name;
  }
  return directory.empty() ? std::string("\\") : directory;
}

NoRoot no_root_for(PathKind kind) {
  switch (kind) {
    case PathKind::not_a_directory: return NoRoot::not_a_directory;
    case PathKind::link_loop: return NoRoot::link_loop;
    case PathKind::directory:
    case PathKind::nothing:
    case PathKind::unreachable: break;
  }
  return NoRoot::not_found;
}

}  // namespace

DriveTable plan_drives(const HostSettings& settings, HostPaths& paths) {
  // A drive's setting is often the working directory itself: each path is
  // looked at once.
  std::map<std::string, FoundPath> found;
  // References handed out stay valid while later lookups add entries, since std::map does not move
  // its elements. The key is the exact text, so two spellings of one directory are looked up
  // separately.
  auto find = [&found, &paths](const std::string& path) -> const FoundPath& {
    auto at = found.find(path);
    if (at == found.end()) at = found.emplace(path, paths.find(path)).first;
    return at->second;
  };

  DriveTable table;
  // The first variable of each letter is the one read, as the host's own
  // lookup of a name finds the first.
  std::array<const EnvironmentVariable*, 26> variables{};
  for (const EnvironmentVariable& variable : settings.environment) {
    const auto name = setting_name(variable.name);
    if (!name) continue;
    if (name->written == Written::in_another_case && paths.environment_names() == NameCase::exact) {
      table.unread_variables.emplace_back(variable.name);
      continue;
    }
    auto& first = variables[static_cast<std::size_t>(name->letter - 'A')];
    if (first == nullptr) first = &variable;
  }

  auto own = paths.own_drives();
  for (std::size_t i = 0; i < variables.size(); ++i) {
    // Only an unset variable falls back to the host's own drive; one that is set but unusable
    // leaves the letter without a root.
    if (variables[i] == nullptr) {
      if (!own[i]) table.no_root[i] = NoRoot::not_set;
      table.roots[i] = std::move(own[i]);
      continue;
    }
    const std::string value(variables[i]->value);
    // Stored before the value is judged, so that a message about a rejected setting can still
    // quote it.
    table.variables[i] = paths.shown(value);
    if (value.empty()) {
      table.no_root[i] = NoRoot::empty;
    } else if (!paths.is_absolute(value)) {
      table.no_root[i] = NoRoot::not_absolute;
    } else if (const FoundPath& at = find(value); at.kind == PathKind::directory) {
      table.roots[i] = at.path;
    } else {
      table.no_root[i] = no_root_for(at.kind);
    }
  }

  bool removed = settings.working_directory_removed;
  if (settings.working_directory) {
    const FoundPath& at = find(*settings.working_directory);
    if (at.kind == PathKind::directory) {
      table.working_directory = at.path;
      table.working_directory_shown = at.shown;
    } else {
      table.working_directory_shown = paths.shown(*settings.working_directory);
      removed = removed || at.kind == PathKind::nothing;
    }
  }
  // A working directory that was found overrides an earlier report of its removal.
  table.working_directory_removed = !table.working_directory && removed;
  // Leaving here keeps the default current drive 'C' with no current directory.
  if (!table.working_directory) return table;

  // The deepest root holding it has the fewest names below it; the lower
  // letter wins a tie.
  std::optional<PathBelow> current;
  for (std::size_t i = 0; i < table.roots.size(); ++i) {
    if (!table.roots[i]) continue;
    auto below = paths.below(*table.roots[i], *table.working_directory);
    // With C: at /home and D: at /home/fido, a working directory of /home/fido/net has two names
    // below C: and one below D:, so D: replaces C:. An equal count is skipped, which keeps the
    // lower letter.
    if (!below || (current && below->names.size() >= current->names.size())) continue;
    current = std::move(below);
    table.current_drive = static_cast<char>('A' + i);
  }
  // A directory DOS bytes cannot spell cannot be given to the DOS side.
  if (current && current->spelling == Spelling::dos) {
    table.current_directory = dos_directory(current->names);
  }
  return table;
}

}  // namespace zandrel
