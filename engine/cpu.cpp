// The 6502's entry points over the engine's state; the processor itself is
// in processor.h.
#include "engine/processor.h"
#include "engine/tansy.h"

namespace tansy {

void initCPU(std::uint32_t address) {
  PC = address;
  A = 0;
  X = 0;
  Y = 0;
  ST = 0;
  SP = 255;
}

std::uint8_t CPU() {
  cpu::Processor p;
  p.load();
  const std::uint8_t result = p.step();
  p.store();
  return result;
}

}  // namespace tansy
