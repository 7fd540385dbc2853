// Runs over a few hundred message files killed with SIGKILL at random
// moments never leave a file changed anywhere but at offset 179, nor at a
// new length other than 180, and leave nothing in the working directory but
// DIRFILE.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "support/run_support.h"

namespace zandrel {
namespace {

using namespace testing;

constexpr std::size_t kSizes[] = {0, 1, 100, 178, 179, 180, 181, 500, 4096};

std::string name_of(int i) { return "net/" + std::to_string(i) + ".MSG"; }

// What may be in a file that held `before` once a run has been at it.
::testing::AssertionResult changed_only_at_179(const std::string& before, const std::string& after) {
  const bool grown = before.size() < 180 && after.size() == 180;
  if (after.size() != before.size() && !grown) {
    return ::testing::AssertionFailure() << "length " << before.size() << " became " << after.size();
  }
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i == 179) {
      const bool kept = i < before.size() && after[i] == before[i];
      if (!kept && after[i] != 'X') return ::testing::AssertionFailure() << "byte 179 is " << int(after[i]);
      continue;
    }
    const char expected = i < before.size() ? before[i] : '\0';
    if (after[i] != expected) return ::testing::AssertionFailure() << "byte " << i << " changed";
  }
  return ::testing::AssertionSuccess();
}

TEST(CrashSafety, KilledRunsChangeOnlyOffset179) {
  constexpr int kFiles = 300;
  TempTree tree;
  mail_setup(tree, {});
  std::vector<std::string> originals;
  for (int i = 1; i <= kFiles; ++i) {
    originals.push_back(patterned_bytes(kSizes[i % std::size(kSizes)]));
    tree.write(name_of(i), originals.back());
  }
  const RunOptions options = options_in(tree);

  // One whole run on a copy of the setup tells how long a run lasts, so
  // that the kills fall across all of it.
  TempTree probe;
  mail_setup(probe, {});
  for (int i = 1; i <= kFiles; ++i) probe.write(name_of(i), originals[static_cast<std::size_t>(i - 1)]);
  const RunOptions probe_options = options_in(probe);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run_zandrel(probe_options).status, 0);
  const auto lasted = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  std::mt19937 random(20261220);
  std::uniform_int_distribution<long> moment(0, lasted.count() + 1000);
  int killed = 0;
  for (int round = 0; round < 60; ++round) {
    RunningZandrel running(options);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    running.signal(SIGKILL);
    RunOutcome outcome = running.wait();
    killed += outcome.signal == SIGKILL;
    for (int i = 1; i <= kFiles; ++i) {
      ASSERT_TRUE(changed_only_at_179(originals[static_cast<std::size_t>(i - 1)], tree.read(name_of(i))))
          << name_of(i) << " after round " << round;
    }
    for (const auto& entry : std::filesystem::directory_iterator(tree.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "CONFIG.DOG" || name == "net" || name == "DIRFILE")
          << name << " left behind after round " << round;
    }
  }
  EXPECT_GT(killed, 0) << "no run was cut short";
}

}  // namespace
}  // namespace zandrel
