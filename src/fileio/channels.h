// The channel table: numbers 1 to 255 under which the run opens its files,
// the text line reader for files opened for reading, the console output of
// the report stream, and positioned writing for message files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/check_point.h"
#include "base/error_numbers.h"
#include "platform/console.h"
#include "dos/file_services.h"

namespace zandrel {

// The run's text storage: a line being gathered and its next, longer copy
// must fit in it side by side.
constexpr std::size_t kTextStorageBytes = 48 * 1024;
constexpr std::size_t kMaxTextLength = 32767;
// A disk file is read a page at a time: the run's own DIRFILE is read back
// in a few reads, not one for every 512 bytes.
constexpr std::size_t kDiskBufferBytes = 4096;
constexpr std::size_t kScratchBytes = 255;

enum class Opened { open, gone };

class Channels {
 public:
  // `check` is the check point a line being gathered passes at each refill
  // of its buffer, so that a file that never ends its line (a link to
  // /dev/zero) cannot keep a Ctrl-Break from ending the run.
  Channels(FileServices& files, Console& console, CheckPoint& check = no_check_point());
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Opens `name` for reading as a text file. Raises 52 for an empty name or
  // a bad channel, 55 for a channel in use, 64 and 68 from the name rules,
  // 76 for a missing directory, 70 for a sharing or lock conflict, 75 for
  // another refusal (a directory), 53 for anything else (a missing file),
  // 57 when a character device cannot be put in raw mode. `when_missing`,
  // when given, is added to what the 53 for a file that is not there says.
  void open_for_reading(std::string_view name, int channel, std::string_view when_missing = {});

  // Takes `file`, the disk file `full_path` that this run wrote whole with
  // `written` and still holds open, as channel `channel` for reading from
  // its start. Every byte read back is held to `written`, which must
  // outlive the channel: from the first that differs on (another byte, a
  // file that ends too soon or runs on), the channel reads `written` in
  // its place, so the lines are those that were written whatever the file
  // system answers. Raises 52 for a bad channel, 55 for a channel in use.
  void adopt_for_reading(std::unique_ptr<DosFile> file, const std::string& full_path, int channel,
                         std::string_view written);
  // The file open on the file channel `channel`, for what only the file
  // itself does (the removal of the run's own DIRFILE). Raises 52 for a
  // bad channel, one that is free, or the console's.
  DosFile& file(int channel);
  // The offset of the first byte that read back other than it was written
  // on the adopted channel `channel`; nullopt while all agree.
  std::optional<std::uint64_t> read_back_difference(int channel);

  // The next line, without its line end. CR LF and CR alone end a line; LF
  // alone does not; NUL bytes are dropped; Ctrl-Z ends the data of a disk
  // file. Raises 62 when no byte is left, 14 when the line outgrows the text
  // storage, 70 or 75 (57 for a device) when the host refuses a read.
  std::string read_line(int channel);
  // The same line, shown where it lies: valid until the channel is next
  // read, asked at_end, or closed. A line that lies whole in the buffer is
  // not copied.
  std::string_view read_line_view(int channel);

  // True when no further byte can be read. Consumes nothing.
  bool at_end(int channel);

  // Opens the console device named by `name` ("CONS:") for output.
  void open_console(std::string_view name, int channel);
  // Writes to the console one byte at a time, leaving out the byte 255.
  void write_console(int channel, std::string_view text);

  // Opens the existing file `full_path` (a full path, resolved already) for
  // positioned writing, with reading and writing, else writing only, else
  // reading only, as the host grants. A file that no longer exists is gone,
  // not an error, and is never created. Raises 52 for a bad channel, 55 for
  // a channel in use, and what positioned_open_error gives. With the intent
  // to look, the file is only looked at (nothing is opened for writing, no
  // lock is taken), by the same fallback and the same rules, and a write
  // to it then raises what the write would meet and writes nothing.
  Opened open_for_positioned(const std::string& full_path, int channel,
                             Intent intent = Intent::act);
  // Of a file opened on `channel` to look, what could not be told of it
  // without acting; empty when everything was, and for a file opened to
  // act.
  const std::string& untold(int channel);
  // Raises 63 when the host cannot set the position.
  void seek(int channel, std::uint64_t offset);
  // Raises 61 when fewer bytes are written than asked (the file is closed
  // first), 70 for a sharing or lock conflict, 75 for another refusal.
  void write(int channel, std::string_view bytes);

