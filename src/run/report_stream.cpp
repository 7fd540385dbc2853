#include "run/report_stream.h"

#include <string>

namespace zandrel {

void ReportStream::open() { channels_.open_console(kReportDevice, kReportChannel); }

void ReportStream::text(std::string_view text) {
  channels_.write_console(kReportChannel, text);
}

void ReportStream::line(std::string_view text) {
  // The console takes a byte at a time: the line and its end need not be
  // put together first.
  channels_.write_console(kReportChannel, text);
  channels_.write_console(kReportChannel, "\r\n");
}

void ReportStream::close() { channels_.close(kReportChannel); }

}  // namespace zandrel
