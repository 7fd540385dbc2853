#include "listing/message_listing.h"

#include "fileio/delete_file.h"
#include "listing/dir_command.h"

namespace zandrel {

namespace {

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string listing_command(std::string_view mail_path) {
  std::string command = "DIR ";
  command += mail_path;
  command += "*.MSG > DIRFILE";
  return command;
}

void run_listing_command(std::string_view mail_path, HostFiles& files) {
  if (listing_command(mail_path).size() > kMaxListingCommand) {
    raise_error(ErrorNumber::illegal_function_call);
  }
  std::string pattern(mail_path);
  pattern += "*.MSG";
  dir_to_dirfile(pattern, files);
}

bool is_message_line(std::string_view line) {
  return line.size() >= 12 && line.substr(9, 3) == "MSG";
}

std::string message_name(std::string_view line) {
  std::string name(trim_right(line.substr(0, 8)));
  name += '.';
  name += trim_right(line.substr(9, 3));
  return name;
}

void read_listing(Channels& channels, HostFiles& files, MessageTable& table,
                  CheckPoint& check) {
  channels.open_for_reading(kListingName, kListingChannel);
  for (;;) {
    check.check();
    if (channels.at_end(kListingChannel)) break;
    check.check();
    const std::string line = channels.read_line(kListingChannel);
    check.check();
    if (!is_message_line(line)) continue;
    check.check();
    const int slot = table.count + 1;
    if (slot > kMaxMessages) raise_error(ErrorNumber::subscript_out_of_range);
    table.count = slot;
    table.slots[static_cast<std::size_t>(slot)] = message_name(line);
  }
  check.check();
  channels.close(kListingChannel);
  check.check();
  delete_file(kListingName, files);
}

}  // namespace zandrel
