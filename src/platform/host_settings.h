// What the host's drives are planned from: the process's environment as
// the host has it, and its working directory.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zandrel {

struct EnvironmentVariable {
  std::string name;
  std::string value;  // a host path is spelt as the host's paths are (UTF-8 on Windows)
};

struct HostSettings {
  // Every variable of the environment, in the host's order.
  std::vector<EnvironmentVariable> environment;
  // The working directory as the host gave it, not yet resolved.
  std::optional<std::string> working_directory;
  // The host said the working directory no longer exists.
  bool working_directory_removed = false;
  // The working directory is this process's own: the host takes its handle
  // through the process, not by a name that may lead elsewhere by now.
  bool working_directory_is_current = false;

  // The variable `name` set to `value`, in place of any of exactly that name.
  void set(const std::string& name, std::string value) {
    for (EnvironmentVariable& variable : environment) {
      if (variable.name == name) {
        variable.value = std::move(value);
        return;
      }
    }
    environment.push_back({name, std::move(value)});
  }
};

}  // namespace zandrel
