// The text line reader on arbitrary file bytes: the lines match an
// independent model, and only a line too long for the text storage fails.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fileio/channels.h"
#include "fuzz_support.h"
#include "support/memory_files.h"

using namespace zandrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how many bytes each host read delivers.
  const std::size_t chunk = data[0] % 2 ? 512 : data[0] + 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  MemoryFiles memory;
  memory.disk.add_file("/T.TXT", bytes);
  memory.disk.set_read_chunk(chunk);
  FileServices& files = memory.files;
  fuzzing::NullConsole console;
  Channels channels(files, console);
  const std::vector<std::string> expected = fuzzing::model_lines(bytes);
  std::vector<std::string> lines;
  try {
    channels.open_for_reading("T.TXT", 1);
    while (!channels.at_end(1)) lines.push_back(channels.read_line(1));
    // Past the end a read fails with 62, and the end test keeps saying so.
    try {
      channels.read_line(1);
      std::abort();
    } catch (const RunError& error) {
      if (error.number() != ErrorNumber::input_past_end_of_file) std::abort();
    }
    if (!channels.at_end(1)) std::abort();
  } catch (const RunError& error) {
    // Only a line beyond the text storage may fail.
    if (error.number() != ErrorNumber::out_of_string_space) std::abort();
    if (lines.size() >= expected.size() || expected[lines.size()].size() <= 24000) std::abort();
    return 0;
  }
  if (lines != expected) std::abort();
  return 0;
}
