// Test inputs kept outside the repository, in the folder beside it
// (WAVEMOOR_SHARED_DIR: the corpus of real tunes and the collection slice).
// A test that needs one starts with WAVEMOOR_REQUIRE_SHARED(path): when the
// path is missing the test fails under CI (CI=true), where the inputs are
// always laid out beside the clone, and is skipped elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace wavemoor::testing {

inline bool runningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace wavemoor::testing

#define WAVEMOOR_REQUIRE_SHARED(path)                                                       \
  do {                                                                                      \
    if (!std::filesystem::exists(path)) {                                                   \
      if (::wavemoor::testing::runningUnderCi()) FAIL() << "missing test input " << (path); \
      GTEST_SKIP() << "no test input at " << (path);                                        \
    }                                                                                       \
  } while (0)
