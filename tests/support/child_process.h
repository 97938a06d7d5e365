// Runs a program as a test's child: standard input from /dev/null (or a
// file), standard output and error captured, a time limit that fails the test
// instead of hanging the run, and optionally held to permission bits as root.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace wavemoor::testing {

struct ChildOptions {
  std::filesystem::path workingFolder;        // empty: the test's own
  std::filesystem::path input = "/dev/null";  // standard input
  bool heldToPermissionBits = false;          // permission_bits.h, for the program it runs
  std::chrono::seconds limit{60};             // then it is killed and the test fails
};

struct ChildResult {
  int status = -1;  // exit status; -1 when it was killed, ended by a signal or did not start
  std::string out, err;
  long peakKiB = 0;  // the child's largest resident size
};

// argv[0] is the program's path. A child that cannot start or outlives its
// limit adds a test failure.
ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace wavemoor::testing
