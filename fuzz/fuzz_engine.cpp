// libFuzzer entry: arbitrary bytes as a tune file, loaded and played for two frames.
#include <cstddef>
#include <cstdint>

#include "fuzz/engine_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wavemoor::fuzz::runLoadAndFrames(data, size);
  return 0;
}
