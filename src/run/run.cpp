#include "run/run.h"

#include <new>
#include <string>
#include <map>
#include <vector>

#include "base/display_text.h"
#include "base/version.h"
#include "config/config_reader.h"
#include "fileio/channels.h"
#include "fileio/failure_numbers.h"
#include "listing/message_listing.h"
#include "messages/flag_writer.h"
#include "messages/highest_message.h"
#include "platform/command_line.h"
#include "run/error_trap.h"
#include "run/keyboard_watch.h"
#include "run/report_stream.h"
#include "run/usage.h"

namespace zandrel {

namespace {

constexpr char kFlagByte = 'X';  // 88

struct RunState {
  std::string flag_mark;
  Configuration configuration;
  DirfileWrite listing;
  MessageTable table;
  std::string highest;
  int vanished = 0;  // listed message files gone when their turn came
  bool vanished_said = false;
  // The files a dry run named without telling all a run would meet, by
  // what it could not tell.
  std::map<std::string, std::vector<std::string>> untold;
  // What the user should know of the run, said on standard error however
  // the run ends.
  std::vector<std::string> notes;
  const char* step = "starting";
};

// The notes, and how many listed files had vanished: files deleted since
// the listing are rightly passed over, but a run that flagged none of what
// it listed must not look like one that flagged them all.
void say_notes(Console& console, RunState& state) {
  for (const std::string& note : state.notes) console.write_diagnostic("zandrel: " + note);
  state.notes.clear();
  for (const auto& [reason, names] : state.untold) {
    std::string note = "zandrel: not foretold for ";
    constexpr std::size_t kNamed = 10;
    for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) {
      if (i > 0) note += ", ";
      note += names[i];
    }
    if (names.size() > kNamed) note += " and " + std::to_string(names.size() - kNamed) + " more";
    note += ": " + reason + "; a run may still be refused there";
    console.write_diagnostic(note);
  }
  state.untold.clear();
  if (state.vanished > 0 && !state.vanished_said) {
    state.vanished_said = true;
    console.write_diagnostic("zandrel: " + std::to_string(state.vanished) + " of " +
                             std::to_string(state.table.count) +
                             " listed message files had vanished when their turn came and were "
                             "skipped");
  }
}

// A dry run is the run looking at what it would act on.
Intent intent_of(RunMode mode) { return mode == RunMode::dry_run ? Intent::look : Intent::act; }

void list_messages(Machine& machine, RunMode mode, Channels& channels, CheckPoint& check,
                   RunState& state, ReportStream& report) {
  state.step = "listing the mail directory";
  check.check();
  state.listing = run_listing_command(state.configuration.mail_path, machine.files, intent_of(mode));

  state.step = "reporting";
  check.check();
  report.open();
  check.check();
  report.line(kBanner);

  // What the listing left out is said however the reading then ends.
  if (auto note = left_out_note(state.listing.listing)) state.notes.push_back(*note);

  state.step = "reading DIRFILE";
  check.check();
  read_listing(channels, machine.files, state.listing, state.table, check, state.notes);
  if (!state.listing.untold.empty()) state.untold[state.listing.untold].push_back(state.listing.full_path);
}

void flag_messages(Machine& machine, RunMode mode, Channels& channels, CheckPoint& check,
                   RunState& state, ReportStream& report) {
  const std::string& mail_path = state.configuration.mail_path;
  state.step = "flagging the message files";
  check.check();
  if (mode == RunMode::flag) {
    flag_all_messages(mail_path, state.table, state.flag_mark, channels, machine.files, check,
                      state.vanished, intent_of(mode));
    check.check();
    report.line("All Messages Now Flagged.");
    return;
  }
  // What a run would flag, and no claim that anything was.
  flag_all_messages(mail_path, state.table, state.flag_mark, channels, machine.files, check,
                    state.vanished, intent_of(mode),
                    [&](const std::string& full_path, const std::string& untold) {
                      // The names are the dry run's own, not the DOS report:
                      // a hostile one must not reach the terminal raw.
                      report.line(machine.console.printable_name(full_path));
                      if (auto lost = machine.console.output_failure()) {
                        raise_error(output_error(lost->failure),
                                    {"standard output", "",
                                     "the dry run's names could not be written: " +
                                         std::string(reason_text(*lost))});
                      }
                      if (!untold.empty()) state.untold[untold].push_back(full_path);
                    });
}

// A dry run's output is all it does; a run's report only tells what was
// done, and what was done stands.
void check_output(Machine& machine, RunMode mode, const RunState& state) {
  auto lost = machine.console.output_failure();
  if (!lost) return;
  const std::string reason(reason_text(*lost));
  if (mode == RunMode::dry_run) {
    raise_error(output_error(lost->failure),
                {"standard output", "", "the dry run's output could not be written: " + reason});
  }
  machine.console.write_diagnostic("zandrel: standard output could not be written (" + reason +
                                "): the report was lost" +
                                (state.table.count > 0 ? "; the message files were flagged" : ""));
}

void sequence(Machine& machine, RunMode mode, Channels& channels, CheckPoint& check,
              RunState& state) {
  ReportStream report(channels);
  for (std::string& note : machine.files.unread_settings()) state.notes.push_back(std::move(note));

  state.step = "reading CONFIG.DOG";
  check.check();
  state.configuration = read_configuration(channels, check);
  for (std::string& note : configuration_notes(state.configuration, machine.files)) {
    state.notes.push_back(std::move(note));
  }

  list_messages(machine, mode, channels, check, state, report);

  check.check();
  if (state.table.count == 0) {
    report.line("No Netmail messages to process.");
    // Standard output and the status stay those of an empty mail directory,
    // which callers rely on; the reason goes to standard error.
    if (auto note = empty_listing_note(state.configuration.mail_path, state.listing)) {
      state.notes.push_back(*note);
    }
  } else {
    state.step = "finding the highest message";
    check.check();
    state.highest = find_highest_message(state.table, check);
    check.check();
    report.text("Highest message: ");
    report.line(state.highest);
    check.check();
    report.line("\r");
    flag_messages(machine, mode, channels, check, state, report);
  }

  state.step = "closing";
  check.check();
  report.line("\r");
  report.line("\n");
  report.close();
  say_notes(machine.console, state);
  check_output(machine, mode, state);
}

}  // namespace

