// The error numbers every step of the run raises, their texts, and the one
// way to raise them.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zandrel {

enum class ErrorNumber : int {
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  subscript_out_of_range = 9,
  type_mismatch = 13,
  out_of_string_space = 14,
  device_fault = 25,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  file_already_open = 55,
  device_io_error = 57,
  disk_full = 61,
  input_past_end_of_file = 62,
  bad_record_number = 63,
  bad_file_name = 64,
  too_many_files = 67,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
};

// The text of an error number, as the fatal message and the diagnostic show
// it ("File not found" for 53). Unknown numbers give "Unprintable error".
std::string_view error_text(ErrorNumber number);

// Every number in the table, in increasing order.
const std::vector<ErrorNumber>& all_error_numbers();

// What a raised error concerns: the full path of the file, and the host path
// behind it when the host was asked. Either may be empty.
struct ErrorSubject {
  ErrorSubject() = default;
  ErrorSubject(std::string full, std::string host, std::string what = {})
      : full_path(std::move(full)), host_path(std::move(host)), detail(std::move(what)) {}

  std::string full_path;
  std::string host_path;
  std::string detail;  // what the host found, in a few words; may be empty
};

// The one exception type of the run's failures. Only raise_error() throws it
// and only the error trap catches it. A user's break is no failure and has a
// type of its own (UserBreak, base/check_point.h): it must pass the error
// trap by, since the trap would report it as an error and the run it ends
// ends well.
class RunError : public std::exception {
 public:
  RunError(ErrorNumber number, ErrorSubject subject);
  ErrorNumber number() const { return number_; }
  const ErrorSubject& subject() const { return subject_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  ErrorNumber number_;
  ErrorSubject subject_;
  std::string what_;
};

// Raises `number` to the error trap. Never returns to the caller.
[[noreturn]] void raise_error(ErrorNumber number, ErrorSubject subject = {});

}  // namespace zandrel
