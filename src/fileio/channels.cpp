#include "fileio/channels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "fileio/file_names.h"
#include "fileio/failure_numbers.h"

namespace zandrel {

namespace {

constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;
constexpr unsigned char kNUL = 0x00;
constexpr unsigned char kCtrlZ = 0x1A;

bool valid(int channel) { return channel >= 1 && channel <= 255; }

// The bytes a line takes as they come: all but CR, LF, NUL and Ctrl-Z.
constexpr std::array<bool, 256> make_plain_in_line() {
  std::array<bool, 256> plain{};
  for (int byte = 0; byte < 256; ++byte) {
    plain[static_cast<std::size_t>(byte)] =
        byte != kCR && byte != kLF && byte != kNUL && byte != kCtrlZ;
  }
  return plain;
}
constexpr std::array<bool, 256> kPlainInLine = make_plain_in_line();

// Of a word marked by plain_until, how many bytes come before the first
// marked one. Only on a little-endian host is the first marked byte sure
// to be below 0x20; elsewhere the word is then looked at byte by byte.
std::size_t before_first_marked(std::uint64_t marked) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marked)) / 8;
  } else {
    return 0;
  }
}

// Where the bytes of data[at, end) stop being plain in a line. Every byte
// that is not is a control byte, so eight bytes with none among them are
// passed over at once, and so are those before the first control byte.
std::size_t plain_until(const char* data, std::size_t at, std::size_t end) {
  constexpr std::uint64_t kEach = 0x0101010101010101u;
  for (std::uint64_t word; at + 8 <= end;) {
    std::memcpy(&word, data + at, 8);
    // Nonzero exactly when some byte of the word is below 0x20; the first
    // byte below 0x20 is marked, and bytes behind it may be as well.
    const std::uint64_t marked = (word - kEach * 0x20) & ~word & (kEach * 0x80);
    if (marked == 0) {
      at += 8;
      continue;
    }
    at += before_first_marked(marked);
    if (!kPlainInLine[static_cast<unsigned char>(data[at])]) return at;
    ++at;
  }
  for (; at < end; ++at) {
    if (!kPlainInLine[static_cast<unsigned char>(data[at])]) return at;
  }
  return end;
}

}  // namespace

Channels::Channels(FileServices& files, Console& console, CheckPoint& check)
    : files_(files), console_(console), check_(check) {}

// The files still open close with their records, saying nothing: the run
// has ended already, on a failure of its own. They close from the highest
// channel down.
Channels::~Channels() {
  for (auto channel = static_cast<std::size_t>(highest_made_); channel >= 1; --channel) {
    Record* const record = records_[channel];
    if (record == nullptr) continue;
    const bool in_place = std::any_of(in_place_.begin(), in_place_.end(),
                                      [record](const Record& kept) { return &kept == record; });
    if (in_place) {
      record->file.reset();
    } else {
      delete record;
    }
  }
}

ErrorSubject Channels::subject(const Record& record, const HostError& error) const {
  ErrorSubject subject = about(record.full_path, error);
  if (record.lessened && record.access == Access::read) {
    // The write is refused because the open had to fall back to reading;
    // what made it fall back is the reason a user wants.
    subject.detail = std::string(cause_text(record.lessened->cause));
    if (subject.detail.empty()) subject.detail = std::string(failure_text(record.lessened->failure));
    if (record.lessened->cause != HostCause::read_only_file) {
      subject.detail += "; opened for reading only";
    }
  }
  return subject;
}

Channels::Record& Channels::record(int channel) {
  if (!is_open(channel)) raise_error(ErrorNumber::bad_file_name_or_number);
  return *records_[static_cast<std::size_t>(channel)];
}

Channels::Record& Channels::input(int channel) {
  Record& found = record(channel);
  if (found.mode != Mode::input) raise_error(ErrorNumber::bad_file_name_or_number);
  return found;
}

