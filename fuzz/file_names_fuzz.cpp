// File name resolution on arbitrary names: a full path is at most 129
// characters, holds no a to z and no refused character, and resolves to
// itself again; a refusal is 64 or 68 and nothing else. And the listing's
// round trip, with the same bytes taken as host names of a mail directory:
// every entry listed, read back as a message name and resolved, leads to the
// very host file it was listed for, and no host file twice.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "fileio/file_names.h"
#include "listing/dir_command.h"
#include "listing/message_listing.h"
#include "dos/file_services.h"
#include "support/memory_files.h"

using namespace zandrel;

namespace {

class Drives final : public DriveView {
 public:
  char current_drive() const override { return 'C'; }
  std::optional<std::string> current_directory(char drive) const override {
    if (drive == 'C') return std::string("\\NETMAIL");
    if (drive == 'D') return std::string("\\");
    return std::nullopt;
  }
};

bool refused(unsigned char c) {
  return c < 0x20 || std::string_view("\"+,;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The bytes split at '/' and NUL, which no host name holds, as host names
// of the directory /net, each file holding its own name.
void check_listing_round_trip(std::string_view bytes) {
  MemoryFiles memory;
  memory.disk.add_directory("/net");
  FileServices& files = memory.files;
  std::set<std::string> names;
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = bytes.find_first_of(std::string_view("/\0", 2), start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string host(bytes.substr(start, end - start));
    if (!host.empty() && host != "." && host != ".." && names.insert(host).second) {
      memory.disk.add_file("/net/" + host, host);
    }
    start = end + 1;
  }
  const DirOutput listing = dir_output("C:\\NET\\*.MSG", files);
  std::set<std::string> found;
  std::string_view text = listing.text;
  for (std::size_t end; (end = text.find("\r\n")) != std::string_view::npos;
       text.remove_prefix(end + 2)) {
    const std::string_view line = text.substr(0, end);
    if (!is_message_line(line)) continue;
    Resolution full = try_resolve("C:\\NET\\" + message_name(line), files);
    if (!full.full || full.full->wildcard) std::abort();
    const std::string host = files.host_path(full.full->path);
    if (host.rfind("/net/", 0) != 0) std::abort();
    const std::string host_name = host.substr(5);
    // The very file listed: it exists, holds its own name, was not found
    // before, and its DOS name is the one the line shows.
    if (memory.disk.file(host) != host_name) std::abort();
    if (!found.insert(host_name).second) std::abort();
    const auto dos = dos_name(host_name);
    if (!dos) std::abort();
    std::string shown = dos->base;
    shown.resize(9, ' ');
    shown += dos->extension;
    shown.resize(12, ' ');
    if (line.substr(0, 12) != shown) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  check_listing_round_trip(name);
  Drives drives;
  Resolution resolution = try_resolve(name, drives);
  if (!resolution.full) {
    if (resolution.error != ErrorNumber::bad_file_name &&
        resolution.error != ErrorNumber::device_unavailable) {
      std::abort();
    }
    return 0;
  }
  const std::string& full = resolution.full->path;
  if (full.size() > kMaxFullPath || full.size() < 2 || full[1] != ':') std::abort();
  for (std::size_t i = 0; i < full.size(); ++i) {
    const auto c = static_cast<unsigned char>(full[i]);
    if (c >= 'a' && c <= 'z') std::abort();
    if (refused(c)) std::abort();
    if (c == ':' && i != 1) std::abort();
  }
  const bool wildcard = full.find_first_of("*?") != std::string::npos;
  if (wildcard != resolution.full->wildcard) std::abort();
  Resolution again = try_resolve(full, drives);
  if (!again.full || again.full->path != full) std::abort();
  return 0;
}
