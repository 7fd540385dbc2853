/*
 * Gives a test case one set of disk operations over two hosts: a temporary tree on the real file
 * system, and a file system kept in memory. CaseDisk::make picks the host, and both take paths
 * relative to the top of the case's tree. A set-up step that returns a string gives an empty one
 * when it is done, otherwise the reason it cannot be had here. On the real host some steps only
 * record what is wanted and settle carries it out, so settle belongs after the set-up and before a
 * run over files() or fresh_files().
 */
#include "support/case_disk.h"

#include <filesystem>
#include <map>
#include <set>

#include "dos/dos_files.h"
#include "support/host_abilities.h"
#include "support/host_fixture.h"
#include "support/host_names.h"
#include "support/lock_holder.h"
#include "support/memory_files.h"
#include "support/temp_tree.h"

namespace zandrel::testing {

namespace fs = std::filesystem;

namespace {

// Searches again from the start after each replacement until no "{}" is left: with /top as the
// top, "{}/net" becomes "/top/net".
std::string with_top(std::string text, const std::string& top) {
  for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, top);
  return text;
}

// Content, links and locks are made at once, but denials and sticky bits are only noted by
// relative path. They become permissions in settle, when the whole tree is there to be walked.
class RealDisk final : public CaseDisk {
 public:
  // settings_ is built from tree_, which works only because tree_ is declared before it: members
  // are initialised in the order of their declaration.
  RealDisk(const std::string& drive_c, const std::string& work_in)
      : settings_(settings_for(tree_, work_in)) {
    // An empty `drive_c` leaves drive C as settings_for gave it.
    if (!drive_c.empty()) settings_.set("ZANDREL_DRIVE_C", tree_ / drive_c);
  }

  void write(const std::string& path, const std::string& bytes) override { tree_.write(path, bytes); }
  void make_directory(const std::string& path) override { tree_.make_directory(path); }
  void remove(const std::string& path) override { fs::remove_all(host_entry(tree_.path(), path)); }
  // Copies and then removes, so what stands at `to` is made of new entries, while rename keeps the
  // entries themselves. A host that refuses the removal is asked first, so a refusal leaves the
  // tree as it was.
  std::string move_away(const std::string& from, const std::string& to) override {
    if (std::string refused = held_directory_removal(); !refused.empty()) return refused;
    fs::copy(host_entry(tree_.path(), from), host_entry(tree_.path(), to), fs::copy_options::recursive);
    fs::remove_all(host_entry(tree_.path(), from));
    return {};
  }
  void rename(const std::string& from, const std::string& to) override {
    fs::rename(host_entry(tree_.path(), from), host_entry(tree_.path(), to));
  }
  // This returns nothing, so a refusal waits in refused_, and one already there is kept. The path
  // is noted even so, because open_to_others sets every permission afresh and has to leave the
  // write bits out again. The call is qualified since the plain name would find this member.
  void make_read_only(const std::string& path) override {
    // What the file system would not keep is said when the case settles.
    const std::string refused = testing::make_read_only(host_entry(tree_.path(), path).string());
    if (refused_.empty()) refused_ = refused;
    read_only_.insert(path);
  }
  std::string set_time(const std::string& path, std::int64_t seconds) override {
    return set_modified_time(host_entry(tree_.path(), path).string(), seconds);
  }
  std::string read(const std::string& path) override { return tree_.read(path); }
  bool exists(const std::string& path) override { return tree_.exists(path); }
  std::string host_path(const std::string& path) override {
    return path.empty() ? tree_.path() : fs::path(tree_ / path).make_preferred().string();
  }