void Channels::check_free(int channel) {
  if (!valid(channel)) raise_error(ErrorNumber::bad_file_name_or_number);
  if (open_[static_cast<std::size_t>(channel)]) raise_error(ErrorNumber::file_already_open);
}

bool Channels::is_open(int channel) const {
  return valid(channel) && open_[static_cast<std::size_t>(channel)];
}

Channels::Record& Channels::take(int channel) {
  Record* kept = records_[static_cast<std::size_t>(channel)];
  if (kept == nullptr) kept = make_record(channel);
  open_[static_cast<std::size_t>(channel)] = true;
  return *kept;
}

// Apart from take, whose later opens of the channel find the record made.
Channels::Record* Channels::make_record(int channel) {
  Record* made = in_place_taken_ < in_place_.size() ? &in_place_[in_place_taken_++] : new Record;
  records_[static_cast<std::size_t>(channel)] = made;
  highest_made_ = std::max(highest_made_, channel);
  return made;
}

void Channels::open_for_reading(std::string_view name, int channel, std::string_view when_missing) {
  if (name.empty()) raise_error(ErrorNumber::bad_file_name_or_number);
  // Devices are opened for output only; the reader reads files.
  if (classify(name)) {
    raise_error(ErrorNumber::bad_file_name,
                {std::string(name), "", "a device name, and devices are opened for output only"});
  }
  FullPath full = resolve(name, files_);
  if (full.wildcard) {
    raise_error(ErrorNumber::bad_file_name,
                {full.path, files_.host_path(full.path), "a name to open may not hold * or ?"});
  }
  check_free(channel);
  auto opened = files_.open(full.path, Access::read, OpenKind::text);
  if (!opened.ok()) {
    ErrorSubject subject = about(full.path, opened.error());
    if (opened.error().failure == HostFailure::file_not_found &&
        opened.error().cause == HostCause::unknown && !when_missing.empty()) {
      subject.detail += "; ";
      subject.detail += when_missing;
    }
    raise_error(open_for_reading_error(opened.error().failure), std::move(subject));
  }
  Record& fresh = take(channel);
  fresh.file = std::move(opened.value());
  fresh.full_path = full.path;
  fresh.buffer.resize(kDiskBufferBytes);
  if (fresh.file->facts().kind == EntryKind::character_device) {
    fresh.device = true;
    fresh.buffer.resize(1);
    auto raw = fresh.file->set_raw_mode();
    if (!raw.ok()) raise_error(ErrorNumber::device_io_error, subject(fresh, raw.error()));
  }
}

void Channels::adopt_for_reading(std::unique_ptr<DosFile> file, const std::string& full_path,
                                 int channel, std::string_view written) {
  check_free(channel);
  Record& made = take(channel);
  made.file = std::move(file);
  made.full_path = full_path;
  made.buffer.resize(kDiskBufferBytes);
  made.written = written;
}

std::optional<std::uint64_t> Channels::read_back_difference(int channel) {
  return input(channel).differs;
}

DosFile& Channels::file(int channel) {
  Record& found = record(channel);
  if (!found.file) raise_error(ErrorNumber::bad_file_name_or_number);
  return *found.file;
}

const std::string& Channels::untold(int channel) { return file(channel).untold(); }

