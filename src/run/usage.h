// What zandrel says about itself when asked with --help or --version.
#pragma once

#include <optional>
#include <string>

namespace zandrel {

// The text for a sole argument of --help, -h or /? (the usage) or --version;
// nullopt for any other arguments, which the run ignores.
std::optional<std::string> answer_for_arguments(int argc, const char* const* argv);

std::string usage_text();

}  // namespace zandrel