  // An exclusive lock is taken with flock, any other kind as an fcntl read lock. The holder stays
  // in locks_ for as long as the disk lives.
  std::string lock_by_another(const std::string& path, LockKind kind) override {
    locks_.push_back(std::make_unique<LockHolder>(
        tree_ / path, kind == LockKind::exclusive ? OtherLock::flock_exclusive : OtherLock::fcntl_read));
    return {};
  }
  std::string make_link(const std::string& path, const std::string& target) override {
    return make_symbolic_link(tree_ / target, tree_ / path);
  }
  std::string make_pipe(const std::string& path) override { return make_named_pipe(tree_ / path); }
  std::string make_hidden(const std::string& path) override { return testing::make_hidden(tree_ / path); }
  std::string make_full(const std::string& directory) override {
    return mount(directory, Medium::full);
  }
  std::string make_read_only_medium(const std::string& directory) override {
    return mount(directory, Medium::read_only);
  }
  // Takes effect only in settle, so the case can still write the entry after this call. It also
  // turns the whole run into one made as another user, since the entry's owner keeps its write
  // permission.
  std::string deny_writing(const std::string& path) override {
    as_another_user_ = true;
    denied_writing_.insert(path);
    return {};
  }
  std::string deny_opening(const std::string& path) override {
    as_another_user_ = true;
    denied_opening_.insert(path);
    return {};
  }
  std::string deny_search(const std::string& directory) override {
    as_another_user_ = true;
    denied_search_.insert(directory);
    return {};
  }
  std::string make_append_only(const std::string& directory) override {
    return append_only_directory(tree_ / directory, attributes_);
  }
  // Each call adds a slot of its own to immutable_ for immutable_entry to fill, so that one case
  // can hold several such entries.
  std::string make_immutable(const std::string& path) override {
    return immutable_entry(host_entry(tree_.path(), path).string(), immutable_.emplace_back());
  }
  std::string make_sticky(const std::string& directory) override {
    as_another_user_ = true;
    sticky_.insert(directory);
    return {};
  }
  // What the test makes is its own user's, and the run is made as another.
  std::string own_by_another(const std::string&) override {
    as_another_user_ = true;
    return {};
  }
  // What only a program started from outside can be given: a lock table
  // out of sight, and a file size limit of its process.
  std::string hide_locks() override {
    return "the lock table is out of sight on a real host for a started run only";
  }
  std::string limit_file_size(std::uint64_t) override {
    return "a file size limit is set on a real host for a started run only";
  }
  std::string removes_open_files() override { return open_file_removal(); }
  std::string set_drive(char drive, const std::string& value) override {
    settings_.set(std::string("ZANDREL_DRIVE_") + drive, with_top(value, tree_.path()));
    return {};
  }
  // Needs settings_.working_directory to be set. The host is asked first, and a refusal removes
  // nothing.
  std::string remove_working_directory() override {
    if (std::string refused = working_directory_removal(); !refused.empty()) return refused;
    fs::remove_all(*settings_.working_directory);
    return {};
  }

  // Carries out what the set-up put off, and gives the first refusal met or an empty string. The
  // order counts: the small disk is filled or made read-only once the case's content is on it, and
  // permissions come last.
  std::string settle() override {
    if (!refused_.empty()) return refused_;
    if (small_) {
      const bool done = medium_ == Medium::full ? small_->fill() : small_->make_read_only();
      if (!done) return "the small file system could not be filled or made read-only";
    }
    // Without another user the permissions are left as they were made, and a read-only file has
    // had its own since make_read_only. The call may set refused_, which is why that is returned
    // again below.
    if (as_another_user_) open_to_others();
    return refused_;
  }

  bool tells_removal() override { return removal_told(tree_.path()); }
  FileServices& files() override {
    // Built at the first call and kept, so later calls share one object; fresh_files builds a new
    // one over the same tree each time.
    if (!files_) files_ = make_real_files(settings_);
    return *files_;
  }
  std::unique_ptr<FileServices> fresh_files() override { return make_real_files(settings_); }

  std::optional<InProcessOutcome> run(FileServices& files, std::string& refusal,
                                      RunMode mode) override {
    // `refusal` is handed on only here; a run made as the test's own user leaves it untouched.
    if (as_another_user_) return run_as_another_user(files, refusal, mode);
    return run_over(files, mode);
  }

 private:
  enum class Medium { full, read_only };

  // One small disk is kept for a case: a second call replaces it and its medium. The disk is only
  // mounted here, so that the case can still put files on it before settle fills it or makes it
  // read-only. If none was mounted, settle passes over it.
  std::string mount(const std::string& directory, Medium medium) {
    tree_.make_directory(directory);
    std::string refusal;
    small_ = mount_small_disk(tree_ / directory, refusal);
    medium_ = medium;
    return refusal;
  }

