// The report stream: the run's output on the console device "CONS:",
// channel 7, every byte handed to standard output at once.
#pragma once

#include <string_view>

#include "fileio/channels.h"

namespace zandrel {

constexpr int kReportChannel = 7;
constexpr std::string_view kReportDevice = "CONS:";

class ReportStream {
 public:
  explicit ReportStream(Channels& channels) : channels_(channels) {}
  void open();
  // Writes `text` without a line end.
  void text(std::string_view text);
  // Writes `text` followed by CR LF.
  void line(std::string_view text);
  void close();

 private:
  Channels& channels_;
};

}  // namespace zandrel
