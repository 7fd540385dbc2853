// The DOS file rules, written once over any host's mechanisms: full paths
// taken to host entries by the case-blind walk, which entries each kind of
// open accepts and what each refusal is, the read-only attribute, other
// programs' locks as sharing, a file that vanished or a directory that
// went, how a file is written whole and removed again, the directories
// held open, and the causes a diagnostic names.
#pragma once

#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/case_blind_walk.h"
#include "dos/directory_index.h"
#include "dos/drive_table.h"
#include "platform/host_file_system.h"
#include "dos/file_services.h"

namespace zandrel {

// What another program holds on a file, as the host told of it: a lock of
// either kind, or an open that shares the file with others only so far.
enum class OthersHold { shared_lock, exclusive_lock, share_mode };
// Whether the file could still be read beside that hold.
enum class Reading { allowed, refused };

// The refusal that another program's `hold` gives an open for `access`, as
// the cause of a sharing violation; nullopt when the hold is not in the
// way of that open. An exclusive lock stands in the way of every open, a
// shared lock of an open that writes; a share mode that still lets the file
// be read denies writing alone, one that does not shares it with no one.
// The run and the dry run take every lock verdict from here, by the three
// below.
std::optional<HostCause> hold_in_the_way(OthersHold hold, Reading reading, Access access);

// `refused`, what a lock of `kind` met, with the cause of a sharing
// violation named from the lock the system said stands in its way; as it
// came when the system said nothing of one, or told of one that could not
// refuse this lock.
HostError lock_refused(HostError refused, LockKind kind);

// The hold that a sharing violation which refused an open shows, where the
// system did not tell a lock's kind: a share mode where it said so (the
// cause share_mode), otherwise a lock, a shared one when `reading` is still
// allowed.
OthersHold hold_refusing(HostCause cause, Reading reading);

// Another program's hold in the way of an open for `access` of a file that
// a look found to be what `facts` say (EntryFacts::reading, others_lock),
// as the cause of the sharing violation it gives; nullopt when none is
// told. A read the system refused for sharing is a hold that lets nobody
// read the file.
std::optional<HostCause> looked_hold_in_the_way(const EntryFacts& facts, Access access);

// What the host's report for a directory the run sought means: a
// directory that is not there, although the one that should hold it is, is
// a path not found, as a missing directory on the way to any name is. Every
// other report stays as the host made it. The run and the dry run take
// every missing directory through here; no host makes it path not found.
HostError directory_sought(HostError error);

class DosFiles;

// A file DosFiles opened, or looked at for a dry run, or wrote whole: the
// host's open file, the directory it was opened in and its name there, and
// where the run reads and writes it.
class OpenDosFile final : public DosFile {
 public:
  ~OpenDosFile() override = default;

  const EntryFacts& facts() const override { return facts_; }
  const std::string& host_path() const override;
  const std::string& untold() const override { return untold_; }
  HostResult<Done> set_raw_mode() override;
  HostResult<std::size_t> read(std::span<char> buffer) override;
  HostResult<Done> seek(std::uint64_t offset) override;
  HostResult<std::size_t> write(std::string_view bytes) override;
  HostResult<Done> remove() override;
  HostResult<Done> close() override;

  // A file let go leaves its storage to the DosFiles that opened it, for
  // the next file it opens: a file is opened for every message.
  void operator delete(OpenDosFile* file, std::destroying_delete_t);

 private:
  friend class DosFiles;
  OpenDosFile(DosFiles& files, std::unique_ptr<HostFile>&& host,
              std::shared_ptr<HostDirectory>&& directory, Location&& location,
              const EntryFacts& facts, Access access, Intent intent)
      : files_(files),
        host_(std::move(host)),
        directory_(std::move(directory)),
        location_(std::move(location)),
        facts_(facts),
        access_(access),
        intent_(intent) {}

