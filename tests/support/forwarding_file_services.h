// File services that pass every call to others below them, for a test
// wrapper to override only the calls it watches or makes fail; the files
// they open are those below, unwrapped. ForwardingFile does the same for
// one file.
#pragma once

#include <memory>
#include <utility>

#include "dos/file_services.h"

namespace zandrel::testing {

// Hands each call unchanged to the services below, so that a wrapper overrides just the calls it
// cares about and reaches the rest through below_. The services below are held by reference and
// not owned: they must outlive this object. ForwardingFile, in contrast, owns its file.
class ForwardingFileServices : public FileServices {
 public:
  explicit ForwardingFileServices(FileServices& below) : below_(below) {}

  char current_drive() const override { return below_.current_drive(); }
  std::optional<std::string> current_directory(char drive) const override {
    return below_.current_directory(drive);
  }
  std::string why_unavailable(char drive) const override { return below_.why_unavailable(drive); }
  std::vector<std::string> unread_settings() const override { return below_.unread_settings(); }
  std::string host_path_of_name(char drive, std::string_view rest) const override {
    return below_.host_path_of_name(drive, rest);
  }
  // A default argument is taken from the static type of the object, so it is repeated here for
  // callers that hold this class rather than FileServices.
  HostResult<std::unique_ptr<DosFile>> open(const std::string& full_path, Access access,
                                            OpenKind kind, Intent intent = Intent::act) override {
    // The intent is passed on explicitly; left out, the call below would fall back to its own
    // default.
    return below_.open(full_path, access, kind, intent);
  }
  std::string host_path(const std::string& full_path) override { return below_.host_path(full_path); }
  HostResult<Done> remove(const std::string& full_path) override { return below_.remove(full_path); }
  HostResult<std::vector<DirEntry>> list_directory(const std::string& full_dir,
                                                    const NameFilter& wanted) override {
    return below_.list_directory(full_dir, wanted);
  }
  HostResult<Written> replace_file(const std::string& full_path, std::string_view content,
                                   Intent intent = Intent::act) override {
    return below_.replace_file(full_path, content, intent);
  }
  HostResult<std::uint64_t> free_bytes(char drive) override { return below_.free_bytes(drive); }

 protected:
  // Protected so that an override can do its own check first and then call on below.
  FileServices& below_;
};

// Owns the file below and destroys it with itself. The pointer must not be null, as no method
// checks it before use.
class ForwardingFile : public DosFile {
 public:
  explicit ForwardingFile(std::unique_ptr<DosFile> below) : below_(std::move(below)) {}

  // This reference, like those of host_path() and untold(), comes from the file below and is not a
  // copy kept here.
  const EntryFacts& facts() const override { return below_->facts(); }
  const std::string& host_path() const override { return below_->host_path(); }
  const std::string& untold() const override { return below_->untold(); }
  HostResult<Done> set_raw_mode() override { return below_->set_raw_mode(); }
  HostResult<std::size_t> read(std::span<char> buffer) override { return below_->read(buffer); }
  HostResult<Done> seek(std::uint64_t offset) override { return below_->seek(offset); }
  HostResult<std::size_t> write(std::string_view bytes) override { return below_->write(bytes); }
  HostResult<Done> remove() override { return below_->remove(); }
  HostResult<Done> close() override { return below_->close(); }

 protected:
  // Protected so that a derived constructor can already read from it once this base is built.
  std::unique_ptr<DosFile> below_;
};

}  // namespace zandrel::testing