int run(Machine& machine, RunMode mode) {
  RunState state;
  // The flag mark is set first of all, before the error trap is armed.
  state.flag_mark.assign(1, kFlagByte);
  machine.keyboard.install();
  KeyboardWatch watch(machine.keyboard);
  Channels channels(machine.files, machine.console, watch);
  ErrorTrap trap(channels, machine.console, machine.keyboard);
  trap.install();
  try {
    try {
      sequence(machine, mode, channels, watch, state);
      // Every file is closed on this path already; one the host would not
      // close is a failure like any other.
      channels.close_all();
    } catch (const std::bad_alloc&) {
      raise_error(ErrorNumber::out_of_memory, {"", "", "the system gave the run no more memory"});
    }
  } catch (const RunError& error) {
    say_notes(machine.console, state);
    return trap.take(error, state.step);
  } catch (const UserBreak&) {
    say_notes(machine.console, state);
    return break_ending(channels, machine.console, machine.keyboard);
  }
  machine.keyboard.remove();
  return 0;
}

int main_entry(int argc, char** argv, Machine& machine) {
  const Request request = read_arguments(command_line_arguments(argc, argv));
  switch (request.action) {
    case Action::answer: {
      auto written = machine.console.write_answer(request.text);
      if (written.ok()) return 0;
      machine.console.write_diagnostic("zandrel: standard output cannot be written: " +
                                       std::string(reason_text(written.error())));
      return 1;
    }
    case Action::usage_error:
      machine.console.write_typed_diagnostic(request.text);
      return 2;
    case Action::run:
    case Action::dry_run:
      break;
  }
  for (const std::string& note : request.notes) machine.console.write_typed_diagnostic(note);
  return run(machine, request.action == Action::dry_run ? RunMode::dry_run : RunMode::flag);
}

}  // namespace zandrel
