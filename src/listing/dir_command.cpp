#include "listing/dir_command.h"

#include "base/ascii.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "fileio/file_names.h"
#include "platform/local_time.h"

namespace zandrel {

namespace {

constexpr std::string_view kCRLF = "\r\n";

// The 11 characters of a name as DOS keeps it: the name part padded to 8,
// the extension padded to 3.
using Fields = std::array<char, 11>;

Fields padded(std::string_view base, std::string_view extension) {
  Fields fields;
  fields.fill(' ');
  std::copy_n(base.begin(), std::min<std::size_t>(base.size(), 8), fields.begin());
  std::copy_n(extension.begin(), std::min<std::size_t>(extension.size(), 3), fields.begin() + 8);
  return fields;
}

// A pattern component in the same 11 characters, * filled with ?.
Fields pattern_fields(std::string_view pattern) {
  Fields fields;
  fields.fill(' ');
  std::size_t at = 0;
  std::size_t i = 0;
  for (; i < pattern.size() && pattern[i] != '.' && at < 8; ++i) {
    if (pattern[i] == '*') {
      while (at < 8) fields[at++] = '?';
    } else {
      fields[at++] = upper_ascii(pattern[i]);
    }
  }
  while (i < pattern.size() && pattern[i] != '.') ++i;
  at = 8;
  for (++i; i < pattern.size() && at < 11; ++i) {
    if (pattern[i] == '*') {
      while (at < 11) fields[at++] = '?';
    } else {
      fields[at++] = upper_ascii(pattern[i]);
    }
  }
  return fields;
}

// Whether a name's fields match a pattern's, each ? matching any character.
bool fields_match(const Fields& have, const Fields& want) {
  for (std::size_t i = 0; i < 11; ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

// A pattern's fields as fields_match() holds a name to them, made once for
// the listing and asked of every entry: the characters other than ?, as
// two words, and which bytes of the words they are.
class Wanted {
 public:
  explicit Wanted(const Fields& want) {
    Fields mask;
    for (std::size_t i = 0; i < 11; ++i) mask[i] = want[i] == '?' ? '\0' : '\xFF';
    std::memcpy(&first_, want.data(), 8);
    std::memcpy(&rest_, want.data() + 8, 3);
    std::memcpy(&first_mask_, mask.data(), 8);
    std::memcpy(&rest_mask_, mask.data() + 8, 3);
    first_ &= first_mask_;
    rest_ &= rest_mask_;
  }
  bool matched_by(const Fields& have) const {
    std::uint64_t first = 0;
    std::uint32_t rest = 0;
    std::memcpy(&first, have.data(), 8);
    std::memcpy(&rest, have.data() + 8, 3);
    return ((first & first_mask_) ^ first_) == 0 && ((rest & rest_mask_) ^ rest_) == 0;
  }

 private:
  std::uint64_t first_ = 0;
  std::uint64_t first_mask_ = 0;
  std::uint32_t rest_ = 0;
  std::uint32_t rest_mask_ = 0;
};

// A name as the listing uses it: the 11 characters DOS keeps, upper-cased,
// and the key it is listed by, NAME.EXT (at most 12 bytes, none of them 0)
// as two numbers that compare as its bytes do: a key that ends first is
// padded with bytes below any a name holds, and equal numbers are equal
// names. Made in one pass and without a string, as it is made for every
// entry of the directory.
struct ShortName {
  Fields fields;
  std::uint64_t high = 0;  // bytes 1 to 8 of the key
  std::uint32_t low = 0;   // bytes 9 to 12
};

// Each byte as a name part holds it, a to z upper-cased, or 0 for a byte
// that is no plain name byte (0 is none either): one look-up a byte.
constexpr std::array<unsigned char, 256> make_name_part_bytes() {
  std::array<unsigned char, 256> bytes{};
  for (int byte = 1; byte < 256; ++byte) {
    const auto c = static_cast<unsigned char>(byte);
    if (plain_name_byte(c)) bytes[c] = static_cast<unsigned char>(upper_ascii(static_cast<char>(c)));
  }
  return bytes;
}

constexpr std::array<unsigned char, 256> kNamePartBytes = make_name_part_bytes();

// Makes `name` the DOS name of `host_name`; false for a host name that DOS
// cannot hold (see dos_name), with `name` then of no use.
bool make_short_name(std::string_view host_name, ShortName& name) {
  // No name DOS holds is longer than NAME8.EXT.
  if (host_name.size() > 12) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(host_name.data());
  const std::size_t size = host_name.size();
  Fields& fields = name.fields;
  fields.fill(' ');
  std::array<unsigned char, 12> key{};
  // The name part runs to the dot or the end, in at most 8 bytes: the
  // first byte no part holds ends it, and must be that dot.
  const std::size_t most = std::min<std::size_t>(size, 8);
  std::size_t base = 0;
  for (; base < most; ++base) {
    const unsigned char c = kNamePartBytes[bytes[base]];
    if (c == 0) break;
    fields[base] = static_cast<char>(c);
    key[base] = c;
  }
  if (base < size && bytes[base] != '.') return false;
  // DOS pads both parts with blanks, so a part that ends in a blank would
  // read back as another name (12 .msg as 12.MSG, a blank name as .MSG).
  if (base == 0 || fields[base - 1] == ' ') return false;
  key[base] = '.';
  if (base < size) {
    // The extension is all the rest, 1 to 3 bytes; a second dot is no
    // plain byte.
    const std::size_t extension = size - base - 1;
    if (extension == 0 || extension > 3) return false;
    for (std::size_t i = 0; i < extension; ++i) {
      const unsigned char c = kNamePartBytes[bytes[base + 1 + i]];
      if (c == 0) return false;
      fields[8 + i] = static_cast<char>(c);
      key[base + 1 + i] = c;
    }
    if (fields[8 + extension - 1] == ' ') return false;
  }
  // The bytes read as big-endian numbers compare as the bytes do.
  std::memcpy(&name.high, key.data(), sizeof name.high);
  std::memcpy(&name.low, key.data() + 8, sizeof name.low);
  if constexpr (std::endian::native == std::endian::little) {
    name.high = __builtin_bswap64(name.high);
    name.low = __builtin_bswap32(name.low);
  }
  return true;
}

// nullopt for a host name that DOS cannot hold.
std::optional<ShortName> short_name(std::string_view host_name) {
  std::optional<ShortName> name(std::in_place);
  if (!make_short_name(host_name, *name)) return std::nullopt;
  return name;
}

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string header(char drive, std::string_view directory) {
  std::string text = " Volume in drive ";
  text += drive;
  text += " has no label";
  text += kCRLF;
  text += " Directory of ";
  for (char c : directory) {
    // Control bytes would start lines of their own.
    if (static_cast<unsigned char>(c) >= 0x20) text += c;
  }
  text += kCRLF;
  text += kCRLF;
  return text;
}

// `value` right-aligned in `width` characters, or as long as it needs.
template <class Text>
void append_number(Text& text, std::uint64_t value, std::size_t width) {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (count < width) text.append(width - count, ' ');
  while (count > 0) text += digits[--count];
}

template <class Text>
void append_two(Text& text, int value) {
  text += static_cast<char>('0' + value / 10 % 10);
  text += static_cast<char>('0' + value % 10);
}

// An entry's line of the listing has at most 51 characters: the name and
// extension in 12, a size of up to 20 digits, a blank, the stamp in 16 and
// CR LF.
constexpr std::size_t kLongestLine = 51;

// Lines of the listing, written in place into room made for them.
class Line {
 public:
  explicit Line(char* at) : at_(at) {}
  Line& operator+=(char c) {
    *at_++ = c;
    return *this;
  }
  Line& operator+=(std::string_view text) {
    at_ = std::copy(text.begin(), text.end(), at_);
    return *this;
  }
  void append(std::size_t count, char c) { at_ = std::fill_n(at_, count, c); }
  // The `count` characters at `from`, a count known where it is written:
  // they are moved as a whole, not one at a time.
  template <std::size_t count>
  void put(const char* from) {
    std::memcpy(at_, from, count);
    at_ += count;
  }
  // `value` right-aligned in `width` characters, or as long as it needs:
  // the blanks are written first and the digits over them from the right.
  template <std::size_t width>
  void put_number(std::uint64_t value) {
    static_assert(width <= 19);
    std::uint64_t widest = 1;
    for (std::size_t i = 0; i < width; ++i) widest *= 10;
    if (value >= widest) {
      append_number(*this, value, width);
      return;
    }
    std::memset(at_, ' ', width);
    char* digit = at_ + width;
    do {
      *--digit = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    at_ += width;
  }
  char* end() const { return at_; }

 private:
  char* at_;
};

// MM-DD-YY, two blanks, the hour right-aligned in two, :MM and a or p.
template <class Text>
void append_stamp(Text& text, const LocalTime& local) {
  append_two(text, local.month);
  text += '-';
  append_two(text, local.day);
  text += '-';
  append_two(text, local.year % 100);
  text += "  ";
  int hour = local.hour % 12;
  if (hour == 0) hour = 12;
  append_number(text, static_cast<std::uint64_t>(hour), 2);
  text += ':';
  append_two(text, local.minute);
  text += local.hour < 12 ? 'a' : 'p';
}

// The stamps of modification times, 16 characters each; files of one
// directory often share their second, and the last stamp serves again.
class Stamps {
 public:
  std::string_view of(std::int64_t modified) {
    if (modified != last_modified_) {
      Line line(text_.data());
      append_stamp(line, local_time(modified));
      last_modified_ = modified;
    }
    return {text_.data(), text_.size()};
  }

 private:
  std::optional<std::int64_t> last_modified_;
  std::array<char, 16> text_{};
};

// A line of the listing: the entry it shows and its DOS name.
struct DirLine {
  const ShortName* name;
  const DirEntry* entry;
};

// Counts an entry left out; the first in byte order names them all.
void note(LeftOut& left_out, std::string_view host_name) {
  if (left_out.count++ == 0 || host_name < left_out.first) left_out.first = std::string(host_name);
}

// Whether `a` comes before `b` in listing order: the byte order of their
// upper-cased names, the host's own spelling between names of one.
bool listed_before(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(upper_ascii(a[i]));
    const auto y = static_cast<unsigned char>(upper_ascii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Counts an entry that does not match; the first in listing order names them.
void note_other(LeftOut& others, std::string_view host_name) {
  if (others.count++ == 0 || listed_before(host_name, others.first)) {
    others.first = std::string(host_name);
  }
}

// Whether `text` matches `pattern` by the DOS wildcards in any length: *
// takes the rest, ? one character, a to z match A to Z.
bool loosely_matches(std::string_view text, std::string_view pattern) {
  std::size_t i = 0;
  for (char want : pattern) {
    if (want == '*') return true;
    if (i == text.size()) return false;
    if (want != '?' && upper_ascii(want) != upper_ascii(text[i])) return false;
    ++i;
  }
  return i == text.size();
}

// The DIR output when the directory is there and could not be read, or
// is not there: a notice line, and what the listing found.
DirOutput unlisted(std::string text, const std::string& directory, const HostError& error,
                   const std::string& drive_reason) {
  DirOutput out;
  out.directory = directory;
  out.host_path = error.host_path;
  out.cause = error.cause;
  out.link_target = error.link_target;
  if (error.failure == HostFailure::path_not_found) {
    out.text = text + "Path not found" + std::string(kCRLF);
    out.finding = DirFinding::no_directory;
  } else if (error.failure == HostFailure::unknown_unit && !drive_reason.empty()) {
    out.text = text + "Path not found" + std::string(kCRLF);
    out.finding = DirFinding::no_drive;
    out.drive_reason = drive_reason;
  } else {
    // A directory that is there and cannot be read (no permission for
    // the user running the program, no free handle, a failing disk) is
    // no empty mail directory.
    out.text = text + "File not found" + std::string(kCRLF);
    out.finding = DirFinding::failed;
    out.failure = error;
  }
  return out;
}

// The entries DIR shows, in the byte order of their DOS names: what the
// host hides is left out, and of names that differ only in letter case the
// one that the case-blind lookup finds, the exact host name first. `names`
// holds the DOS names made as the names were taken, in that order; the
// lines point into it.
std::vector<DirLine> shown_entries(const std::vector<DirEntry>& entries,
                                   std::vector<ShortName>& names, DirOutput& out) {
  // The entries come in the order their names were taken: unless some went
  // before they were looked at, each one's DOS name is the one made then,
  // and otherwise it is made again.
  const bool as_taken = names.size() == entries.size();
  if (!as_taken) names.assign(entries.size(), ShortName{});
  // The order is found over the keys and the entries' positions, 16 bytes
  // that move cheaply; the host names are compared only between spellings
  // of one name.
  struct Order {
    std::uint64_t high;
    std::uint32_t low;
    std::uint32_t at;
  };
  std::vector<Order> order;
  order.reserve(entries.size());
  for (std::size_t at = 0; at < entries.size(); ++at) {
    const DirEntry& entry = entries[at];
    if (entry.hidden) {
      note(out.hidden, entry.name);
      continue;
    }
    if (entry.device) {
      note(out.devices, entry.name);
      continue;
    }
    if (!as_taken) {
      auto name = short_name(entry.name);
      if (!name) continue;
      names[at] = *name;
    }
    order.push_back(Order{names[at].high, names[at].low, static_cast<std::uint32_t>(at)});
  }
  std::sort(order.begin(), order.end(), [&entries](const Order& a, const Order& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return entries[a.at].name < entries[b.at].name;
  });
  std::vector<DirLine> shown;
  shown.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const DirEntry& entry = entries[order[i].at];
    // DOS can hold only one of them.
    if (i > 0 && order[i].high == order[i - 1].high && order[i].low == order[i - 1].low) {
      note(out.case_twins, entry.name);
      continue;
    }
    shown.push_back(DirLine{&names[order[i].at], &entry});
  }
  return shown;
}

// One line per entry, then the footer of the count, their bytes and the
// bytes free.
void append_entries(std::string& text, const std::vector<DirLine>& shown, std::uint64_t free) {
  // The lines, and a footer shorter than two of them. The lines are
  // written into room for many at a time, which goes into the text when
  // the next one might not fit, and at the end.
  text.reserve(text.size() + (shown.size() + 2) * kLongestLine);
  std::array<char, 40 * kLongestLine> room;
  Line line(room.data());
  const auto pass_on = [&text, &room, &line] {
    text.append(room.data(), static_cast<std::size_t>(line.end() - room.data()));
    line = Line(room.data());
  };
  std::uint64_t bytes = 0;
  Stamps stamps;
  for (const DirLine& item : shown) {
    if (static_cast<std::size_t>(room.data() + room.size() - line.end()) < kLongestLine) pass_on();
    // The name in columns 1 to 8, the extension in 10 to 12.
    const Fields& fields = item.name->fields;
    line.put<8>(fields.data());
    line += ' ';
    line.put<3>(fields.data() + 8);
    if (item.entry->directory) {
      line.put<10>("   <DIR>  ");
    } else {
      line.put_number<10>(item.entry->size);
      bytes += item.entry->size;
    }
    line += ' ';
    line.put<16>(stamps.of(item.entry->modified).data());
    line.put<2>(kCRLF.data());
  }
  pass_on();
  append_number(text, shown.size(), 9);
  text += " file(s) ";
  append_number(text, bytes, 14);
  text += " bytes";
  text += kCRLF;
  append_number(text, free, 24);
  text += " bytes free";
  text += kCRLF;
}

}  // namespace

std::optional<DosName> dos_name(std::string_view host_name) {
  const auto name = short_name(host_name);
  if (!name) return std::nullopt;
  // Neither part ends in a blank: the padding is all the blanks at its end.
  const std::string_view fields(name->fields.data(), name->fields.size());
  return DosName{std::string(trim_right(fields.substr(0, 8))),
                 std::string(trim_right(fields.substr(8)))};
}

bool matches_pattern(const DosName& name, std::string_view pattern) {
  return fields_match(padded(name.base, name.extension), pattern_fields(pattern));
}

bool looks_like_a_match(std::string_view host_name, std::string_view pattern) {
  const std::size_t dot = host_name.rfind('.');
  const std::size_t pattern_dot = pattern.find('.');
  const std::string_view base = host_name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : host_name.substr(dot + 1);
  return loosely_matches(base, pattern.substr(0, pattern_dot)) &&
         loosely_matches(extension, pattern_dot == std::string_view::npos
                                        ? std::string_view()
                                        : pattern.substr(pattern_dot + 1));
}

DirOutput dir_output(std::string_view pattern, FileServices& files) {
  Resolution resolution = try_resolve(pattern, files);
  if (!resolution.full) {
    const std::size_t cut = pattern.find_last_of("\\/");
    const std::string_view shown = pattern.substr(0, cut == std::string_view::npos ? 0 : cut);
    DirOutput out;
    out.text = header(files.current_drive(), shown) + "File not found" + std::string(kCRLF);
    out.finding = DirFinding::bad_pattern;
    out.refusal = resolution.why;
    if (resolution.error == ErrorNumber::device_unavailable && resolution.drive != 0) {
      out.refusal = files.why_unavailable(resolution.drive);
    }
    return out;
  }
  const std::string& full = resolution.full->path;
  const std::size_t cut = full.find_last_of("\\/");
  const std::string directory = full.substr(0, cut + 1);
  const std::string last = full.substr(cut + 1);
  std::string shown_directory = directory;
  if (shown_directory.size() > 3) shown_directory.pop_back();  // C:\NET, but C:\ for the root
  std::string text = header(full[0], shown_directory);

  DirOutput out;
  const Wanted wanted(pattern_fields(last));
  std::vector<ShortName> taken;
  auto entries = files.list_directory(directory, [&](std::string_view host_name) {
    // Made where it is kept, and let go again unless it is taken.
    ShortName& name = taken.emplace_back();
    const bool dos = make_short_name(host_name, name);
    if (dos && wanted.matched_by(name.fields)) return true;
    taken.pop_back();
    if (!dos && looks_like_a_match(host_name, last)) {
      note(out.not_dos_names, host_name);
      return false;
    }
    note_other(out.others, host_name);
    return false;
  });
  if (!entries.ok()) {
    const HostError& error = entries.error();
    std::string drive_reason;
    if (error.failure == HostFailure::unknown_unit) drive_reason = files.why_unavailable(full[0]);
    return unlisted(std::move(text), directory, error, drive_reason);
  }
  out.directory = directory;
  const std::vector<DirLine> shown = shown_entries(entries.value(), taken, out);
  if (shown.empty()) {
    out.text = text + "File not found" + std::string(kCRLF);
    if (out.others.count > 0) out.host_path = files.host_path(directory);
    return out;
  }
  out.entries = shown.size();
  auto free = files.free_bytes(full[0]);
  if (!free.ok()) {
    // A footer without the free space would say the drive is full.
    out.text = text + "File not found" + std::string(kCRLF);
    out.finding = DirFinding::failed;
    out.failure = free.error();
    out.failed_path = full.substr(0, 3);
    out.failed_what = "the free space of its drive could not be read";
    return out;
  }
  append_entries(text, shown, free.value());
  out.text = std::move(text);
  return out;
}

DirfileWrite dir_to_dirfile(std::string_view pattern, FileServices& files, Intent intent) {
  DirfileWrite write;
  write.listing = dir_output(pattern, files);
  Resolution dirfile = try_resolve("DIRFILE", files);
  if (!dirfile.full) return write;
  write.full_path = dirfile.full->path;
  if (write.listing.finding == DirFinding::failed) {
    // Nothing to read back: the run ends on the listing's failure, and an
    // earlier run's DIRFILE must not stand in for this one's.
    if (intent == Intent::act) {
      auto removed = files.remove(write.full_path);
      if (!removed.ok() && removed.error().failure != HostFailure::file_not_found) {
        write.earlier_kept = removed.error();
      }
    }
    return write;
  }
  auto written = files.replace_file(write.full_path, write.listing.text, intent);
  if (written.ok()) {
    write.written = std::move(written.value().file);
    write.untold = std::move(written.value().untold);
    // A look writes nothing: the listing is read from what was to be
    // written.
    write.in_memory = intent == Intent::look;
  } else if (written.error().cause == HostCause::taken_away ||
             written.error().failure == HostFailure::sharing_violation) {
    // Another run, or another program, holds a DIRFILE here at this very
    // moment, or took this one's away: the listing is this run's own all the
    // same, and is read from what was to be written.
    write.in_memory = true;
  } else {
    write.refused = written.error();
  }
  return write;
}

}  // namespace zandrel
