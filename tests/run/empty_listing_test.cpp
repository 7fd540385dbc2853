// A run whose MAIL line names no message files still reports "No Netmail
// messages to process." and ends with 0, and standard error says what the
// sysop wrote wrong: a directory that holds other files and no *.MSG (the
// inbound of packets), or a value the DOS name rules refuse, naming the
// character or the part they refuse. The same rows run over the real host
// on a temporary tree and over the memory host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/case_disk.h"
#include "support/host_names.h"
#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

struct EmptyCase {
  const char* what;
  const char* mail;                  // the MAIL line's value
  // Made below the top: a name ending in / is a directory, "link>target" a
  // symbolic link to target.
  std::vector<std::string> entries;
  // The line on standard error after "zandrel: "; {path} stands for the
  // host path of the entry at path below the top. Empty: nothing is said.
  std::string said;
  // What is said instead where the real host does not tell where a
  // symbolic link leads; empty: the same.
  std::string said_without_link_target = "";
};

const EmptyCase kCases[] = {
    {"a directory of packets and no messages", "C:\\PKT\\", {"pkt/B.PKT", "pkt/a.pkt", "pkt/tmp/"},
     "mail directory C:\\PKT\\ ({pkt}) holds no *.MSG file but 3 other entries, the first in "
     "listing order a.pkt"},
    {"a directory of one other file", "C:\\PKT\\", {"pkt/inbound.pkt"},
     "mail directory C:\\PKT\\ ({pkt}) holds no *.MSG file but 1 other entry, inbound.pkt"},
    {"an empty mail directory", "C:\\PKT\\", {"pkt/"}, ""},
    // A directory that is not there is a path not found, and a path not
    // found is a mail directory that does not exist; the run has nothing to do.
    {"a mail directory that does not exist", "C:\\NETX\\", {},
     "mail directory C:\\NETX\\ was not found ({NETX})"},
    {"a mail directory below one that does not exist", "C:\\NONE\\NET\\", {},
     "mail directory C:\\NONE\\NET\\ was not found ({NONE})"},
    {"a mail directory that is a symbolic link to a directory that is gone", "C:\\MAIL\\",
     {"mail>gone"},
     "mail directory C:\\MAIL\\ was not found: {mail} is a symbolic link to {gone}, which does "
     "not exist",
     "mail directory C:\\MAIL\\ was not found ({MAIL})"},
    {"other files beside a message name DOS cannot hold", "C:\\PKT\\",
     {"pkt/a.pkt", "pkt/123456789.MSG"},
     "1 entry of the mail directory that ends in .MSG was not listed and not flagged: 1 name DOS "
     "cannot hold (123456789.MSG)"},
    {"a drive that is no letter", "1:\\NET\\", {},
     "mail directory 1:\\NET\\ is not a valid DOS path: 1: names no drive: a drive is a letter "
     "from A to Z"},
    {"a character DOS names may not hold", "C:\\N+T\\", {},
     "mail directory C:\\N+T\\ is not a valid DOS path: a DOS name may not hold '+'"},
    {"a part that begins with a dot", "C:\\.NET\\", {},
     "mail directory C:\\.NET\\ is not a valid DOS path: .NET begins with a dot; only . and .. "
     "may"},
    {"a part with two dots", "C:\\N.E.T\\", {},
     "mail directory C:\\N.E.T\\ is not a valid DOS path: N.E.T has two dots; a DOS name has one "
     "at most"},
    {"a part that goes above the root", "C:\\..\\NET\\", {},
     "mail directory C:\\..\\NET\\ is not a valid DOS path: .. would go above the root of the "
     "drive"},
};

class EmptyListing : public ::testing::TestWithParam<std::tuple<HostKind, const EmptyCase*>> {};

TEST_P(EmptyListing, WhyNothingWasFoundIsSaid) {
  const auto [kind, row] = GetParam();
  const EmptyCase& c = *row;
  std::unique_ptr<CaseDisk> disk = CaseDisk::make(kind);
  disk->write("CONFIG.DOG", std::string("MAIL ") + c.mail + "\r\n");
  disk->write("net/1.MSG", patterned_bytes(500));
  for (const std::string& entry : c.entries) {
    if (entry.back() == '/') {
      disk->make_directory(entry.substr(0, entry.size() - 1));
    } else if (const auto arrow = entry.find('>'); arrow != std::string::npos) {
      const std::string refused = disk->make_link(entry.substr(0, arrow), entry.substr(arrow + 1));
      if (!refused.empty()) GTEST_SKIP() << refused;
    } else {
      disk->write(entry, patterned_bytes(500));
    }
  }
  std::string refusal = disk->settle();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  const std::optional<InProcessOutcome> outcome = disk->run(disk->files(), refusal);
  if (!outcome) GTEST_SKIP() << refusal;

  EXPECT_EQ(outcome->status, 0);
  EXPECT_EQ(outcome->out, no_messages_report());
  const std::string& said = kind == HostKind::real && !link_targets_told() &&
                                    !c.said_without_link_target.empty()
                                ? c.said_without_link_target
                                : c.said;
  EXPECT_EQ(outcome->err, said.empty() ? "" : "zandrel: " + disk->filled_in(said) + "\n");
  EXPECT_EQ(disk->read("net/1.MSG"), patterned_bytes(500));
  for (const std::string& entry : c.entries) {
    if (entry.back() != '/' && entry.find('>') == std::string::npos) {
      EXPECT_EQ(disk->read(entry), patterned_bytes(500)) << entry;
    }
  }
  EXPECT_FALSE(disk->exists("DIRFILE"));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EmptyListing,
    ::testing::Combine(::testing::Values(HostKind::memory, HostKind::real),
                       ::testing::ValuesIn(rows_of(kCases))),
    [](const auto& info) { return host_row_name(info); });

}  // namespace
}  // namespace zandrel
