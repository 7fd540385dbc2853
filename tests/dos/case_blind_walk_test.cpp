// The case-blind walk from DOS full paths to host entries, and its caches,
// over a fake directory tree that counts what was read.
#include "dos/case_blind_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/ascii.h"

namespace zandrel {
namespace {

// Host paths in '/' form under the root "/"; a path ending in '/' is a
// directory.
class FakeDirectoryTree final : public DirectoryReader {
 public:
  explicit FakeDirectoryTree(std::initializer_list<const char*> paths) {
    for (const char* path : paths) add(path);
  }
  void add(std::string path) {
    const bool directory = path.back() == '/';
    if (directory) path.pop_back();
    for (std::size_t cut = path.find('/', 1); cut != std::string::npos; cut = path.find('/', cut + 1)) {
      directories_.insert(path.substr(0, cut));
    }
    (directory ? directories_ : files_).insert(path);
  }
  void remove(const std::string& path) {
    std::erase_if(files_, [&](const std::string& p) { return p == path || p.starts_with(path + "/"); });
    std::erase_if(directories_, [&](const std::string& p) { return p == path || p.starts_with(path + "/"); });
  }
  void make_unreadable(const std::string& directory) { unreadable_.insert(directory); }
  int reads(const std::string& directory) const {
    auto at = reads_.find(directory);
    return at == reads_.end() ? 0 : at->second;
  }

  HostResult<std::vector<std::string>> read_names(const std::string& directory) override {
    ++reads_[directory];
    if (!is_directory(directory)) return HostError{HostFailure::path_not_found, directory};
    if (unreadable_.contains(directory)) return HostError{HostFailure::access_denied, directory};
    std::vector<std::string> names;
    const std::string prefix = directory == "/" ? "/" : directory + "/";
    for (const auto* set : {&files_, &directories_}) {
      for (const std::string& path : *set) {
        if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos) {
          names.push_back(path.substr(prefix.size()));
        }
      }
    }
    return names;
  }
  HostResult<bool> entry_exists(const std::string& directory, const std::string& name) override {
    const std::string path = join(directory, name);
    if (!is_directory(path.substr(0, std::max<std::size_t>(path.rfind('/'), 1)))) {
      return HostError{HostFailure::path_not_found, path};
    }
    return files_.contains(path) || directories_.contains(path);
  }
  std::string join(const std::string& directory, const std::string& name) const override {
    return directory == "/" ? "/" + name : directory + "/" + name;
  }
  std::string subdirectory(const std::string& parent, const std::string& name) override {
    return join(parent, name);
  }