  DosFiles& files_;
  std::unique_ptr<HostFile> host_;  // none once closed
  std::shared_ptr<HostDirectory> directory_;
  Location location_;  // where its name stands
  EntryFacts facts_;   // as the open found them
  Access access_;
  Intent intent_;
  // As diagnostics show it: made from the location the first time it is
  // asked for, since only a diagnostic needs it.
  mutable std::string host_path_;
  std::string untold_;
  std::uint64_t position_ = 0;       // where the next write goes
  std::uint64_t read_position_ = 0;  // where the next read of a disk file starts
};

class DosFiles final : public FileServices, private DirectoryReader {
 public:
  // The rules over `host`, with the drives of `drives`. The working
  // directory is opened now; when it cannot be, every name in it fails
  // with what the host said.
  DosFiles(HostFileSystem& host, DriveTable&& drives);
  // The same, owning the host.
  DosFiles(std::unique_ptr<HostFileSystem> host, DriveTable&& drives);
  ~DosFiles() override;
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  char current_drive() const override { return walk_.drives().current_drive; }
  std::optional<std::string> current_directory(char drive) const override {
    return walk_.drives().directory_of(drive);
  }
  std::string why_unavailable(char drive) const override {
    return walk_.drives().why_unavailable(drive);
  }
  std::vector<std::string> unread_settings() const override {
    return walk_.drives().unread_settings();
  }
  std::string host_path_of_name(char drive, std::string_view rest) const override;

  // A failure leaves these calls, as it leaves the calls of the files
  // opened, with its host path as diagnostics show it (show()): inside,
  // every path is as the host spells it, named by the host call that failed
  // or by the rule that refused.
  HostResult<std::unique_ptr<DosFile>> open(const std::string& full_path, Access access,
                                            OpenKind kind, Intent intent = Intent::act) override {
    auto opened = open_entry(full_path, access, kind, intent);
    show(opened);
    return opened;
  }
  std::string host_path(const std::string& full_path) override;
  HostResult<Done> remove(const std::string& full_path) override {
    auto removed = remove_entry(full_path);
    show(removed);
    return removed;
  }
  HostResult<std::vector<DirEntry>> list_directory(const std::string& full_dir,
                                                    const NameFilter& wanted) override {
    auto listed = list_entries(full_dir, wanted);
    show(listed);
    return listed;
  }
  HostResult<Written> replace_file(const std::string& full_path, std::string_view content,
                                   Intent intent = Intent::act) override {
    auto written = write_whole(full_path, content, intent);
    show(written);
    return written;
  }
  HostResult<std::uint64_t> free_bytes(char drive) override {
    auto room = room_on(drive);
    show(room);
    return room;
  }

 private:
  friend class OpenDosFile;
  using Directory = std::shared_ptr<HostDirectory>;

  // An entry reached for an open or a look, and what it is.
  struct Reached {
    std::unique_ptr<HostFile> file;
    EntryFacts facts;
    Directory directory;  // the one it was reached in
  };
  // Where a name lands, in the directory that holds it: a file to be
  // written whole or removed.
  struct Target {
    Location location;
    Directory directory;
  };
  // How a directory other than a drive root and the working directory is
  // reached: by its name in its parent.
  struct Parent {
    std::string directory;
    std::string name;
  };

  HostResult<std::vector<std::string>> read_names(const std::string& directory) override;
  HostResult<bool> entry_exists(const std::string& directory, const std::string& name) override;
  std::string join(const std::string& directory, const std::string& name) const override;
  std::string subdirectory(const std::string& parent, const std::string& name) override;

  HostResult<std::unique_ptr<DosFile>> open_entry(const std::string& full_path, Access access,
                                                  OpenKind kind, Intent intent);
  HostResult<Done> remove_entry(const std::string& full_path);
  HostResult<std::vector<DirEntry>> list_entries(const std::string& full_dir,
                                                 const NameFilter& wanted);
  HostResult<Written> write_whole(const std::string& full_path, std::string_view content,
                                  Intent intent);
  HostResult<std::uint64_t> room_on(char drive);
  // A file opened in `directory`, made in what the file let go last left,
  // or in new storage.
  std::unique_ptr<OpenDosFile> make_file(std::unique_ptr<HostFile>&& host, Directory&& directory,
                                         Location&& location, const EntryFacts& facts,
                                         Access access, Intent intent);

  // A refusal of the rules' own, of the entry at `location`.
  HostError refusal_of(const Location& location, HostFailure failure, HostCause cause) const;

