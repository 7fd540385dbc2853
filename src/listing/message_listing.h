// Which message files the mail directory holds: the listing command, and
// DIRFILE read back into the message table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/check_point.h"
#include "base/message_table.h"
#include "fileio/channels.h"
#include "listing/dir_command.h"
#include "dos/file_services.h"

namespace zandrel {

constexpr int kListingChannel = 1;
constexpr std::string_view kListingName = "DIRFILE";
constexpr std::size_t kMaxListingCommand = 124;
// "DIR " + path + "*.MSG > DIRFILE".
std::string listing_command(std::string_view mail_path);

// Lists the message files of the mail directory into DIRFILE and tells what
// became of it; with the intent to look (a dry run) the listing is kept in
// memory and no DIRFILE is written. Raises 5 when the listing command would
// have more than 124 characters (a path of more than 105); nothing is
// listed then.
DirfileWrite run_listing_command(std::string_view mail_path, FileServices& files,
                                 Intent intent = Intent::act);

// A line of the listing whose columns 10 to 12 are MSG and whose columns 1 to
// 8, without trailing blanks, are a plain DOS name: not empty, no separator,
// drive, wildcard, dot or refused character. No other line can name a file
// outside the mail directory. The name it gives: columns 1 to 8 and 10 to
// 12, each without trailing blanks, joined by a dot.
bool is_message_line(std::string_view line);
std::string message_name(std::string_view line);

// Reads DIRFILE on channel 1 into `table`, through the file it was written
// with (taken from `listing`), then deletes it when its name still holds it
// and closes it;
// a listing kept in memory by a dry run is read from there by the same
// rules. Every byte read back is held to what was written: where the file
// system answers other bytes, the rest is read from what was written, and
// a line saying so is added to `notes` as soon as it is known.
// Raises what opening the mail directory for reading gives (75 for no
// permission, 57 for a failing disk, 53 for no free handle, ...) when it is
// there and could not be listed. Raises 53 without opening anything when
// this run could not write DIRFILE (`listing` tells), so that no listing of
// an earlier run is ever read;
// raises 9 at a 501st message line, naming the mail directory and its count
// (DIRFILE stays), and what opening, reading and deleting raise.
void read_listing(Channels& channels, FileServices& files, DirfileWrite& listing,
                  MessageTable& table, CheckPoint& check, std::vector<std::string>& notes);

// The entries that end in .MSG and that the listing left out (names DOS
// cannot hold, second spellings of a listed name, hidden files, device
// names), counted
// with their reasons, for the user to know they were not flagged; nullopt
// when there are none.
std::optional<std::string> left_out_note(const DirOutput& listing);

// Why a listing that found no message files found none, when the reason is
// one a user would want to know: the mail directory is missing, its drive
// has no root, its name was cut to 8.3 on the way in, the name rules refuse
// it (and what they refuse), or the MAIL line names a directory that holds
// other files and no *.MSG. nullopt for an empty mail directory, and for
// one whose *.MSG entries were left out of the listing (said on their own).
std::optional<std::string> empty_listing_note(std::string_view mail_path,
                                              const DirfileWrite& listing);

}  // namespace zandrel
