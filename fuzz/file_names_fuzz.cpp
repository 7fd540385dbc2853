// File name resolution on arbitrary names: a full path is at most 129
// characters, holds no a to z and no refused character, and resolves to
// itself again; a refusal is 64 or 68 and nothing else.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fileio/file_names.h"
#include "platform/host_files.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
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