 private:
  bool is_directory(const std::string& path) const {
    return path == "/" || directories_.contains(path);
  }
  std::set<std::string> files_;
  std::set<std::string> directories_;
  std::set<std::string> unreadable_;
  std::map<std::string, int> reads_;
};

DriveTable c_and_d() {
  DriveTable drives;
  drives.roots['C' - 'A'] = "/";
  drives.roots['D' - 'A'] = "/srv/fido";
  drives.current_directory = "\\";
  return drives;
}

TEST(DirectoryIndex, ExactNameFirstThenFirstCaseBlindInByteOrder) {
  DirectoryIndex index({"b.msg", "B.Msg", "17.msg", "\xC3\xA9.msg", "Mixed"});
  const struct {
    const char* name;
    std::optional<std::string> found;
  } cases[] = {
      {"17.MSG", "17.msg"},
      {"B.MSG", "B.Msg"},  // "B.Msg" sorts before "b.msg"
      {"b.msg", "b.msg"},
      {"MIXED", "Mixed"},
      {"\xC3\xA9.MSG", "\xC3\xA9.msg"},
      {"\xC3\x89.MSG", std::nullopt},  // bytes from 0x80 compare exactly
      {"18.MSG", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(index.find(c.name), c.found);
  }
}

// A lookup answers the same whatever came before it: in the upper-cased
// order a listing is read back in, in reverse, and repeated, each answer is
// the one a fresh index gives.
TEST(DirectoryIndex, AnswersDoNotDependOnTheLookupsBefore) {
  const std::vector<std::string> names = {"a.msg", "A.MSG", "A.msg", "b.msg", "B.Msg", "c.msg"};
  const std::vector<std::string> asked = {"A.MSG", "a.msg", "A.MsG", "B.MSG", "b.msg", "C.MSG",
                                          "D.MSG"};
  std::vector<std::string> order = asked;
  order.insert(order.end(), asked.rbegin(), asked.rend());
  order.insert(order.end(), asked.begin(), asked.end());
  DirectoryIndex index(names);
  for (const std::string& name : order) {
    SCOPED_TRACE(name);
    const DirectoryIndex fresh(names);
    EXPECT_EQ(index.find(name), fresh.find(name));
  }
}

// Names added and taken away after a case-blind lookup are found, or not,
// by the next one: the order of upper-cased names is made again.
TEST(DirectoryIndex, NamesAddedOrRemovedAfterALookupAreSeenByTheNext) {
  DirectoryIndex index({"b.msg", "d.msg"});
  EXPECT_EQ(index.find("B.MSG"), std::optional<std::string>("b.msg"));
  index.add("a.msg");
  index.add("C.msg");
  EXPECT_EQ(index.find("A.MSG"), std::optional<std::string>("a.msg"));
  EXPECT_EQ(index.find("C.MSG"), std::optional<std::string>("C.msg"));
  EXPECT_EQ(index.find("D.MSG"), std::optional<std::string>("d.msg"));
  index.erase("b.msg");
  EXPECT_EQ(index.find("B.MSG"), std::nullopt);
  EXPECT_EQ(index.find("D.MSG"), std::optional<std::string>("d.msg"));
}

// Through many names added and erased, spellings of one name among them,
// each lookup answers as a plain search of the names held would.
TEST(DirectoryIndex, ManyNamesAddedAndErasedAnswerAsAPlainSearch) {
  std::uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 16;
  };
  auto some_name = [&] {
    std::string name = std::to_string(next() % 300) + ".msg";
    for (char& c : name) {
      if (next() % 4 == 0) c = upper_ascii(c);
    }
    return name;
  };
  auto plain_search = [](const std::vector<std::string>& names, const std::string& name) {
    std::optional<std::string> first;
    for (const std::string& held : names) {
      if (held == name) return std::optional<std::string>(held);
      if (upper_ascii(held) == upper_ascii(name) && (!first || held < *first)) first = held;
    }
    return first;
  };
  std::vector<std::string> held;
  DirectoryIndex index(held);
  for (int round = 0; round < 3000; ++round) {
    const std::string name = some_name();
    const bool present = std::find(held.begin(), held.end(), name) != held.end();
    if (next() % 3 == 0) {
      index.erase(name);
      std::erase(held, name);
    } else {
      index.add(name);
      if (!present) held.push_back(name);
    }
    const std::string asked = some_name();
    ASSERT_EQ(index.find(asked), plain_search(held, asked)) << asked << " after round " << round;
  }
  ASSERT_FALSE(held.empty());
  for (const std::string& name : held) {
    EXPECT_EQ(index.position_of(name).has_value(), true) << name;
    EXPECT_EQ(index.names()[*index.position_of(name)], name);
  }
}

// Names are hashed and compared a word at a time, the last word
// overlapping the one before: names of every length up to three words,
// alike but for one byte at each place, and spelled in either case, are
// each found as a plain search of the names held would find them.
TEST(DirectoryIndex, NamesOfEveryLengthAnswerAsAPlainSearch) {
  std::uint32_t seed = 1979;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 16;
  };
  // For each length, the name of all a's and those with a b at one place.
  std::vector<std::string> bases;
  for (std::size_t length = 1; length <= 24; ++length) {
    bases.emplace_back(length, 'a');
    for (std::size_t at = 0; at < length; ++at) {
      bases.emplace_back(length, 'a');
      bases.back()[at] = 'b';
    }
  }
  auto spelled = [&](std::string name) {
    for (char& c : name) {
      if (next() % 2 == 0) c = upper_ascii(c);
    }
    return name;
  };
  std::vector<std::string> held;
  for (const std::string& base : bases) {
    for (int copy = 0; copy < 2; ++copy) {
      std::string name = spelled(base);
      if (std::find(held.begin(), held.end(), name) == held.end()) held.push_back(name);
    }
  }
  const DirectoryIndex index(held);
  auto plain_search = [&held](const std::string& name) {
    std::optional<std::string> first;
    for (const std::string& listed : held) {
      if (listed == name) return std::optional<std::string>(listed);
      if (upper_ascii(listed) == upper_ascii(name) && (!first || listed < *first)) first = listed;
    }
    return first;
  };
  for (const std::string& base : bases) {
    for (int asked = 0; asked < 4; ++asked) {
      const std::string name = asked == 0 ? held[next() % held.size()] : spelled(base);
      ASSERT_EQ(index.find(name), plain_search(name)) << name;
      const auto at = index.position_of(name);
      const bool listed = std::find(held.begin(), held.end(), name) != held.end();
      ASSERT_EQ(at.has_value(), listed) << name;
      if (at) {
        ASSERT_EQ(index.names()[*at], name);
      }
    }
    // Longer or shorter by a byte is another name.
    ASSERT_EQ(index.find(base + "c"), std::nullopt) << base;
  }
}

