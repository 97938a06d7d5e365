// libFuzzer entry: arbitrary bytes as a tune file.
#include <cstddef>
#include <cstdint>

#include "fuzz/engine_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wavemoor::fuzz::runEngineOnInput(data, size);
  return 0;
}