  // The entry `location` names, reached by `reach` (an open or a look) and
  // held to the rules of `kind` for `access`: refused when it is no entry
  // that kind of open accepts, or read-only and `access` writes. The file
  // is made at once with what it was found to be, for `intent`.
  template <class Reach>
  HostResult<std::unique_ptr<OpenDosFile>> reach_entry(Location&& location, Access access,
                                                       OpenKind kind, Intent intent, Reach reach);
  // Why the DOS rules of `kind` refuse `access` to an entry that is what
  // `facts` say, as the cause of an access_denied: a directory, anything
  // but a regular file for a message, a read-only, append-only or
  // immutable file to write. The same for every user, whatever the host
  // would let one of them do.
  std::optional<HostCause> entry_refusal(const EntryFacts& facts, Access access,
                                         OpenKind kind) const;
  // Why the message file that `location` reached, which is what `facts`
  // say, is not the file the listing found there: another file under the
  // name, or one the name reaches by another name of its own, has the
  // file_not_found of a file gone since; a listed file that the host
  // opens as another (a link shown as a plain file) is refused as a link.
  std::optional<HostError> not_as_listed(const Location& location, const EntryFacts& facts) const;
  // What an open for `access` of the regular file at `location` that a
  // look found to be what `facts` say would meet: the system's answer for
  // that access, then another program's lock in the way. What the facts
  // could not tell is put in `untold`.
  std::optional<HostError> looked_refusal(const Location& location, const EntryFacts& facts,
                                          Access access, std::string& untold) const;
  // What a write that takes a file of `size` bytes to `end` meets on the
  // medium of `directory`, as the cause of a disk_full: no room for the
  // blocks it grows by (`freed` bytes of another file removed first count
  // as room), or the file size limit.
  std::optional<HostCause> growth_refusal(const Directory& directory, std::uint64_t size,
                                          std::uint64_t end, std::uint64_t freed = 0);
  // The room left on the medium of `directory`, asked of the host once for
  // as long as this run changes nothing on the disk.
  HostResult<Room> room_of(const Directory& directory);
  // Forgets the room the host told: this run is about to change the disk.
  void changing();
  // What making `location` anew with `size` bytes in `directory` meets,
  // decided before anything is done: a directory that can never have a
  // name removed again, an old entry that cannot go, a directory the user
  // may not change, no room, the size limit.
  std::optional<HostError> replace_refusal(const Location& location, const Directory& directory,
                                           std::uint64_t size);
  // Where `full_path` lands and the directory that holds it, or why it
  // names nothing that can be removed or written whole (a drive root, the
  // working directory, a device, a directory on the way that cannot be
  // reached).
  HostResult<Target> file_target(const std::string& full_path);
  // Why `location` names no file that can be removed or written whole: a
  // drive root or the working directory itself, or a device.
  std::optional<HostError> not_a_file_name(const Location& location) const;
  // The host directory `directory`, opened the first time it is asked for
  // through its parent, and kept.
  HostResult<Directory> directory_at(const std::string& directory);
  // The directory_at() of the directory that holds `location`.
  HostResult<Directory> directory_of(const Location& location);
  // `directory` opened now, the one kept from here on.
  HostResult<Directory> fresh_directory(const std::string& directory);
  // `error`, met in `directory`, told as the directory's removal when the
  // directory has gone since the run opened it.
  HostError in_directory(HostDirectory& directory, HostError error);
  // `error`, a failure to find what `name` in `directory` leads to, told as
  // a symbolic link whose target is gone when that is what `name` is.
  HostError with_dangling_link(HostDirectory& directory, const std::string& name, HostError error);
  // Why the entry `name` in `directory` could not be removed, where the
  // host's own answer says less than the entry and its directory do.
  HostError removal_refused(HostDirectory& directory, const std::string& name, HostError error);
  // Removes the entry at `location`, in `directory`, when it is still the
  // file `identity`; another file under the name is file_not_found with the
  // cause `replaced`, and stays. `held` is the run's own open file on that
  // file, when it still has one: the file is removed through it where the
  // host can.
  HostResult<Done> remove_if_same(HostDirectory& directory, const Location& location,
                                  const FileIdentity& identity, HostFile* held = nullptr);
  // Whether another program holds `name` in `directory` as its own, as a
  // run holds its DIRFILE locked while it writes and reads it: asked by a
  // brief lock of the run's own, or of a look, from what the host tells a
  // reader would meet there (a share mode, the locks on it).
  bool held_by_another(HostDirectory& directory, const std::string& name, Intent intent);
  // Removes the entry at `location`, in `directory`, a file left in the way
  // of the one to be made (a killed run's DIRFILE, an earlier run's, a
  // link), unless another program holds it: name_in_use() then, and it
  // stays. A look removes nothing and meets only the hold.
  HostResult<Done> clear_leftover(HostDirectory& directory, const Location& location,
                                  Intent intent = Intent::act);
  // Another run holds the name at `location` at this moment: the sharing
  // violation that has the listing read from what was to be written.
  HostError name_in_use(const Location& location) const;
  // Removes `name` from the directory, read-only or not: the files the run
  // removes are DIRFILE, its own. Where the attribute keeps a file from its
  // removal it is cleared for it, and set again when the removal fails.
  // With `through`, an open file on that entry, the entry is removed
  // through it where the host can; `known`, what the entry was just found
  // to be, spares asking again.
  HostResult<Done> remove_read_only_too(HostDirectory& directory, const std::string& name,
                                        HostFile* through = nullptr,
                                        const EntryFacts* known = nullptr);
  // Writes `content` whole into the new file at `location`, in
  // `directory`, and gives it open, with what it is.
  HostResult<Reached> make_whole(HostDirectory& directory, const Location& location,
                                 std::string_view content);
  // Writes `content` whole into `file`, to be the one at `location`.
  HostResult<Done> write_all(HostFile& file, const Location& location, std::string_view content);
  // Puts the host path that `error` names, and the target of a dangling
  // link it tells of, as diagnostics show them: the one conversion, made as
  // a failure leaves the DOS side. Of a result, only a failure.
  void show(HostError& error) const {
    error.host_path = host_.shown(error.host_path);
    if (!error.link_target.empty()) error.link_target = host_.shown(error.link_target);
  }
  template <class T>
  void show(HostResult<T>& result) const {
    if (!result.ok()) show(result.error());
  }
  HostError shown(HostError error) const {
    show(error);
    return error;
  }

