#include "run/report_stream.h"

#include <string>

namespace zandrel {

void ReportStream::open() { channels_.open_console(kReportDevice, kReportChannel); }

void ReportStream::text(std::string_view text) {
  channels_.write_console(kReportChannel, text);
}

void ReportStream::line(std::string_view text) {
  std::string piece(text);
  piece += "\r\n";
  channels_.write_console(kReportChannel, piece);
}

void ReportStream::close() { channels_.close(kReportChannel); }

}  // namespace zandrel
