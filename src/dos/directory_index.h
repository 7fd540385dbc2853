// The names of one host directory, looked up as the case-blind DOS file
// system would: the entry of exactly that name first, otherwise the first
// entry in byte order that equals it with a to z taken as A to Z.
#pragma once

#include <cstddef>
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
  // Sorts names_ into its order.
  void rebuild();
  // Where the run of names that upper-case as `name` does starts in names_,
  // or nullopt when there is none.
  std::optional<std::size_t> run_of(const std::string& name) const;
  // In the byte order of the upper-cased names, and in byte order among
  // equal ones: the first of a run is the name a lookup finds when the
  // exact name is not there. One order serves the exact lookup and the
  // case-blind one, so a directory of many entries is sorted once.
  std::vector<std::string> names_;
  // Where the run after the last one a lookup found starts.
  mutable std::size_t next_run_ = 0;
};

}  // namespace zandrel
