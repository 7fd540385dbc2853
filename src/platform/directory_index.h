// The names of one host directory, looked up as the case-blind DOS file
// system would: the entry of exactly that name first, otherwise the first
// entry in byte order that equals it with a to z taken as A to Z.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zandrel {

std::string upper_ascii(std::string_view text);

class DirectoryIndex {
 public:
  explicit DirectoryIndex(std::vector<std::string> names);
  std::optional<std::string> find(const std::string& name) const;
  void add(const std::string& name);
  void erase(const std::string& name);

 private:
  void rebuild();
  std::vector<std::string> names_;  // byte order
  // The upper-cased spelling and the first name in byte order that has it.
  std::unordered_map<std::string, std::size_t> first_by_upper_;
};

}  // namespace zandrel
