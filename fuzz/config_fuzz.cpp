// The configuration reader on arbitrary CONFIG.DOG bytes: the mail directory
// path is that of the last MAIL line by an independent reading, empty or
// ending in a backslash, and what is said of its lines stays short; an empty
// file fails with 62 and nothing else fails but a line too long for the text
// storage.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config_reader.h"
#include "fuzz_support.h"
#include "support/memory_files.h"

using namespace zandrel;

namespace {

std::string expected_path(const std::vector<std::string>& lines) {
  std::string path;
  for (const std::string& line : lines) {
    if (line.size() < 4) continue;
    std::string head = line.substr(0, 4);
    for (char& c : head) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (head != "MAIL") continue;
    std::string value = line.substr(4);
    value.erase(0, value.find_first_not_of(' '));
    const std::size_t last = value.find_last_not_of(' ');
    value.erase(last == std::string::npos ? 0 : last + 1);
    if (value.empty() || value.back() != '\\') value += '\\';
    path = value;
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  MemoryFiles memory;
  memory.disk.add_file("/CONFIG.DOG", bytes);
  FileServices& files = memory.files;
  fuzzing::NullConsole console;
  Channels channels(files, console);
  NoCheckPoint none;
  const std::vector<std::string> lines = fuzzing::model_lines(bytes);
  try {
    const Configuration configuration = read_configuration(channels, none);
    const std::string& path = configuration.mail_path;
    if (lines.empty()) std::abort();
    // What is said of the lines quotes them cut short: a note stays one
    // line of a bounded length however long the lines are.
    for (const std::string& note : configuration_notes(configuration, files)) {
      if (note.size() > 1024) std::abort();
    }
    if (!path.empty() && path.back() != '\\') std::abort();
    if (path != expected_path(lines)) std::abort();
  } catch (const RunError& error) {
    if (error.number() == ErrorNumber::input_past_end_of_file) {
      if (!lines.empty()) std::abort();
    } else if (error.number() != ErrorNumber::out_of_string_space) {
      std::abort();
    }
  }
  return 0;
}