TEST(CaseBlindWalk, FullPathsLandOnTheirHostEntries) {
  FakeDirectoryTree tree{"/net/17.msg", "/Net/18.msg", "/srv/fido/mail/1.MSG", "/empty/",
                         "/file"};
  const struct {
    const char* full_path;
    std::optional<HostFailure> failure;
    std::string path;  // the host path, or the one the failure names
    bool found;
  } cases[] = {
      {"C:\\NET\\17.MSG", std::nullopt, "/Net/17.MSG", false},  // "Net" sorts first
      {"C:\\Net\\18.MSG", std::nullopt, "/Net/18.msg", true},
      {"C:\\net\\17.msg", std::nullopt, "/net/17.msg", true},  // the exact name first
      {"c:/net//17.MSG", std::nullopt, "/net/17.msg", true},  // empty components passed over
      {"D:\\MAIL\\1.MSG", std::nullopt, "/srv/fido/mail/1.MSG", true},
      {"C:\\EMPTY\\X", std::nullopt, "/empty/X", false},
      {"C:\\", std::nullopt, "/", true},
      {"C:\\NOPE\\X", HostFailure::path_not_found, "/NOPE", false},
      {"C:\\FILE\\X", HostFailure::path_not_found, "/file/X", false},
      {"Q:\\X", HostFailure::unknown_unit, "", false},
      {"NET\\X", HostFailure::bad_name, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full_path);
    CaseBlindWalk walk(tree, c_and_d());
    auto location = walk.locate(c.full_path);
    ASSERT_EQ(location.ok(), !c.failure);
    if (c.failure) {
      EXPECT_EQ(location.error().failure, *c.failure);
      EXPECT_EQ(location.error().host_path, c.path);
    } else {
      EXPECT_EQ(walk.path_of(location.value()), c.path);
      EXPECT_EQ(location.value().found, c.found);
    }
  }
}

TEST(CaseBlindWalk, OneReadServesEveryFileOfADirectory) {
  FakeDirectoryTree tree{"/net/1.msg", "/net/2.msg", "/net/3.msg"};
  CaseBlindWalk walk(tree, c_and_d());
  for (const char* name : {"C:\\NET\\1.MSG", "C:\\NET\\2.MSG", "C:\\NET\\3.MSG", "C:\\NET\\1.MSG"}) {
    ASSERT_TRUE(walk.locate(name).value().found) << name;
  }
  EXPECT_EQ(tree.reads("/"), 1);
  EXPECT_EQ(tree.reads("/net"), 1);
}

TEST(CaseBlindWalk, CachedMissIsCheckedAgainstTheHost) {
  FakeDirectoryTree tree{"/net/1.msg"};
  CaseBlindWalk walk(tree, c_and_d());
  EXPECT_FALSE(walk.locate("C:\\NET\\2.MSG").value().found);
  tree.add("/net/2.msg");  // appears after the directory was read
  auto again = walk.locate("C:\\NET\\2.MSG");
  EXPECT_TRUE(again.value().found);
  EXPECT_EQ(walk.path_of(again.value()), "/net/2.msg");
  EXPECT_EQ(tree.reads("/net"), 2);
}

TEST(CaseBlindWalk, WhatTheProgramRemovesOrCreatesUpdatesTheCache) {
  FakeDirectoryTree tree{"/net/1.msg"};
  CaseBlindWalk walk(tree, c_and_d());
  const Location first = walk.locate("C:\\NET\\1.MSG").value();
  tree.remove("/net/1.msg");
  walk.removed(first);
  // A stale hit would send the next open to a file that is gone.
  EXPECT_FALSE(walk.locate("C:\\NET\\1.MSG").value().found);

  const Location dirfile = walk.locate("C:\\NET\\DIRFILE").value();
  tree.add("/net/DIRFILE");
  walk.added(dirfile);
  const int reads = tree.reads("/net");
  EXPECT_TRUE(walk.locate("C:\\NET\\DIRFILE").value().found);
  EXPECT_EQ(tree.reads("/net"), reads);
}

TEST(CaseBlindWalk, ListingReadServesLaterLookupsAndAFailedOneIsForgotten) {
  FakeDirectoryTree tree{"/net/1.msg"};
  CaseBlindWalk walk(tree, c_and_d());
  ASSERT_EQ(walk.locate_directory("C:\\NET\\").value(), "/net");
  walk.refresh("/net", DirectoryIndex({"1.msg", "7.Msg"}));
  EXPECT_EQ(walk.path_of(walk.locate("C:\\NET\\7.MSG").value()), "/net/7.Msg");
  EXPECT_EQ(tree.reads("/net"), 0);

  walk.forget("/net");
  EXPECT_FALSE(walk.locate("C:\\NET\\7.MSG").value().found);
  EXPECT_EQ(tree.reads("/net"), 1);
}

TEST(CaseBlindWalk, UnreadableDirectoryFindsOnlyTheExactName) {
  FakeDirectoryTree tree{"/locked/a.txt"};
  tree.make_unreadable("/locked");
  CaseBlindWalk walk(tree, c_and_d());
  EXPECT_TRUE(walk.locate("C:\\LOCKED\\a.txt").value().found);
  EXPECT_FALSE(walk.locate("C:\\LOCKED\\A.TXT").value().found);
}

TEST(CaseBlindWalk, DirectoryGoneFromTheLastWalkIsWalkedAgain) {
  FakeDirectoryTree tree{"/net/1.msg", "/net/2.msg"};
  CaseBlindWalk walk(tree, c_and_d());
  ASSERT_TRUE(walk.locate("C:\\NET\\1.MSG").ok());
  tree.remove("/net");
  walk.forget("/net");
  auto gone = walk.locate("C:\\NET\\2.MSG");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().failure, HostFailure::path_not_found);
  EXPECT_EQ(walk.locate_directory("C:\\NOPE").error().failure, HostFailure::path_not_found);
}

}  // namespace
}  // namespace zandrel