  // Closes the channel; nothing happens for a free one. Raises 70 or 75
  // when the host refuses; the channel is free afterwards either way.
  void close(int channel);
  // Closes every channel, raising the first refusal after trying them all.
  void close_all();
  bool is_open(int channel) const;

 private:
  enum class Mode { input, console, positioned };
  struct Record {
    Mode mode = Mode::input;
    Access access = Access::read;
    // Why a positioned open had to ask for less access than reading and
    // writing, when it did.
    std::optional<HostError> lessened;
    std::unique_ptr<DosFile> file;  // of a file; a console record has none
    std::string full_path;
    bool device = false;
    bool more_data = true;
    std::vector<char> buffer;
    std::size_t fill = 0;
    std::size_t position = 0;
    int lines = 0;  // the lines read so far
    // For a file this run wrote: what it wrote, how far it has been read
    // back, and where the read-back first differed.
    std::optional<std::string_view> written;
    std::uint64_t read_back = 0;
    std::optional<std::uint64_t> differs;
    // The last line that read_line_view could not show where it lies
    // (across a refill, or with bytes left out), gathered here.
    std::string line;
  };

  static constexpr int kEnd = -1;

  // What the fallback from reading and writing down to reading only was
  // granted: the access, the refusal that made it ask for less, and the
  // file.
  struct Granted {
    Access access = Access::read;
    std::optional<HostError> lessened;
    std::unique_ptr<DosFile> file;
  };
  // Opens `full_path` for each access in turn; nullopt when the file is
  // gone. Raises what the last refusal gives when every access is refused.
  std::optional<Granted> fall_back(const std::string& full_path, Intent intent);

  // A failure to be raised, once the work that may not stop for it is done.
  struct Refusal {
    ErrorNumber number;
    ErrorSubject subject;
  };
  // Closes the channel and frees it; what the host refused, if it did.
  std::optional<Refusal> release(int channel);
  // The record of the free channel `channel`, now open: the one it had
  // before, or a new one at its first open.
  Record& take(int channel);
  [[gnu::noinline]] Record* make_record(int channel);
  // The record of a channel just closed, made fresh for its next open.
  void renew(Record& record);
  Record& record(int channel);
  Record& input(int channel);
  void check_free(int channel);
  // `gathering`: a line is being gathered, and a refill is a check point.
  int read_byte(Record& record, bool gathering = false);
  // Reads past the CR that ends a line, and past an LF right behind it.
  void pass_line_end(Record& record);
  // Fills the buffer of `r` anew: from the host, or from what was written
  // once the read-back has differed. Gives how many bytes it holds.
  std::size_t refill(Record& r);
  // Appends the scratch area to the line being gathered as line
  // `r.lines + 1` of `r`. Raises 14 when the line and its copy outgrow the
  // text storage, 5 when the line outgrows a text.
  void append(const Record& r, std::string& line, std::string_view scratch);
  ErrorSubject subject(const Record& record, const HostError& error) const;

  FileServices& files_;
  Console& console_;
  CheckPoint& check_;
  // Each channel's record, made at its first open and kept for the next,
  // gone with the table; whether the channel is open; the highest channel
  // with a record, above which none is open.
  std::array<Record*, 256> records_{};
  std::array<bool, 256> open_{};
  int highest_made_ = 0;
  // The first records taken are kept in place, as many as a run uses; any
  // more are made on the heap.
  std::array<Record, 4> in_place_;
  std::size_t in_place_taken_ = 0;
};

}  // namespace zandrel