  std::unique_ptr<HostFileSystem> owned_;
  HostFileSystem& host_;
  CaseBlindWalk walk_;
  // By host path: the working directory, opened at the start, and each
  // other directory, opened through its parent the first time the run goes
  // through it, or again at its listing; message files are opened in the
  // directory that was listed, even when it is renamed or replaced
  // meanwhile. A file holds the directory it was opened in.
  std::map<std::string, Directory> directories_;
  std::map<std::string, Parent> parents_;
  // Which file each entry a listing took was, by its directory and its
  // name there: a message file opened later must still be that file.
  struct Listed {
    DirectoryIndex names;                  // by their very spelling
    std::vector<FileIdentity> identities;  // by the names' positions
  };
  std::map<std::string, Listed> listed_;
  // The entries of the directory and the listing asked for last: the
  // message files come one directory at a time. Nothing is ever taken out
  // of either table.
  const std::map<std::string, Directory>::value_type* last_directory_ = nullptr;
  mutable const std::map<std::string, Listed>::value_type* last_listed_ = nullptr;
  // The walk's string of the directory each of them was last found for, by
  // a location in it.
  std::shared_ptr<const std::string> last_directory_seen_;
  mutable std::shared_ptr<const std::string> last_listed_seen_;
  // Why the working directory could not be opened at the start.
  std::optional<HostError> working_failure_;
  // The file size limit, asked of the host once.
  std::optional<HostResult<std::optional<std::uint64_t>>> size_limit_;
  // The room each directory's medium had when last asked, since this run
  // last changed anything; each directory is held so that none other takes
  // its place meanwhile.
  std::vector<std::pair<Directory, Room>> rooms_;
  // The storage of the file let go last, until the next is opened.
  void* spare_file_ = nullptr;
};

}  // namespace zandrel