std::size_t Channels::refill(Record& r) {
  const std::span<char> buffer(r.buffer.data(), r.buffer.size());
  std::size_t got = 0;
  if (!r.differs) {
    auto read = r.file->read(buffer);
    // A pipe or device that has nothing yet is waited for, and the wait is
    // a check point: a Ctrl-Break ends it.
    while (!read.ok() && read.error().failure == HostFailure::waiting) {
      check_.check();
      read = r.file->read(buffer);
    }
    if (!read.ok()) {
      raise_error(r.device ? ErrorNumber::device_io_error : transfer_error(read.error().failure),
                  subject(r, read.error()));
    }
    got = read.value();
    if (!r.written) return got;
    // A file system may answer a read with other bytes than were written
    // (NUL bytes for the data, a file that ends early): what it answered
    // is not what was listed.
    const std::string_view want = r.written->substr(std::min<std::uint64_t>(r.read_back, r.written->size()));
    const std::size_t same = std::min(got, want.size());
    // The bytes are compared whole first: they are nearly always the same.
    auto first = std::make_pair(buffer.begin() + static_cast<std::ptrdiff_t>(same), want.begin());
    if (std::memcmp(buffer.data(), want.data(), same) != 0) {
      first = std::mismatch(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(same),
                            want.begin());
    }
    if (first.first != buffer.begin() + static_cast<std::ptrdiff_t>(same)) {
      r.differs = r.read_back + static_cast<std::uint64_t>(first.first - buffer.begin());
    } else if (got != want.size() && (got == 0 || got > want.size())) {
      r.differs = r.read_back + same;
    }
    if (!r.differs) {
      r.read_back += got;
      return got;
    }
  }
  // From the first difference on, the bytes are those written.
  const std::string_view rest = r.written->substr(std::min<std::uint64_t>(r.read_back, r.written->size()));
  got = std::min(rest.size(), buffer.size());
  std::copy_n(rest.begin(), got, buffer.begin());
  r.read_back += got;
  return got;
}

int Channels::read_byte(Record& r, bool gathering) {
  if (!r.more_data) return kEnd;
  if (r.position == r.fill) {
    if (gathering) check_.check();
    const std::size_t got = refill(r);
    if (got == 0) {
      r.more_data = false;
      return kEnd;
    }
    r.fill = got;
    r.position = 0;
  }
  const auto byte = static_cast<unsigned char>(r.buffer[r.position++]);
  if (!r.device && byte == kCtrlZ) {
    // Ctrl-Z ends the data of a disk file and stays unread; nothing behind
    // it is ever read.
    --r.position;
    r.more_data = false;
    return kEnd;
  }
  return byte;
}

void Channels::append(const Record& r, std::string& line, std::string_view scratch) {
  auto which = [&] { return "line " + std::to_string(r.lines + 1); };
  // The line so far and its longer copy must fit side by side.
  if (line.size() + line.size() + scratch.size() > kTextStorageBytes) {
    raise_error(ErrorNumber::out_of_string_space,
                {r.full_path, r.file->host_path(),
                 which() + " is too long for the text storage: a line and its copy must fit in " +
                     std::to_string(kTextStorageBytes) + " bytes, which holds a line of about " +
                     std::to_string(kTextStorageBytes / 2) + " bytes"});
  }
  if (line.size() + scratch.size() > kMaxTextLength) {
    raise_error(ErrorNumber::illegal_function_call,
                {r.full_path, r.file->host_path(),
                 which() + " is longer than " + std::to_string(kMaxTextLength) +
                     " bytes, the most a text holds"});
  }
  line.append(scratch);
}

void Channels::pass_line_end(Record& r) {
  const int next = read_byte(r, true);
  if (next != kEnd && next != kLF) --r.position;
}

std::string Channels::read_line(int channel) { return std::string(read_line_view(channel)); }

// A line shorter than a buffer is too short to outgrow the text storage or
// a text: a line that lies whole in the buffer meets neither rule.
static_assert(kDiskBufferBytes * 2 <= kTextStorageBytes && kDiskBufferBytes <= kMaxTextLength);

