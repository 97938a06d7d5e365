// libFuzzer entry: arbitrary bytes as a tune file, loaded, played and sought in.
#include <cstddef>
#include <cstdint>

#include "fuzz/engine_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wavemoor::fuzz::runLoadAndSeek(data, size);
  return 0;
}
