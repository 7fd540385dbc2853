// The names of one host directory, looked up as the case-blind DOS file
// system would: the entry of exactly that name first, otherwise the first
// entry in byte order that equals it with a to z taken as A to Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

class DirectoryIndex {
 public:
  explicit DirectoryIndex(std::vector<std::string> names);
  std::optional<std::string> find(const std::string& name) const;
  void add(const std::string& name);
  void erase(const std::string& name);

 private:
  void rebuild();
  std::vector<std::string> names_;  // byte order
  // Indices into names_ in the order of the upper-cased names, and in byte
  // order among equal ones: the first of a run is the name a lookup finds.
  // No upper-cased copies are kept, so a directory of many entries costs
  // little more than their names; it is made at the first lookup that the
  // exact name does not answer.
  mutable std::vector<std::uint32_t> by_upper_;
  mutable bool by_upper_made_ = false;
  // Where in by_upper_ the run after the last one a lookup found starts.
  mutable std::size_t next_run_ = 0;
  void make_by_upper() const;
  void forget_by_upper();
};

}  // namespace zandrel