std::string_view Channels::read_line_view(int channel) {
  Record& r = input(channel);
  int byte = read_byte(r, true);
  if (byte == kEnd) {
    // What a user reads it as: an empty file, or one that ends before it
    // begins, or no line left.
    std::string why = "no line is left to read after line " + std::to_string(r.lines);
    if (r.lines == 0) {
      why = r.fill == 0 ? "the file is empty" : "the file begins with Ctrl-Z, which ends its text";
    }
    raise_error(ErrorNumber::input_past_end_of_file, {r.full_path, r.file->host_path(), why});
  }
  if (byte != kCR && byte != kLF && byte != kNUL) {
    // A line of bytes taken as they come, whose CR and the byte behind it
    // are in the buffer as well, is read as the loop below reads it: it
    // needs no refill, hence no check point, and is shown where it lies.
    const std::size_t start = r.position - 1;
    const std::size_t end = plain_until(r.buffer.data(), r.position, r.fill);
    if (end + 1 < r.fill && static_cast<unsigned char>(r.buffer[end]) == kCR) {
      r.position = end + 1;
      pass_line_end(r);
      ++r.lines;
      return {r.buffer.data() + start, end - start};
    }
  }
  std::string& line = r.line;
  line.clear();
  char scratch[kScratchBytes];
  std::size_t held = 0;
  auto keep = [&](int c) {
    if (held == kScratchBytes) {
      append(r, line, std::string_view(scratch, held));
      held = 0;
    }
    scratch[held++] = static_cast<char>(c);
  };
  // The same for `count` bytes at `from`, filling the scratch area in the
  // same pieces.
  auto keep_span = [&](const char* from, std::size_t count) {
    while (count > 0) {
      if (held == kScratchBytes) {
        append(r, line, std::string_view(scratch, held));
        held = 0;
      }
      const std::size_t piece = std::min(count, kScratchBytes - held);
      std::memcpy(scratch + held, from, piece);
      held += piece;
      from += piece;
      count -= piece;
    }
  };
  while (byte != kEnd) {
    if (byte == kCR) {
      // A CR that ends a line takes an LF right behind it along.
      pass_line_end(r);
      break;
    }
    if (byte == kLF) {
      // LF alone never ends a line, and a CR right after a run of LF
      // bytes belongs to the line as well.
      keep(byte);
      byte = read_byte(r, true);
      while (byte == kLF) {
        keep(byte);
        byte = read_byte(r, true);
      }
      if (byte == kCR) {
        keep(byte);
        byte = read_byte(r, true);
      }
      continue;
    }
    if (byte != kNUL) keep(byte);
    // The bytes behind it that neither end the line, nor the data, nor are
    // left out go into the line as one span.
    const std::size_t end = plain_until(r.buffer.data(), r.position, r.fill);
    keep_span(r.buffer.data() + r.position, end - r.position);
    r.position = end;
    byte = read_byte(r, true);
  }
  append(r, line, std::string_view(scratch, held));
  ++r.lines;
  return line;
}

bool Channels::at_end(int channel) {
  Record& r = input(channel);
  if (!r.more_data) return true;
  if (read_byte(r) == kEnd) return true;
  --r.position;
  return false;
}

void Channels::open_console(std::string_view name, int channel) {
  if (classify(name) != DeviceWord::cons) {
    raise_error(ErrorNumber::bad_file_name, {std::string(name), ""});
  }
  check_free(channel);
  Record& made = take(channel);
  made.mode = Mode::console;
  made.full_path = name;
}

void Channels::write_console(int channel, std::string_view text) {
  Record& r = record(channel);
  if (r.mode != Mode::console) raise_error(ErrorNumber::bad_file_name_or_number);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The console service would take 255 as a request to read a key.
    if (byte != 0xFF) console_.write_byte(byte);
  }
}

