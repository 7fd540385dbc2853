/*
 * Keeps numbers and texts in one table, from which both the text lookup and the list of numbers
 * are drawn, so a new row reaches both. Raising an error builds an exception that looks up its
 * text once and carries it along with the number and subject.
 */
#include "base/error_numbers.h"

#include <utility>

namespace zandrel {

namespace {

struct Entry {
  ErrorNumber number;
  std::string_view text;
};

// Rows stand in increasing order of number, because all_error_numbers() hands them out in this
// order without sorting.
constexpr Entry kTable[] = {
    {ErrorNumber::illegal_function_call, "Illegal function call"},
    {ErrorNumber::overflow, "Overflow"},
    {ErrorNumber::out_of_memory, "Out of memory"},
    {ErrorNumber::subscript_out_of_range, "Subscript out of range"},
    {ErrorNumber::type_mismatch, "Type mismatch"},
    {ErrorNumber::out_of_string_space, "Out of string space"},
    {ErrorNumber::device_fault, "Device fault"},
    {ErrorNumber::bad_file_name_or_number, "Bad file name or number"},
    {ErrorNumber::file_not_found, "File not found"},
    {ErrorNumber::file_already_open, "File already open"},
    {ErrorNumber::device_io_error, "Device I/O error"},
    {ErrorNumber::disk_full, "Disk full"},
    {ErrorNumber::input_past_end_of_file, "Input past end of file"},
    {ErrorNumber::bad_record_number, "Bad record number"},
    {ErrorNumber::bad_file_name, "Bad file name"},
    {ErrorNumber::too_many_files, "Too many files"},
    {ErrorNumber::device_unavailable, "Device unavailable"},
    {ErrorNumber::permission_denied, "Permission denied"},
    {ErrorNumber::disk_not_ready, "Disk not ready"},
    {ErrorNumber::disk_media_error, "Disk-media error"},
    {ErrorNumber::path_file_access_error, "Path/File access error"},
    {ErrorNumber::path_not_found, "Path not found"},
};

}  // namespace

std::string_view error_text(ErrorNumber number) {
  for (const Entry& entry : kTable) {
    if (entry.number == number) return entry.text;
  }
  // Reached for a number without a row, such as one cast from an unlisted integer.
  return "Unprintable error";
}

const std::vector<ErrorNumber>& all_error_numbers() {
  // Built on the first call and kept from then on, so the returned reference stays valid.
  static const std::vector<ErrorNumber> numbers = [] {
    std::vector<ErrorNumber> all;
    for (const Entry& entry : kTable) all.push_back(entry.number);
    return all;
  }();
  return numbers;
}

// The text is copied into a string because what() must return a null-terminated one, which a
// string_view does not promise.
RunError::RunError(ErrorNumber number, ErrorSubject subject)
    : number_(number),
      subject_(std::move(subject)),
      what_(std::string(error_text(number))) {}

void raise_error(ErrorNumber number, ErrorSubject subject) {
  throw RunError(number, std::move(subject));
}

}  // namespace zandrel
