// Faults made to happen at chosen calls, for the hosts' seams and the
// wrappers of the tests alike: the `nth` call of a kind whose name holds a
// given part meets the fault armed for it, once. Every seam counts its
// calls by this one rule, so "the second open of 3.MSG" means the same
// call over the real host, the memory host and a wrapper of either.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zandrel {

template <class Call, class Fault>
class FaultMatcher {
 public:
  // The `nth` call of `call` (counting from 1) whose name contains `part`
  // meets `fault`; an empty part matches every name.
  void arm(Call call, Fault fault, std::string part = "", int nth = 1) {
    armed_.push_back(Armed{call, std::move(fault), std::move(part), nth});
  }

  // The fault this call meets, if any. The call counts toward every armed
  // fault of its kind and name, in the order they were armed, up to the
  // first that it meets.
  std::optional<Fault> due(Call call, std::string_view name) {
    for (Armed& armed : armed_) {
      if (armed.call != call || armed.remaining <= 0) continue;
      if (name.find(armed.part) == std::string_view::npos) continue;
      if (--armed.remaining == 0) return armed.fault;
    }
    return std::nullopt;
  }

  bool empty() const { return armed_.empty(); }
  void clear() { armed_.clear(); }

 private:
  struct Armed {
    Call call;
    Fault fault;
    std::string part;
    int remaining;
  };
  std::vector<Armed> armed_;
};

}  // namespace zandrel
