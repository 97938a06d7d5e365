// Inputs the engine fuzzers flagged (crashes, hangs, units slow enough to be
// reported), run through both of their sequences: the load and two frames,
// and the load, a frame, a seek and a frame. Under the sanitizer build any
// fault they bring back is reported; in every build they must end. The
// slow-unit inputs have init routines that never return, so they hold the
// loader to the player's step bound, which the fuzzing build lowers.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/engine_input.h"

namespace {

const std::vector<std::string> kInputs = {
#include "fuzz_input_names.inc"
};

class FuzzRegression : public ::testing::TestWithParam<std::string> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

TEST_P(FuzzRegression, RunsThroughTheEngine) {
  std::ifstream in(std::string(WAVEMOOR_FUZZ_INPUTS) + "/" + GetParam(), std::ios::binary | std::ios::ate);
  ASSERT_TRUE(in) << GetParam();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(in) << GetParam();
  wavemoor::fuzz::runLoadAndFrames(bytes.data(), bytes.size());
  wavemoor::fuzz::runLoadAndSeek(bytes.data(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, ::testing::ValuesIn(kInputs),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           std::string name;
                           for (char c : p.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
