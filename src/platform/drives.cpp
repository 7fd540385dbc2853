/*
 * Turns 26 optional host roots and a host working directory into a table of DOS drives, then
 * answers lookups in it and words why a drive cannot be used. plan_drives picks the current drive
 * through drive_holding and rewrites the rest of the path with backslashes. When no root holds the
 * working directory, the table keeps its default current drive and has no current directory, which
 * the lookups and messages then report.
 */
#include "platform/drives.h"

#include "base/ascii.h"

namespace zandrel {

const std::optional<std::string>& DriveTable::root(char drive) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::optional<std::string> none;
  if (drive < 'A' || drive > 'Z') return none;
  return roots[static_cast<std::size_t>(drive - 'A')];
}

std::optional<std::string> DriveTable::directory_of(char drive) const {
  // Tested before the root, so a current drive that has a root still gives nullopt when the
  // working directory lies outside it.
  if (drive == current_drive) return current_directory;
  if (root(drive)) return std::string("\\");
  return std::nullopt;
}

std::string dos_directory(const std::vector<std::string>& components) {
  std::string directory;
  for (const std::string& component : components) {
    // A leading or doubled slash leaves an empty component; skipping it avoids a doubled
    // backslash.
    if (component.empty()) continue;
    directory += '\\';
    directory += component;
  }
  return directory.empty() ? std::string("\\") : directory;
}

namespace {

bool holds(const std::string& root, const std::string& path) {
  // The general test would look for a second slash right after "/" and miss "/home".
  if (root == "/") return !path.empty() && path[0] == '/';
  // The match must end at a component boundary: "/srv/c" holds "/srv/c/home" but not "/srv/cd".
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
          path[root.size()] == '/');
}

}  // namespace

DriveTable plan_drives(const std::array<std::optional<std::string>, 26>& roots,
                       const std::optional<std::string>& working_directory) {
  DriveTable table;
  table.roots = roots;
  table.working_directory = working_directory;
  table.working_directory_shown = working_directory;
  if (!working_directory) return table;
  const auto current = drive_holding(roots, *working_directory, holds);
  if (!current) return table;
  table.current_drive = static_cast<char>('A' + *current);
  // drive_holding passes over missing roots, so this one has a value.
  const std::string& root = *table.root(table.current_drive);
  std::vector<std::string> components;
  std::string component;
  // With root "/srv/c", "/srv/c/home/fido" leaves "/home/fido", split into "", "home" and "fido"
  // and joined as "\home\fido". A working directory equal to the root leaves nothing and becomes
  // "\".
  for (char c : working_directory->substr(root == "/" ? 0 : root.size())) {
    if (c == '/') {
      components.push_back(std::move(component));
      // A moved-from string has unspecified content, so it is emptied before reuse.
      component.clear();
    } else {
      component += c;
    }
  }
  // No slash follows the last component, so the loop has not stored it.
  components.push_back(std::move(component));
  table.current_directory = dos_directory(components);
  return table;
}

namespace {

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
  // An empty text means there is no reason to give; from here on the drive has a root, and only
  // the current drive can still lack a directory.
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
    for (char& c : meant) c = upper_ascii(c);
    notes.push_back(name + " is not read: the drive settings are named in capitals, as " + meant);
  }
  return notes;
}

}  // namespace zandrel
