/*
 * Reads text files line by line through Channels and checks where lines end, where the data ends
 * and which error number a failure becomes. Files are written into a temporary tree and read by
 * the real file services; for devices and host failures a FaultyFileServices is laid over those.
 * Most tests go through lines_of, which opens channel 2, tests for the end before each read and
 * closes the channel again, so it can be called repeatedly within a test. Errors are caught by
 * raised_by, which gives their number, or 0 when nothing was raised.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fileio/channels.h"
#include "support/faulty_file_services.h"
#include "support/host_fixture.h"
#include "support/null_console.h"

namespace zandrel {
namespace {

using namespace testing;

class LineReader : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so channels_ has to stay below tree_, files_
  // and console_: it is given the last two, and is destroyed before them.
  LineReader() : files_(real_files_for(tree_)), channels_(*files_, console_) {}

  // The lines of `bytes` read as the listing reads: the end test first.
  std::vector<std::string> lines_of(std::string_view bytes) {
    tree_.write("T.TXT", bytes);
    channels_.open_for_reading("T.TXT", 2);
    std::vector<std::string> lines;
    while (!channels_.at_end(2)) lines.push_back(channels_.read_line(2));
    // Past the end a read raises 62 and the end test keeps answering true.
    EXPECT_EQ(raised_by([&] { channels_.read_line(2); }), 62);
    EXPECT_TRUE(channels_.at_end(2));
    // Opening a channel that is still open raises 55, so without this the next call of lines_of in
    // the same test would fail.
    channels_.close(2);
    return lines;
  }

  TempTree tree_;
  std::unique_ptr<FileServices> files_;
  CapturingConsole console_;
  Channels channels_;
};

using Lines = std::vector<std::string>;

std::string text(std::size_t length, char fill = 'a') { return std::string(length, fill); }

// A CR ends a line and takes one LF right after it along; an LF elsewhere is an ordinary byte. So
// "A\r\n\nB" gives "A" and "\nB". NUL bytes vanish before lines are compared, and a line made up
// of them alone still counts as an empty line. Ctrl-Z ends the data wherever it stands, and the
// text before it is still a line.
TEST_F(LineReader, SplitsLinesByTheDosRules) {
  const struct {
    const char* what;
    // The cases with NUL bytes pass a length, because a plain literal would stop at the first of
    // them. Literals are broken after \x1A where a hex digit follows, or the escape would swallow
    // it.
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"Ctrl-Z first", "\x1A" "MAIL X\r\n", {}},
      {"one byte, no line end", "A", {"A"}},
      {"CR LF at the end", "A\r\nB\r\n", {"A", "B"}},
      {"CR LF and Ctrl-Z at the end", "A\r\n\x1A", {"A"}},
      {"CR alone", "A\rB", {"A", "B"}},
      {"CR CR", "A\r\rB", {"A", "", "B"}},
      {"LF only", "A\nB\n", {"A\nB\n"}},
      {"LF CR inside a line", "A\n\rB\r\n", {"A\n\rB"}},
      {"LF LF CR inside a line", "A\n\n\rB\r\n", {"A\n\n\rB"}},
      {"CR LF LF", "A\r\n\nB", {"A", "\nB"}},
      {"NUL bytes", std::string("M\0A\0IL\r\n\0\0\r\n", 12), {"MAIL", ""}},
      {"NUL before CR", std::string("A\0\rB", 4), {"A", "B"}},
      {"Ctrl-Z inside a line", "AB\x1A" "CD\r\nEF\r\n", {"AB"}},
      {"bytes from 0x80 and tabs", "\xFF\t\x80 ,\"\r\n", {"\xFF\t\x80 ,\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lines_of(c.bytes), c.lines);
  }
}

// A byte that ends the line, is left out or ends the data is met wherever
// it stands among plain bytes, control bytes that stay in the line among
// them.
TEST_F(LineReader, EachByteThatIsNotPlainIsMetWhereverItStands) {
  const std::string plain = "ab\t\x1F\x7F\x80\xFF" "cdefghijklmnopqrstuvwxyz";
  // `plain` has 31 bytes, so `after` still holds 11 at the last step and there is text on both
  // sides from the second step on.
  for (std::size_t at = 0; at <= 20; ++at) {
    SCOPED_TRACE(at);
    const std::string before = plain.substr(0, at);
    const std::string after = plain.substr(at);
    EXPECT_EQ(lines_of(before + "\r\n" + after), (Lines{before, after}));
    EXPECT_EQ(lines_of(before + std::string(1, '\0') + after), (Lines{before + after}));
    EXPECT_EQ(lines_of(before + "\n" + after), (Lines{before + "\n" + after}));
    // With Ctrl-Z first, the end test is true before anything is read, so there is no line at all,
    // not an empty one.
    EXPECT_EQ(lines_of(before + "\x1A" + after), at == 0 ? Lines{} : Lines{before});
  }
}

TEST_F(LineReader, LinesAcrossScratchAndBufferBoundariesComeBackWhole) {
  constexpr std::size_t kRefill = kDiskBufferBytes;
  // The lengths step across 255 and across the refill size. At kRefill - 2 the line and its CR LF
  // just fill one refill, at kRefill - 1 the pair is split, and at kRefill both bytes come with
  // the next one. The second line is made of b, so a byte that strays from one line to the other
  // shows.
  for (std::size_t length : {std::size_t{254}, std::size_t{255}, std::size_t{256}, kRefill - 2,
                             kRefill - 1, kRefill, kRefill + 1, 2 * kRefill, 3 * kRefill - 100}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(lines_of(text(length) + "\r\n" + text(length, 'b') + "\r\n"),
              (Lines{text(length), text(length, 'b')}));
  }
}

TEST_F(LineReader, CrLfSplitByARefillIsOneLineEnd) {
  // The CR is the last byte of the first refill, the LF the first of the
  // next.
  const std::string before = text(kDiskBufferBytes - 1);
  // That a CR was just met must outlast the refill; if it were forgotten, the LF would open the
  // second line as "\nB". The case below is the reverse: a second CR is not part of the line end
  // and gives an empty line.
  EXPECT_EQ(lines_of(before + "\r\nB\r\n"), (Lines{before, "B"}));
  // A CR at the end of one refill and another CR at the start of the next.
  EXPECT_EQ(lines_of(before + "\r\rB"), (Lines{before, "", "B"}));
}

// Reading first works as long as there is a line to read. The last line needs no CR LF: after "B"
// the end test is true at once.
TEST_F(LineReader, ConfigOrderReadsFirstAndTestsAfter) {
  tree_.write("T.TXT", "A\r\nB");
  channels_.open_for_reading("T.TXT", 6);
  EXPECT_EQ(channels_.read_line(6), "A");
  EXPECT_FALSE(channels_.at_end(6));
  EXPECT_EQ(channels_.read_line(6), "B");
  EXPECT_TRUE(channels_.at_end(6));
}

TEST_F(LineReader, LineBeyondTheTextStorageRaises14) {
  // The line so far and its next copy must fit in 48 KiB side by side:
  // 24,672 bytes are the most that a line can hold.
  EXPECT_EQ(lines_of(text(24672) + "\r\n"), (Lines{text(24672)}));
  // One byte more than the longest line that comes back whole above. lines_of has closed channel
  // 2, so it can be opened again here.
  tree_.write("T.TXT", text(24673) + "\r\n");
  channels_.open_for_reading("T.TXT", 2);
  EXPECT_EQ(raised_by([&] { channels_.read_line(2); }), 14);
}

// Number 52 covers channel numbers 0 and 256, an empty file name, and reading or testing a channel
// that was not opened. The file is written first, so that none of these can stem from a missing
// file. Closing a closed channel does nothing, which lets callers close after a failed open.
TEST_F(LineReader, ChannelRules) {
  tree_.write("T.TXT", "A\r\n");
  EXPECT_EQ(raised_by([&] { channels_.open_for_reading("T.TXT", 0); }), 52);
  EXPECT_EQ(raised_by([&] { channels_.open_for_reading("T.TXT", 256); }), 52);
  EXPECT_EQ(raised_by([&] { channels_.open_for_reading("", 2); }), 52);
  EXPECT_EQ(raised_by([&] { channels_.read_line(9); }), 52);
  EXPECT_EQ(raised_by([&] { channels_.at_end(9); }), 52);
  channels_.open_for_reading("T.TXT", 2);
  EXPECT_EQ(raised_by([&] { channels_.open_for_reading("T.TXT", 2); }), 55);
  // The same file on a second channel is fine.
  channels_.open_for_reading("T.TXT", 3);
  EXPECT_EQ(channels_.read_line(3), "A");
  channels_.close(2);
  channels_.close(2);
  EXPECT_FALSE(channels_.is_open(2));
}

TEST_F(LineReader, CharacterDeviceReadsByteByByteWithCtrlZOrdinary) {
  FaultyFileServices faulty(*files_);
  // Has to come before the open. As a device, the same file is read with Ctrl-Z as an ordinary
  // byte, so the first line is "A\x1A" "B" whole.
  faulty.pretend_device("T.TXT");
  Channels channels(faulty, console_);
  tree_.write("T.TXT", "A\x1A" "B\r\nC");
  channels.open_for_reading("T.TXT", 2);
  EXPECT_EQ(channels.read_line(2), "A\x1A" "B");
  EXPECT_EQ(channels.read_line(2), "C");
  EXPECT_TRUE(channels.at_end(2));
  int reads = 0;
  // rfind with position 0 is a test for the prefix "read". The file has six bytes, A, Ctrl-Z, B,
  // CR, LF and C, so reading singly takes at least six calls; a buffered read would need fewer.
  for (const std::string& call : faulty.calls()) reads += call.rfind("read", 0) == 0;
  EXPECT_GE(reads, 6);  // one byte at a time
}

// The number depends on the call and on the kind of file as well as on the failure: access_denied
// gives 75 on a disk file but 57 on a device.
TEST_F(LineReader, HostFailuresBecomeErrorNumbers) {
  const struct {
    FakeCall call;
    HostFailure failure;
    bool device;
    int number;
  } cases[] = {
      {FakeCall::read, HostFailure::access_denied, false, 75},
      {FakeCall::read, HostFailure::sharing_violation, false, 70},
      {FakeCall::read, HostFailure::hardware_fault, false, 57},
      {FakeCall::read, HostFailure::drive_not_ready, false, 71},
      {FakeCall::read, HostFailure::hardware_fault, true, 57},
      {FakeCall::read, HostFailure::access_denied, true, 57},
      {FakeCall::raw_mode, HostFailure::hardware_fault, true, 57},
      {FakeCall::open, HostFailure::no_free_handle, false, 53},
      {FakeCall::open, HostFailure::unknown_unit, false, 68},
      {FakeCall::open, HostFailure::unknown_medium, false, 72},
      {FakeCall::open, HostFailure::no_memory, false, 7},
      {FakeCall::close, HostFailure::hardware_fault, false, 57},
      {FakeCall::close, HostFailure::access_denied, false, 75},
  };
  tree_.write("T.TXT", "A\r\nB\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // Built anew for each case, so that neither the planned failure nor a channel left open by it
    // reaches the next one.
    FaultyFileServices faulty(*files_);
    if (c.device) faulty.pretend_device("T.TXT");
    faulty.fail(c.call, c.failure);
    Channels channels(faulty, console_);
    // Open, end test, read and close all run inside, as the failure may surface in whichever of
    // them makes the failing call.
    EXPECT_EQ(raised_by([&] {
                channels.open_for_reading("T.TXT", 2);
                while (!channels.at_end(2)) channels.read_line(2);
                channels.close(2);
              }),
              c.number);
  }
}

// Any bytes as a file give lines or an error number, in both reading orders.
TEST_F(LineReader, AnyBytesGiveLinesOrAnErrorNumber) {
  std::uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0xFF;
  };
  // Picked for about two bytes in three, which makes line ends, NUL and Ctrl-Z frequent. It is an
  // array of characters and not a string, so sizeof counts just the nine listed.
  const char special[] = {'\r', '\n', '\0', '\x1A', 'M', 'A', 'I', 'L', ' '};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::size_t length = next() * (round % 7 + 1);
    for (std::size_t i = 0; i < length; ++i) {
      bytes += next() % 3 ? special[next() % sizeof special] : static_cast<char>(next());
    }
    tree_.write("T.TXT", bytes);
    std::size_t total = 0;
    const int error = raised_by([&] {
      channels_.open_for_reading("T.TXT", 2);
      // With the read first, a file that is empty or starts with Ctrl-Z raises 62, which is why 62
      // is accepted below.
      do total += channels_.read_line(2).size();
      while (!channels_.at_end(2));
    });
    // An error leaves the lambda with the channel open; without this close the next round would
    // get 55.
    channels_.close(2);
    EXPECT_TRUE(error == 0 || error == 62) << error;
    // Reading drops bytes but adds none, so the lines together cannot be longer than the file.
    EXPECT_LE(total, bytes.size());
  }
}

}  // namespace
}  // namespace zandrel
