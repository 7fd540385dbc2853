// Starts win32_share_holder, the program beside the test binary, on one
// file and waits until it holds the file or has said that it cannot. The
// holder lets go when this object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace zandrel::testing {

class ShareHolder {
 public:
  // `mode` is one of win32_share_holder's: deny-all, deny-write, share-delete,
  // lock-exclusive, lock-shared or lock-byte-179.
  ShareHolder(const std::wstring& mode, const std::filesystem::path& file);
  ~ShareHolder();
  ShareHolder(const ShareHolder&) = delete;
  ShareHolder& operator=(const ShareHolder&) = delete;

  // The holder's first line: "ready", or "refused N".
  const std::string& answer() const { return answer_; }
  bool holds() const { return answer_ == "ready"; }

 private:
  void* process_ = nullptr;
  void* input_ = nullptr;  // the write end of the holder's standard input
  std::string answer_;
};

}  // namespace zandrel::testing