  // The user the run is made as may write and search everything but what
  // the case denies it.
  void open_to_others() {
    // Works out the mode of one entry from the sets, which are searched by the exact string: a
    // path has to be noted as the walk gives it, such as "net/2.MSG", with forward slashes and
    // none at the end.
    auto allow = [this](const std::string& relative, bool directory) {
      // Directories start at 0777 and files at 0766, so group and others may read and write.
      fs::perms perms = directory ? fs::perms::all : fs::perms::owner_all | fs::perms::group_read |
                                                         fs::perms::group_write | fs::perms::others_read |
                                                         fs::perms::others_write;
      // Leaves write permission to the owner alone: 0755 for a directory, 0644 for a file.
      if (denied_writing_.contains(relative)) {
        perms = directory ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec
                          : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read;
      }
      // The denials replace the mode and do not add up: for a path in several sets the last one
      // tested wins, search over opening over writing.
      if (denied_opening_.contains(relative)) perms = fs::perms::owner_all;
      // 0744 lets others list the names in the directory but not reach the entries behind them.
      if (denied_search_.contains(relative)) {
        perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
      }
      // A read-only file stays one: no write permission for anyone.
      if (read_only_.contains(relative)) {
        // Takes bits away from whatever was chosen above, so it holds together with a denial: 0766
        // becomes 0544, and 0644 becomes 0444.
        perms &= ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
      }
      if (sticky_.contains(relative)) perms |= fs::perms::sticky_bit;
      const std::string refused = set_permissions(host_entry(tree_.path(), relative).string(), perms);
      if (refused_.empty()) refused_ = refused;
    };
    // The walk below does not give the top itself, so it is done here under the empty path. Every
    // directory mode above keeps the owner's read and search permission, so the test's user can
    // still walk down after a directory is changed.
    allow("", true);
    for (const auto& entry : fs::recursive_directory_iterator(tree_.path())) {
      const std::string relative = entry.path().lexically_relative(tree_.path()).generic_string();
      // A link gets no mode of its own, and the walk does not go down through one. A target inside
      // the tree is met under its own path.
      if (!entry.is_symlink()) allow(relative, entry.is_directory());
    }
  }

  // Declared first and so destroyed last: the locks, the small disk and the attributes kept below
  // all go before the tree they stand in.
  TempTree tree_;
  HostSettings settings_;
  std::vector<std::unique_ptr<LockHolder>> locks_;
  std::unique_ptr<SmallDisk> small_;
  Medium medium_ = Medium::full;
  // Set by each denial, by make_sticky and by own_by_another. It decides both whether settle opens
  // the tree to others and which way run goes.
  bool as_another_user_ = false;
  std::set<std::string> denied_writing_;
  std::set<std::string> denied_opening_;
  std::set<std::string> denied_search_;
  std::set<std::string> read_only_;
  std::set<std::string> sticky_;
  std::string refused_;  // the first permission the file system did not keep
  std::unique_ptr<FileServices> files_;
  std::unique_ptr<Attributes> attributes_;
  std::vector<std::unique_ptr<Attributes>> immutable_;
};

// The tree of the memory host stands below /top, so that its top is an
// entry like any other.
class MemoryDisk final : public CaseDisk {
 public:
  // disk_ is built from the working directory in settings_, so settings_ has to stay declared
  // before it and memory_settings has to set that directory. An empty `drive_c` or `work_in`
  // stands for /top itself.
  MemoryDisk(const std::string& drive_c, const std::string& work_in)
      : settings_(memory_settings(at(drive_c), at(work_in))), disk_(*settings_.working_directory) {
    disk_.add_directory("/top");
  }

  void write(const std::string& path, const std::string& bytes) override {
    disk_.add_file(at(path), bytes);
  }
  void make_directory(const std::string& path) override { disk_.add_directory(at(path)); }
  void remove(const std::string& path) override { disk_.remove_tree(at(path)); }
  std::string move_away(const std::string& from, const std::string& to) override {
    disk_.copy_tree(at(from), at(to));
    disk_.remove_tree(at(from));
    return {};
  }
  void rename(const std::string& from, const std::string& to) override {
    disk_.move_tree(at(from), at(to));
  }
  void make_read_only(const std::string& path) override { disk_.set_read_only(at(path)); }
  std::string set_time(const std::string& path, std::int64_t seconds) override {
    disk_.set_modified(at(path), seconds);
    return {};
  }
  // A missing file reads as empty here; exists tells the two apart.
  std::string read(const std::string& path) override { return disk_.file(at(path)).value_or(""); }
  bool exists(const std::string& path) override { return disk_.exists(at(path)); }
  std::string host_path(const std::string& path) override { return at(path); }

