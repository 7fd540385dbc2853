// Whether a run flags the message files or only says which it would flag.
#pragma once

namespace zandrel {

enum class RunMode {
  flag,     // the run's whole work
  dry_run,  // the same listing and report, nothing written: no DIRFILE, no flag
};

}  // namespace zandrel