std::optional<Channels::Granted> Channels::fall_back(const std::string& full_path, Intent intent) {
  constexpr std::array kAccesses{Access::read_write, Access::write, Access::read};
  auto granted = files_.open(full_path, kAccesses[0], OpenKind::message, intent);
  if (granted.ok()) return Granted{kAccesses[0], std::nullopt, std::move(granted.value())};
  // What refused reading and writing is why the file is opened for less.
  const HostError first_refusal = granted.error();
  for (std::size_t next = 1;; ++next) {
    const HostError& last = granted.error();
    // Deleted since the listing: creating it would put an empty, bogus
    // message into the mail directory.
    if (last.failure == HostFailure::file_not_found) return std::nullopt;
    // A refusal may be lifted by asking for less access; nothing else is,
    // and no access at all gets past another program's exclusive lock: the
    // lock that refused the first open decides, even if it goes meanwhile.
    if (last.failure != HostFailure::access_denied &&
        last.failure != HostFailure::sharing_violation) {
      break;
    }
    if (last.cause == HostCause::locked_exclusive || next == kAccesses.size()) break;
    granted = files_.open(full_path, kAccesses[next], OpenKind::message, intent);
    if (granted.ok()) return Granted{kAccesses[next], first_refusal, std::move(granted.value())};
  }
  raise_error(positioned_open_error(granted.error().failure), about(full_path, granted.error()));
}

Opened Channels::open_for_positioned(const std::string& full_path, int channel, Intent intent) {
  check_free(channel);
  auto granted = fall_back(full_path, intent);
  if (!granted) return Opened::gone;
  Record& made = take(channel);
  made.mode = Mode::positioned;
  made.access = granted->access;
  made.lessened = std::move(granted->lessened);
  made.file = std::move(granted->file);
  made.full_path = full_path;
  return Opened::open;
}

void Channels::seek(int channel, std::uint64_t offset) {
  DosFile& open = file(channel);
  auto moved = open.seek(offset);
  if (!moved.ok()) {
    raise_error(ErrorNumber::bad_record_number, subject(record(channel), moved.error()));
  }
}

void Channels::write(int channel, std::string_view bytes) {
  Record& r = record(channel);
  auto put = file(channel).write(bytes);
  if (!put.ok()) raise_error(transfer_error(put.error().failure), subject(r, put.error()));
  if (put.value() < bytes.size()) {
    // A disk that takes fewer bytes than it is given has no room for them.
    auto counted = [](std::size_t count) {
      return std::to_string(count) + (count == 1 ? " byte" : " bytes");
    };
    ErrorSubject about{r.full_path, r.file->host_path(),
                       "the disk took " + std::to_string(put.value()) + " of the " +
                           counted(bytes.size()) + " written"};
    close(channel);
    raise_error(ErrorNumber::disk_full, std::move(about));
  }
}

std::optional<Channels::Refusal> Channels::release(int channel) {
  if (!is_open(channel)) return std::nullopt;
  open_[static_cast<std::size_t>(channel)] = false;
  Record& gone = *records_[static_cast<std::size_t>(channel)];
  if (gone.file) {
    auto closed = gone.file->close();
    if (!closed.ok()) {
      Refusal refused{transfer_error(closed.error().failure), subject(gone, closed.error())};
      renew(gone);
      return refused;
    }
  }
  renew(gone);
  return std::nullopt;
}

void Channels::renew(Record& record) {
  // Made anew in its place; a full path too long for the string itself to
  // hold keeps the room it took.
  std::string room;
  if (record.full_path.capacity() > room.capacity()) {
    record.full_path.clear();
    room = std::move(record.full_path);
  }
  std::destroy_at(&record);
  ::new (static_cast<void*>(&record)) Record;
  if (room.capacity() > record.full_path.capacity()) record.full_path = std::move(room);
}

void Channels::close(int channel) {
  if (auto refused = release(channel)) raise_error(refused->number, std::move(refused->subject));
}

void Channels::close_all() {
  // Every channel is closed, whatever the host says of the others; the
  // first refusal is raised once all are.
  std::optional<Refusal> first;
  for (int channel = 1; channel <= highest_made_; ++channel) {
    if (!open_[static_cast<std::size_t>(channel)]) continue;
    auto refused = release(channel);
    if (refused && !first) first = std::move(refused);
  }
  if (first) raise_error(first->number, std::move(first->subject));
}

}  // namespace zandrel