  std::string lock_by_another(const std::string& path, LockKind kind) override {
    disk_.lock_by_another(at(path), kind);
    return {};
  }
  std::string make_link(const std::string& path, const std::string& target) override {
    disk_.add_link(at(path), at(target));
    return {};
  }
  std::string make_pipe(const std::string& path) override {
    disk_.add_device(at(path), EntryKind::other);
    return {};
  }
  std::string make_hidden(const std::string& path) override {
    disk_.set_hidden(at(path));
    return {};
  }
  std::string make_full(const std::string& directory) override {
    disk_.add_directory(at(directory));
    // The mark is set at once, where the real host waits for settle, which has nothing left to do
    // here.
    disk_.set_full(at(directory));
    return {};
  }
  std::string make_read_only_medium(const std::string& directory) override {
    disk_.add_directory(at(directory));
    disk_.set_read_only_medium(at(directory));
    return {};
  }
  std::string deny_writing(const std::string& path) override {
    disk_.deny_writing(at(path));
    return {};
  }
  std::string deny_opening(const std::string& path) override {
    disk_.deny_opening(at(path));
    return {};
  }
  std::string deny_search(const std::string& directory) override {
    disk_.deny_search(at(directory));
    return {};
  }
  std::string make_append_only(const std::string& directory) override {
    disk_.set_append_only(at(directory));
    return {};
  }
  std::string make_immutable(const std::string& path) override {
    disk_.set_immutable(at(path));
    return {};
  }
  std::string make_sticky(const std::string& directory) override {
    disk_.set_sticky(at(directory));
    return {};
  }
  std::string own_by_another(const std::string& path) override {
    disk_.set_owned_by_another(at(path));
    return {};
  }
  std::string hide_locks() override {
    disk_.hide_locks();
    return {};
  }
  std::string limit_file_size(std::uint64_t bytes) override {
    disk_.set_file_size_limit(bytes);
    return {};
  }
  std::string removes_open_files() override { return {}; }
  std::string set_drive(char drive, const std::string& value) override {
    settings_.set(std::string("ZANDREL_DRIVE_") + drive, with_top(value, at("")));
    return {};
  }
  std::string remove_working_directory() override {
    disk_.remove_tree(*settings_.working_directory);
    return {};
  }
  std::string settle() override { return {}; }

  bool tells_removal() override { return true; }
  FileServices& files() override {
    if (!files_) files_ = std::make_unique<DosFiles>(disk_, memory_drives(disk_, settings_));
    return *files_;
  }
  std::unique_ptr<FileServices> fresh_files() override {
    // Another set of services over the same disk_, so it meets whatever earlier runs left there.
    return std::make_unique<DosFiles>(disk_, memory_drives(disk_, settings_));
  }
  std::optional<InProcessOutcome> run(FileServices& files, std::string&, RunMode mode) override {
    return run_over(files, mode);
  }

 private:
  // Turns a case's path into one of the memory host, dropping slashes at the end: "net/" becomes
  // "/top/net", and an empty path or "/" becomes "/top".
  static std::string at(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path.empty() ? "/top" : "/top/" + path;
  }

  HostSettings settings_;
  MemoryFileSystem disk_;
  // Built over disk_ and declared after it, so it is destroyed first.
  std::unique_ptr<DosFiles> files_;
};

}  // namespace

// Replaces each {path} by what host_path gives for it, from left to right. On the memory host
// "{net/1.MSG}" becomes "/top/net/1.MSG", and "{}" becomes "/top".
std::string CaseDisk::filled_in(std::string text) {
  for (std::size_t open; (open = text.find('{')) != std::string::npos;) {
    const std::size_t close = text.find('}', open);
    text.replace(open, close + 1 - open, host_path(text.substr(open + 1, close - open - 1)));
  }
  return text;
}

std::string host_kind_name(HostKind kind) {
  return kind == HostKind::memory ? "MemoryHost" : "RealHost";
}

// The caller owns the disk, and with it the tree, locks and services it holds. Every kind but
// memory gets the real host.
std::unique_ptr<CaseDisk> CaseDisk::make(HostKind kind, const std::string& drive_c,
                                         const std::string& work_in) {
  if (kind == HostKind::memory) return std::make_unique<MemoryDisk>(drive_c, work_in);
  return std::make_unique<RealDisk>(drive_c, work_in);
}

}  // namespace zandrel::testing
