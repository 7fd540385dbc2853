#include "listing/message_listing.h"

#include <algorithm>
#include <cstring>

#include "fileio/file_names.h"
#include "fileio/failure_numbers.h"

namespace zandrel {

namespace {

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Whether a component of `path` has a name part of more than 8 characters or
// an extension of more than 3, which the name rules cut to 8.3.
bool cut_to_8_3(std::string_view path) {
  std::size_t name = 0;
  std::size_t extension = 0;
  bool in_extension = false;
  for (char c : path) {
    if (c == '\\' || c == '/' || c == ':') {
      name = extension = 0;
      in_extension = false;
    } else if (c == '.') {
      in_extension = true;
    } else if (in_extension) {
      if (++extension > 3) return true;
    } else if (++name > 8) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string listing_command(std::string_view mail_path) {
  std::string command = "DIR ";
  command += mail_path;
  command += "*.MSG > DIRFILE";
  return command;
}

DirfileWrite run_listing_command(std::string_view mail_path, FileServices& files,
                                 Intent intent) {
  if (listing_command(mail_path).size() > kMaxListingCommand) {
    raise_error(ErrorNumber::illegal_function_call,
                {"", "",
                 "mail directory path " + std::string(mail_path) + " has " +
                     std::to_string(mail_path.size()) + " characters; at most " +
                     std::to_string(kMaxListingCommand - listing_command("").size()) + " fit"});
  }
  std::string pattern(mail_path);
  pattern += "*.MSG";
  return dir_to_dirfile(pattern, files, intent);
}

namespace {

// Columns 1 to 8 of a message line, without trailing blanks; empty for any
// other line.
std::string_view message_base(std::string_view line) {
  if (line.size() < 12 || line[9] != 'M' || line[10] != 'S' || line[11] != 'G') return {};
  const std::string_view base = trim_right(line.substr(0, 8));
  for (char c : base) {
    if (!plain_name_byte(static_cast<unsigned char>(c))) return {};
  }
  return base;
}

// Makes in `name`, 12 bytes long, `base` (columns 1 to 8 of the 12 at
// `columns`, without trailing blanks) and columns 10 to 12 without trailing
// blanks, joined by a dot. The name is made at its longest and cut to its
// length: no piece is copied by a length known only as it runs.
void make_joined_name(std::string& name, std::string_view base, const char* columns) {
  const std::string_view extension = trim_right(std::string_view(columns + 9, 3));
  std::memcpy(name.data(), columns, 8);
  std::memcpy(name.data() + base.size() + 1, columns + 9, 3);
  name[base.size()] = '.';
  name.resize(base.size() + 1 + extension.size());
}

}  // namespace

bool is_message_line(std::string_view line) { return !message_base(line).empty(); }

std::string message_name(std::string_view line) {
  const std::string_view base = trim_right(line.substr(0, 8));
  const std::string_view extension = line.substr(9, 3);
  // Columns 1 to 12; those a shorter line lacks read as blanks, which
  // neither part keeps.
  char columns[12];
  std::memset(columns, ' ', sizeof columns);
  std::memcpy(columns, line.data(), 9);
  std::memcpy(columns + 9, extension.data(), extension.size());
  std::string name(12, '.');
  make_joined_name(name, base, columns);
  return name;
}

void read_listing(Channels& channels, FileServices& files, DirfileWrite& listing,
                  MessageTable& table, CheckPoint& check, std::vector<std::string>& notes) {
  // Whether this run wrote a DIRFILE, which its channel holds once it is
  // read.
  const bool wrote = listing.written != nullptr;
  auto take = [&](std::string_view line) {
    const std::string_view base = message_base(line);
    if (base.empty()) return;
    check.check();
    const int slot = table.count + 1;
    if (slot > kMaxMessages) {
      const std::size_t listed = listing.listing.entries;
      const std::string limit = std::to_string(kMaxMessages);
      std::string detail =
          listed > static_cast<std::size_t>(kMaxMessages)
              ? "the mail directory holds " + std::to_string(listed) + " message files"
              : "DIRFILE lists more than " + limit + " message files of the mail directory";
      detail += ", and at most " + limit +
                " are flagged in one run: no message was flagged, and every run ends so until it "
                "holds at most " +
                limit;
      // The listing stays where it was written, as DIR > DIRFILE left it
      // under DOS; a dry run wrote none.
      if (wrote) {
        detail += "; DIRFILE is left in the working directory, as the DOS program left it";
      }
      const std::string& directory = listing.listing.directory;
      raise_error(ErrorNumber::subscript_out_of_range,
                  {directory, directory.empty() ? std::string() : files.host_path(directory),
                   std::move(detail)});
    }
    // A message line has 12 columns at least.
    make_joined_name(table.add(12, '.'), base, line.data());
  };
  if (const auto& failure = listing.listing.failure) {
    const DirOutput& found = listing.listing;
    const bool elsewhere = !found.failed_path.empty();
    std::string detail = (elsewhere ? found.failed_what : "the mail directory could not be listed") +
                         ": " + std::string(reason_text(*failure));
    // An earlier run's DIRFILE that stays could be taken for this run's
    // listing by whatever reads it next: the user is told.
    if (listing.earlier_kept) {
      detail += "; the DIRFILE already there cannot be removed: ";
      detail += reason_text(*listing.earlier_kept);
    }
    raise_error(open_for_reading_error(failure->failure),
                {elsewhere ? found.failed_path : found.directory, failure->host_path,
                 std::move(detail)});
  }
  if (listing.refused) {
    // A DIRFILE still there is an earlier run's: it must not be flagged as
    // if it were this one's. A dry run that foresaw the same ends the same.
    std::string detail = "DIRFILE could not be written: ";
    if (listing.refused->earlier_entry) detail += "the DIRFILE already there cannot be removed: ";
    detail += reason_text(*listing.refused);
    if (const auto& kept = listing.refused->left_behind) {
      detail += "; the partly written DIRFILE cannot be removed: ";
      detail += reason_text(*kept);
    }
    raise_error(ErrorNumber::file_not_found,
                {listing.full_path, listing.refused->host_path, std::move(detail)});
  }
  // One slot for each line listed, up to the most a run flags: a run over
  // a few messages keeps a few, and the slots are not moved as they fill.
  table.slots.reserve(table.slots.size() +
                      std::min(listing.listing.entries, static_cast<std::size_t>(kMaxMessages)));
  if (listing.in_memory) {
    // The listing's own text, every line ending in CR LF.
    std::string_view text = listing.listing.text;
    for (std::size_t end; (end = text.find("\r\n")) != std::string_view::npos;
         text.remove_prefix(end + 2)) {
      check.check();
      take(text.substr(0, end));
    }
    return;
  }
  // The listing is read back through the file it was written with: no
  // other file put under its name since (renamed into place, or found by
  // way of a working directory swapped meanwhile) is ever read for it.
  if (!listing.written) raise_error(ErrorNumber::file_not_found, {listing.full_path, ""});
  // Every byte read back is held to what was written: a file system that
  // answers a read with other bytes (NUL bytes, nothing) must not turn a
  // listing into an empty mail directory. From the first difference on,
  // the lines are those written, and the user is told.
  channels.adopt_for_reading(std::move(listing.written), listing.full_path, kListingChannel,
                             listing.listing.text);
  bool told = false;
  auto tell_difference = [&] {
    if (told) return;
    const auto at = channels.read_back_difference(kListingChannel);
    if (!at) return;
    told = true;
    std::string note = "DIRFILE read back other bytes than this run wrote, from byte ";
    note += std::to_string(*at);
    note += " on (";
    note += listing.full_path;
    if (const std::string& host = channels.file(kListingChannel).host_path(); !host.empty()) {
      note += ", " + host;
    }
    note += "); the messages were taken from the listing as it was written";
    notes.push_back(std::move(note));
  };
  for (;;) {
    check.check();
    if (channels.at_end(kListingChannel)) break;
    check.check();
    const std::string_view line = channels.read_line_view(kListingChannel);
    tell_difference();
    check.check();
    take(line);
  }
  tell_difference();
  check.check();
  // What goes is the listing this run wrote, and nothing that took its name.
  // It stays open until it is gone, so that no other file can have its
  // identity meanwhile. Gone already (another run in this directory removed
  // it to make its own), it has nothing left to delete.
  auto removed = channels.file(kListingChannel).remove();
  if (!removed.ok() && removed.error().failure != HostFailure::file_not_found) {
    raise_error(delete_error(removed.error().failure), about(listing.full_path, removed.error()));
  }
  check.check();
  channels.close(kListingChannel);
}

std::optional<std::string> empty_listing_note(std::string_view mail_path,
                                              const DirfileWrite& listing) {
  const DirOutput& found = listing.listing;
  std::string note = "mail directory ";
  note += mail_path.empty() ? std::string_view("(the current directory)") : mail_path;
  switch (found.finding) {
    case DirFinding::listed: {
      // A MAIL line that names another program's directory (a tosser's
      // inbound of packets) finds files, and no message among them. What
      // was left out of the listing is said on its own.
      const bool left_out =
          found.not_dos_names.count + found.case_twins.count + found.hidden.count > 0;
      if (mail_path.empty() || found.others.count == 0 || left_out) return std::nullopt;
      note += " (";
      note += found.host_path;
      note += ") holds no *.MSG file but ";
      note += std::to_string(found.others.count);
      note += found.others.count == 1 ? " other entry, " : " other entries, the first in listing order ";
      note += found.others.first;
      return note;
    }
    case DirFinding::failed:
      return std::nullopt;
    case DirFinding::bad_pattern:
      note += " is not a valid DOS path";
      if (!found.refusal.empty()) {
        note += ": ";
        note += found.refusal;
      }
      return note;
    case DirFinding::no_drive:
      note += " is on drive ";
      note += found.directory.substr(0, 2);
      note += ", which has no root: ";
      note += found.drive_reason;
      return note;
    case DirFinding::no_directory:
      break;
  }
  if (cut_to_8_3(mail_path)) {
    note += " is ";
    note += found.directory;
    note += " as a DOS name (cut to 8.3), and";
  }
  if (found.cause == HostCause::dangling_link && !found.link_target.empty()) {
    // The link may stand for the mail directory or for one on its way.
    note += " was not found: " + found.host_path + " is a symbolic link to " + found.link_target +
            ", which does not exist";
    return note;
  }
  note += found.cause == HostCause::not_a_directory ? " is not a directory" : " was not found";
  if (!found.host_path.empty()) {
    note += " (";
    note += found.host_path;
    note += ')';
  }
  return note;
}

namespace {

void describe(std::string& note, const LeftOut& left_out, std::string_view singular,
              std::string_view plural) {
  if (left_out.count == 0) return;
  if (note.back() != ':') note += ',';
  note += ' ';
  note += std::to_string(left_out.count);
  note += ' ';
  note += left_out.count == 1 ? singular : plural;
  note += " (";
  note += left_out.first;
  note += left_out.count == 1 ? ")" : ", ...)";
}

}  // namespace

std::optional<std::string> left_out_note(const DirOutput& listing) {
  const std::size_t count =
      listing.not_dos_names.count + listing.case_twins.count + listing.hidden.count +
      listing.devices.count;
  if (count == 0) return std::nullopt;
  std::string note = std::to_string(count);
  note += count == 1 ? " entry of the mail directory that ends in .MSG was"
                     : " entries of the mail directory that end in .MSG were";
  note += " not listed and not flagged:";
  describe(note, listing.not_dos_names, "name DOS cannot hold", "names DOS cannot hold");
  describe(note, listing.case_twins, "second spelling of a listed name in other letter case",
           "second spellings of listed names in other letter case");
  describe(note, listing.hidden, "hidden file", "hidden files");
  describe(note, listing.devices, "device name", "device names");
  return note;
}

}  // namespace zandrel
