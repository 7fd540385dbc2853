// What the host's drives are planned from: the process's environment as
// the host has it, and its working directory.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// A variable's texts stay where they are kept: in the process's own
// environment, which nothing changes while the drives are planned, or in
// the settings' own store. A host path is spelt as the host's paths are
// (UTF-8 on Windows).
struct EnvironmentVariable {
  std::string_view name;
  std::string_view value;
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

  // A variable whose texts the settings keep themselves, after the others.
  void add(std::string name, std::string value) {
    environment.push_back({keep(std::move(name)), keep(std::move(value))});
  }
  // The variable `name` set to `value`, in place of any of exactly that name.
  void set(const std::string& name, std::string value) {
    for (EnvironmentVariable& variable : environment) {
      if (variable.name == name) {
        variable.value = keep(std::move(value));
        return;
      }
    }
    add(name, std::move(value));
  }

 private:
  // The store is shared by every copy of the settings, and a text put in
  // it never moves.
  std::string_view keep(std::string text) {
    if (!kept_) kept_ = std::make_shared<std::deque<std::string>>();
    return kept_->emplace_back(std::move(text));
  }

  std::shared_ptr<std::deque<std::string>> kept_;
};

}  // namespace zandrel
