#include "support/run_support.h"

namespace zandrel::testing {

std::string no_messages_report() {
  return "Zandrel V4.3\r\nNo Netmail messages to process.\r\n\r\r\n\n\r\n";
}

std::string report_before_flagging(const std::string& highest) {
  return "Zandrel V4.3\r\nHighest message: " + highest + "\r\n\r\r\n";
}

std::string flagged_report(const std::string& highest) {
  return report_before_flagging(highest) + "All Messages Now Flagged.\r\n\r\r\n\n\r\n";
}

void mail_setup(const TempTree& tree, std::initializer_list<const char*> messages,
                std::size_t size) {
  tree.write("CONFIG.DOG", "MAIL C:\\NET\\\r\n");
  tree.make_directory("net");
  for (const char* name : messages) tree.write(std::string("net/") + name, patterned_bytes(size));
}

RunOptions options_in(const TempTree& tree, std::vector<std::string> arguments) {
  RunOptions options;
  options.directory = tree.path();
  options.environment["ZANDREL_DRIVE_C"] = tree.path();
  options.arguments = std::move(arguments);
  return options;
}

RunOutcome run_in(const TempTree& tree) { return run_zandrel(options_in(tree)); }

}  // namespace zandrel::testing
