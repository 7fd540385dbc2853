// File services that pass every call to others below them, for a test
// wrapper to override only the calls it watches or makes fail.
#pragma once

#include "dos/file_services.h"

namespace zandrel::testing {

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
  HostResult<HostHandle> open(const std::string& full_path, Access access, OpenKind kind) override {
    return below_.open(full_path, access, kind);
  }
  HostResult<Foretold> probe(const std::string& full_path, Access access, OpenKind kind) override {
    return below_.probe(full_path, access, kind);
  }
  HostResult<Done> foretell_write(const std::string& full_path, std::uint64_t offset,
                                  std::size_t size) override {
    return below_.foretell_write(full_path, offset, size);
  }
  HostResult<Foretold> foretell_replace(const std::string& full_path, std::size_t size) override {
    return below_.foretell_replace(full_path, size);
  }
  HostResult<FileIdentity> identity(HostHandle handle) override { return below_.identity(handle); }
  HostResult<bool> is_character_device(HostHandle handle) override {
    return below_.is_character_device(handle);
  }
  HostResult<Done> set_raw_mode(HostHandle handle) override { return below_.set_raw_mode(handle); }
  HostResult<std::size_t> read(HostHandle handle, std::span<char> buffer) override {
    return below_.read(handle, buffer);
  }
  HostResult<Done> seek(HostHandle handle, std::uint64_t offset) override {
    return below_.seek(handle, offset);
  }
  HostResult<std::size_t> write(HostHandle handle, std::string_view bytes) override {
    return below_.write(handle, bytes);
  }
  HostResult<Done> close(HostHandle handle) override { return below_.close(handle); }
  std::string host_path(HostHandle handle) const override { return below_.host_path(handle); }
  std::string host_path(const std::string& full_path) override { return below_.host_path(full_path); }
  HostResult<Done> remove(const std::string& full_path,
                          const std::optional<FileIdentity>& only) override {
    return below_.remove(full_path, only);
  }
  HostResult<std::vector<DirEntry>> list_directory(const std::string& full_dir,
                                                    const NameFilter& wanted) override {
    return below_.list_directory(full_dir, wanted);
  }
  HostResult<Written> replace_file(const std::string& full_path, std::string_view content) override {
    return below_.replace_file(full_path, content);
  }
  HostResult<std::uint64_t> free_bytes(char drive) override { return below_.free_bytes(drive); }

 protected:
  FileServices& below_;
};

}  // namespace zandrel::testing
