// Which message files the mail directory holds: the listing command, and
// DIRFILE read back into the message table.
#pragma once

#include <string>
#include <string_view>

#include "base/check_point.h"
#include "base/message_table.h"
#include "fileio/channels.h"
#include "platform/host_files.h"

namespace zandrel {

constexpr int kListingChannel = 1;
constexpr std::string_view kListingName = "DIRFILE";
constexpr std::size_t kMaxListingCommand = 124;
// "DIR " + path + "*.MSG > DIRFILE".
std::string listing_command(std::string_view mail_path);

// Lists the message files of the mail directory into DIRFILE. Raises 5 when
// the listing command would have more than 124 characters (a path of more
// than 105); nothing is listed then.
void run_listing_command(std::string_view mail_path, HostFiles& files);

// A line of the listing whose columns 10 to 12 are MSG, and the name it gives:
// columns 1 to 8 and 10 to 12, each without trailing blanks, joined by a dot.
bool is_message_line(std::string_view line);
std::string message_name(std::string_view line);

// Reads DIRFILE on channel 1 into `table`, then closes and deletes it.
// Raises 9 at a 501st message line (DIRFILE stays), and what opening,
// reading and deleting raise.
void read_listing(Channels& channels, HostFiles& files, MessageTable& table,
                  CheckPoint& check);

}  // namespace zandrel
