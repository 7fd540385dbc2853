#include "support/run_support.h"

#include <cstdint>
#include <filesystem>

namespace zandrel::testing {

std::string no_messages_report() {
  return "Zandrel V4.3\r\nNo Netmail messages to process.\r\n\r\r\n\n\r\n";
}

std::string report_before_flagging(const std::string& highest) {
  return "Zandrel V4.3\r\nHighest message: " + highest + "\r\n\r\r\n";
}

std::string flagged_report(const std::string& highest) {
  return report_before_flagging(highest) + "All Messages Now Flagged.\r\n\r\r\n\n\r\n";
}

void mail_setup(const TempTree& tree, std::initializer_list<const char*> messages,
                std::size_t size) {
  tree.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  tree.make_directory("net");
  for (const char* name : messages) tree.write(std::string("net/") + name, patterned_bytes(size));
}

RunOptions options_in(const TempTree& tree, std::vector<std::string> arguments) {
  RunOptions options;
  options.directory = tree.path();
  options.environment["ZANDREL_DRIVE_C"] = tree.path();
  options.arguments = std::move(arguments);
  return options;
}

RunOutcome run_in(const TempTree& tree) { return run_zandrel(options_in(tree)); }

std::map<std::string, std::string> snapshot(const TempTree& tree) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(tree.path()); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = fs::relative(it->path(), tree.path()).generic_string();
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      entries[relative] = "<link to " + fs::read_symlink(it->path()).generic_string() + ">";
    } else if (fs::is_directory(status)) {
      entries[relative] = "<directory>";
    } else if (fs::is_regular_file(status)) {
      entries[relative] = tree.read(relative);
    } else {
      entries[relative] = "<other>";
    }
  }
  return entries;
}

bool one_plain_line(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return false;
  const std::string_view rest = text.substr(end);
  if (rest != "\n" && rest != "\r\n") return false;
  const std::string_view line = text.substr(0, end);
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x20 || lead == 0x7F) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > line.size()) return false;
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(line[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        code <= 0x9F) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace zandrel::testing
