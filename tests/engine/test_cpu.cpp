// The 6502: one instruction per case, registers and memory before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include "engine/tansy.h"

namespace {

using namespace tansy;

// Puts the engine's global 6502 state into a known condition, runs CPU() and compares what it
// leaves in the registers, memory, cycles, addr and storadd with literal values. Each test body or
// fixture calls reset_engine_state() first, because that state is shared by the whole process.
// Step rows pass through set_up and run a single instruction, two smaller tables aim at the flags
// and at the scratch register T, the routine tests chain several CPU() calls, and a closing sweep
// checks ranges instead of results. stack_order_6502 outlives a test, so the two fixtures that
// change it put it back to true.
constexpr int N = 0x80, V = 0x40, D = 0x08, I = 0x04, Z = 0x02, C = 0x01;

// The defaults are zeroed registers and SP = 255, the empty stack. A register that a row leaves
// out is still set before the call and still compared after it: LdaImmZero names no a in its after
// list, so A must go from $55 to 0.
struct Regs {
  int a = 0, x = 0, y = 0, sp = 255, st = 0;
};
// Serves in both directions: as a byte written before the instruction runs, and as a byte expected
// in memory afterwards.
struct Poke {
  std::uint16_t at = 0;
  std::uint8_t value = 0;
};

// A short list held by value, so the case tables are plain constants.
template <typename T, int Max>
struct FixedList {
  // The braces give unused slots a value. A constexpr table needs that, since a constant may not
  // hold uninitialised elements.
  T items[Max]{};
  int size = 0;
  constexpr FixedList() = default;
  // Copies the list and counts it in size. In a constexpr table an initialiser longer than Max
  // does not compile, because a write past items is not a constant expression; a fourth byte in
  // memory_after, for example, means raising its Max first.
  constexpr FixedList(std::initializer_list<T> list) {
    for (const T& v : list) items[size++] = v;
  }
  constexpr const T* begin() const { return items; }
  // Stops after the filled items, not at Max, so the zeroes in spare slots are never taken for
  // code bytes or for a Poke at address 0.
  constexpr const T* end() const { return items + size; }
};

// One table row: the whole state before a single CPU() call and what must hold after it. The
// defaults describe a two-cycle instruction that forms no address, stores nothing and returns 0,
// so a row spells out only what differs. The rows use designated initialisers, which must follow
// the order of declaration; a new field therefore needs a default value, and its place here fixes
// its place in the rows.
struct Step {
  // Becomes the last part of the test's name through step_name. GoogleTest wants such names unique
  // within a table and made of letters, digits and underscores only.
  const char* name;
  std::uint16_t pc = 0x1000;
  FixedList<std::uint8_t, 3> code{};  // placed at pc, wrapping at $FFFF
  Regs before{};
  FixedList<Poke, 4> memory_before{};
  // Matters to instructions that use or keep the old address. Opcode $32 rotates the byte it
  // points at, $B2 loads X from it, and NOP and the branches must hand it on unchanged.
  std::uint32_t addr_before = 0;  // the previous instruction's effective address
  Regs after{};
  // Starts at 0 and not at pc, so a row has to say where execution goes on. It is an address
  // within the 64 KiB: a BCS at $FFFE with offset 5 gives $FFFE + 2 + 5, which wraps to $0005.
  std::uint32_t pc_after = 0;
  // Only the bytes listed here are compared. To show that a byte was left alone, a row has to list
  // it with its old value, as Rol32OnPreviousAddr does with $77 at $1001.
  FixedList<Poke, 3> memory_after{};
  // The expected cost does not grow when an index crosses a page: LAX $2000,Y with Y = 1 and LDX
  // $FFFF,Y with Y = 2 both take 5. A taken branch takes 3 and one not taken takes 2, wherever it
  // lands.
  int cycles = 2;
  // Compared in each row, also where the instruction works on registers alone. There the expected
  // value is addr_before, which is 0 unless the row sets it.
  std::uint32_t addr = 0;
  // The target of a plain store, or 0 for everything else. Read-modify-write instructions count as
  // everything else: STA $D404 expects $D404 here, while INC $D404 changes the same byte and
  // expects 0.
  std::uint32_t storadd = 0;
  // What CPU() returns: 0 to carry on, 255 for RTS and 254 for RTI when the stack is empty.
  int result = 0;
  bool stack6502 = false;  // JSR, RTS, BRK and RTI in the 6502's stack layout (stack_order_6502)
};

// Loads a row into the engine's globals. The reset has to come first, since anything set before it
// could be wiped. Memory left unnamed by the row keeps the value the reset gives it.
void set_up(const Step& s) {
  reset_engine_state();
  stack_order_6502 = s.stack6502;
  int offset = 0;
  // The mask wraps the address, so code may start at the very top: with pc = $FFFE the bytes $AD
  // $34 $12 land at $FFFE, $FFFF and $0000.
  for (std::uint8_t byte : s.code) memory[(s.pc + offset++) & 0xFFFF] = byte;
  // Comes after the code bytes, so a Poke at the same address would win over them.
  for (const Poke& p : s.memory_before) memory[p.at] = p.value;
  PC = s.pc;
  // A and SP are written as 16-bit values and X, Y and ST as bytes. A result in A or SP that was
  // not cut back to eight bits therefore shows up in the comparison instead of vanishing in the
  // type.
  A = static_cast<std::int16_t>(s.before.a);
  X = static_cast<std::uint8_t>(s.before.x);
  Y = static_cast<std::uint8_t>(s.before.y);
  SP = static_cast<std::int16_t>(s.before.sp);
  ST = static_cast<std::uint8_t>(s.before.st);
  addr = s.addr_before;
  // No row expects this number, so even a row that wants 0 fails when the instruction leaves
  // storadd untouched.
  storadd = 0xDEAD;  // every instruction must set it afresh
}

// Shared by all the Step tables. The row is loaded in the test body by set_up, so the fixture only
// has to clean up, and GoogleTest runs TearDown even after a failed check.
class CpuStep : public testing::TestWithParam<Step> {
 protected:
  void TearDown() override { stack_order_6502 = true; }  // the default rules' layout for the tests after
};

// Runs the row's instruction once and then reads the globals it left. As an example, RraAbsoluteX
// rotates $03 at $2001 right with C clear, which leaves $01 in memory and a carry of 1; the
// addition then gives $10 + $01 + 1 = $12 in A, with no flag set at the end. The checks are
// EXPECTs, so one run reports all the mismatches of a row together.
TEST_P(CpuStep, RegistersMemoryAndTiming) {
  const Step& s = GetParam();
  set_up(s);
  // This call has to stay ahead of the other checks, because they read the state it changes.
  EXPECT_EQ(CPU(), s.result);
  EXPECT_EQ(A, s.after.a);
  EXPECT_EQ(X, s.after.x);
  EXPECT_EQ(Y, s.after.y);
  EXPECT_EQ(SP, s.after.sp);
  // Compares the whole status byte. Flags that an instruction must not touch are covered too: LDA
  // #$00 has to keep C and V while it sets Z and clears N.
  EXPECT_EQ(ST, s.after.st);
  EXPECT_EQ(PC, s.pc_after);
  // The left side is the engine's global for the instruction just run, not a running total; the
  // right side is the row's field of the same name.
  EXPECT_EQ(cycles, s.cycles);
  EXPECT_EQ(addr, s.addr);
  EXPECT_EQ(storadd, s.storadd);
  for (const Poke& p : s.memory_after) EXPECT_EQ(memory[p.at], p.value) << "at $" << std::hex << p.at;
}

// GoogleTest calls this for each row, so a failure is reported under the row's own name, such as
// LdaImmZero, instead of its index in the table.
std::string step_name(const testing::TestParamInfo<Step>& info) { return info.param.name; }

// ---- ALU group: every addressing slot, the plain and combined columns -------------
// clang-format off
constexpr Step kAluGroup[] = {
    // LDA #$00 sets Z, clears N and leaves C and V alone.
    Step{.name = "LdaImmZero", .code = {0xA9, 0x00}, .before = {.a = 0x55, .st = N | V | C},
         .after = {.st = V | C | Z}, .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "OraIndexedIndirect", .code = {0x01, 0x20}, .before = {.a = 0xF0, .x = 4},
         .memory_before = {{0x24, 0x00}, {0x25, 0x30}, {0x3000, 0x0F}},
         .after = {.a = 0xFF, .x = 4, .st = N}, .pc_after = 0x1002, .cycles = 6, .addr = 0x3000},
    // (zp,X) is not reduced to page zero: the pointer sits at $0100/$0101.
    Step{.name = "IndexedIndirectPointerInPageOne", .code = {0xA1, 0xFF}, .before = {.x = 1},
         .memory_before = {{0x0100, 0x34}, {0x0101, 0x12}, {0x1234, 0x77}, {0x0000, 0x99}},
         .after = {.a = 0x77, .x = 1}, .pc_after = 0x1002, .cycles = 6, .addr = 0x1234},
    Step{.name = "IndexedIndirectPointerAt01FE", .code = {0xA1, 0xFF}, .before = {.x = 0xFF},
         .memory_before = {{0x01FE, 0x00}, {0x01FF, 0x20}, {0x2000, 0x01}},
         .after = {.a = 0x01, .x = 0xFF}, .pc_after = 0x1002, .cycles = 6, .addr = 0x2000},
    Step{.name = "AndZeroPage", .code = {0x25, 0x10}, .before = {.a = 0x3C}, .memory_before = {{0x10, 0x0F}},
         .after = {.a = 0x0C}, .pc_after = 0x1002, .cycles = 3, .addr = 0x10},
    Step{.name = "EorAbsolute", .code = {0x4D, 0x34, 0x12}, .before = {.a = 0x0F},
         .memory_before = {{0x1234, 0xFF}}, .after = {.a = 0xF0, .st = N}, .pc_after = 0x1003, .cycles = 4,
         .addr = 0x1234},
    // (zp),Y with b = $FF takes the pointer's high byte from $0100.
    Step{.name = "IndirectIndexedFromFF", .code = {0xB1, 0xFF}, .before = {.y = 2},
         .memory_before = {{0x00FF, 0x00}, {0x0100, 0x20}, {0x0000, 0x30}, {0x2002, 0x80}},
         .after = {.a = 0x80, .y = 2, .st = N}, .pc_after = 0x1002, .cycles = 6, .addr = 0x2002},
    Step{.name = "IndirectIndexedWrapsPastFFFF", .code = {0xB1, 0x10}, .before = {.y = 2},
         .memory_before = {{0x10, 0xFF}, {0x11, 0xFF}, {0x0001, 0x05}},
         .after = {.a = 0x05, .y = 2}, .pc_after = 0x1002, .cycles = 6, .addr = 0x0001},
    // LDA $F0,X with X = $20 reads $0110, not $0010.
    Step{.name = "ZeroPageXLeavesPageZero", .code = {0xB5, 0xF0}, .before = {.x = 0x20},
         .memory_before = {{0x0110, 0x42}, {0x0010, 0x99}}, .after = {.a = 0x42, .x = 0x20},
         .pc_after = 0x1002, .cycles = 4, .addr = 0x0110},
    Step{.name = "StaAbsoluteY", .code = {0x99, 0x00, 0x20}, .before = {.a = 0x42, .y = 0x10},
         .after = {.a = 0x42, .y = 0x10}, .pc_after = 0x1003, .memory_after = {{0x2010, 0x42}}, .cycles = 5,
         .addr = 0x2010, .storadd = 0x2010},
    Step{.name = "StaAbsoluteXWrapsPastFFFF", .code = {0x9D, 0xFF, 0xFF}, .before = {.a = 0x42, .x = 2},
         .after = {.a = 0x42, .x = 2}, .pc_after = 0x1003, .memory_after = {{0x0001, 0x42}}, .cycles = 5,
         .addr = 0x0001, .storadd = 0x0001},
    Step{.name = "StaD404SetsStoradd", .code = {0x8D, 0x04, 0xD4}, .before = {.a = 0x11},
         .after = {.a = 0x11}, .pc_after = 0x1003, .memory_after = {{0xD404, 0x11}}, .cycles = 4,
         .addr = 0xD404, .storadd = 0xD404},
    // $89 stores A over its own operand byte.
    Step{.name = "Sta89OverItsOperand", .code = {0x89, 0x00}, .before = {.a = 0x12}, .after = {.a = 0x12},
         .pc_after = 0x1002, .memory_after = {{0x1001, 0x12}}, .cycles = 2, .addr = 0x1001, .storadd = 0x1001},
    // $97 and $9F: SAX indexed by Y; a plain store, no read-modify-write cycles.
    Step{.name = "SaxZeroPageY", .code = {0x97, 0x10}, .before = {.a = 0x3C, .x = 0x0F, .y = 5},
         .after = {.a = 0x3C, .x = 0x0F, .y = 5}, .pc_after = 0x1002, .memory_after = {{0x15, 0x0C}},
         .cycles = 4, .addr = 0x15, .storadd = 0x15},
    Step{.name = "SaxAbsoluteY", .code = {0x9F, 0x00, 0x20}, .before = {.a = 0xFF, .x = 0x81, .y = 1},
         .after = {.a = 0xFF, .x = 0x81, .y = 1}, .pc_after = 0x1003, .memory_after = {{0x2001, 0x81}},
         .cycles = 5, .addr = 0x2001, .storadd = 0x2001},
    Step{.name = "SaxIndexedIndirect", .code = {0x83, 0x20}, .before = {.a = 0x0F, .x = 0x0E},
         .memory_before = {{0x2E, 0x00}, {0x2F, 0x30}}, .after = {.a = 0x0F, .x = 0x0E}, .pc_after = 0x1002,
         .memory_after = {{0x3000, 0x0E}}, .cycles = 6, .addr = 0x3000, .storadd = 0x3000},
    Step{.name = "LaxAbsoluteY", .code = {0xBF, 0x00, 0x20}, .before = {.y = 1},
         .memory_before = {{0x2001, 0x80}}, .after = {.a = 0x80, .x = 0x80, .y = 1, .st = N},
         .pc_after = 0x1003, .cycles = 5, .addr = 0x2001},
    Step{.name = "LaxZeroPage", .code = {0xA7, 0x10}, .before = {.a = 5, .x = 5},
         .memory_before = {{0x10, 0x00}}, .after = {.st = Z}, .pc_after = 0x1002, .cycles = 3, .addr = 0x10},
    // The $C0 row keeps X in the $17 slot.
    Step{.name = "DcpZeroPageX", .code = {0xD7, 0x10}, .before = {.a = 0x42, .x = 1},
         .memory_before = {{0x11, 0x43}}, .after = {.a = 0x42, .x = 1, .st = Z | C}, .pc_after = 0x1002,
         .memory_after = {{0x11, 0x42}}, .cycles = 6, .addr = 0x11},
    Step{.name = "SloZeroPage", .code = {0x07, 0x10}, .before = {.a = 0x01, .st = Z}, .memory_before = {{0x10, 0x81}},
         .after = {.a = 0x03, .st = C}, .pc_after = 0x1002, .memory_after = {{0x10, 0x02}}, .cycles = 5,
         .addr = 0x10},
    Step{.name = "RlaAbsolute", .code = {0x2F, 0x00, 0x20}, .before = {.a = 0xFF, .st = C},
         .memory_before = {{0x2000, 0x80}}, .after = {.a = 0x01, .st = C}, .pc_after = 0x1003,
         .memory_after = {{0x2000, 0x01}}, .cycles = 6, .addr = 0x2000},
    Step{.name = "SreIndirectIndexed", .code = {0x53, 0x10}, .before = {.a = 0x01, .y = 1},
         .memory_before = {{0x10, 0x00}, {0x11, 0x20}, {0x2001, 0x03}}, .after = {.a = 0x00, .y = 1, .st = Z | C},
         .pc_after = 0x1002, .memory_after = {{0x2001, 0x01}}, .cycles = 8, .addr = 0x2001},
    // RRA adds with the carry its rotation shifted out.
    Step{.name = "RraAbsoluteX", .code = {0x7F, 0x00, 0x20}, .before = {.a = 0x10, .x = 1},
         .memory_before = {{0x2001, 0x03}}, .after = {.a = 0x12, .x = 1}, .pc_after = 0x1003,
         .memory_after = {{0x2001, 0x01}}, .cycles = 7, .addr = 0x2001},
    Step{.name = "IscAbsoluteY", .code = {0xFB, 0x00, 0x20}, .before = {.a = 0x05, .st = C},
         .memory_before = {{0x2000, 0xFF}}, .after = {.a = 0x05, .st = C}, .pc_after = 0x1003,
         .memory_after = {{0x2000, 0x00}}, .cycles = 7, .addr = 0x2000},
    Step{.name = "SloAbsoluteY1B", .code = {0x1B, 0x00, 0x20}, .before = {.y = 1}, .memory_before = {{0x2001, 0x40}},
         .after = {.a = 0x80, .y = 1, .st = N}, .pc_after = 0x1003, .memory_after = {{0x2001, 0x80}}, .cycles = 7,
         .addr = 0x2001},
    // Slot $0B.
    Step{.name = "Anc0B", .code = {0x0B, 0x80}, .before = {.a = 0xFF}, .after = {.a = 0x80, .st = N | C},
         .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "Anc2BClearsCarry", .code = {0x2B, 0x7F}, .before = {.a = 0xFF, .st = C},
         .after = {.a = 0x7F}, .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "Alr4B", .code = {0x4B, 0x03}, .before = {.a = 0xFF}, .after = {.a = 0x01, .st = C},
         .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "Xaa8B", .code = {0x8B, 0x0F}, .before = {.a = 0xFF, .x = 0xF3}, .after = {.a = 0x03, .x = 0xF3},
         .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "LaxImmediateAB", .code = {0xAB, 0x00}, .before = {.a = 7, .x = 7}, .after = {.st = Z},
         .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "SbxCB", .code = {0xCB, 0x01}, .before = {.a = 0x0F, .x = 0xF3, .st = V},
         .after = {.a = 0x0F, .x = 0x02, .st = V | C}, .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "SbxCBBorrow", .code = {0xCB, 0x01}, .after = {.x = 0xFF, .st = N}, .pc_after = 0x1002,
         .addr = 0x1001},
    Step{.name = "SbcEBPlain", .code = {0xEB, 0x01}, .before = {.st = C}, .after = {.a = 0xFF, .st = N},
         .pc_after = 0x1002, .memory_after = {{0x1001, 0x01}}, .addr = 0x1001},
    // TAS: SP <- A AND X; M <- SP AND (high byte + 1); not a plain store.
    Step{.name = "Tas9B", .code = {0x9B, 0x00, 0x20}, .before = {.a = 0xFF, .x = 0xF0},
         .after = {.a = 0xFF, .x = 0xF0, .sp = 0xF0}, .pc_after = 0x1003, .memory_after = {{0x2000, 0x20}},
         .cycles = 5, .addr = 0x2000},
    Step{.name = "Tas9BAtFFxx", .code = {0x9B, 0x00, 0xFF}, .before = {.a = 0xFF, .x = 0xFF, .y = 0x10},
         .after = {.a = 0xFF, .x = 0xFF, .y = 0x10, .sp = 0xFF}, .pc_after = 0x1003,
         .memory_after = {{0xFF10, 0x00}}, .cycles = 5, .addr = 0xFF10},
    Step{.name = "LasBB", .code = {0xBB, 0x00, 0x20}, .before = {.sp = 0x3F}, .memory_before = {{0x2000, 0xF0}},
         .after = {.a = 0x30, .x = 0x30, .sp = 0x30}, .pc_after = 0x1003, .cycles = 5, .addr = 0x2000},
    // An instruction whose operand bytes run past $FFFF continues at $0000.
    Step{.name = "OperandsRunPastFFFF", .pc = 0xFFFE, .code = {0xAD, 0x34, 0x12},
         .memory_before = {{0x1234, 0x09}}, .after = {.a = 0x09}, .pc_after = 0x0001, .cycles = 4, .addr = 0x1234},
    Step{.name = "ImmediateAtFFFF", .pc = 0xFFFF, .code = {0x69, 0x01}, .before = {.a = 1},
         .after = {.a = 2}, .pc_after = 0x0001, .addr = 0x0000}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(AluGroup, CpuStep, testing::ValuesIn(kAluGroup), step_name);

// ---- Shift group ----------------------------------------------------------------
// clang-format off
constexpr Step kShiftGroup[] = {
    Step{.name = "AslA", .code = {0x0A}, .before = {.a = 0x81, .st = Z}, .after = {.a = 0x02, .st = C},
         .pc_after = 0x1001},
    Step{.name = "AslA1A", .code = {0x1A}, .before = {.a = 0x40, .st = C}, .after = {.a = 0x80, .st = N},
         .pc_after = 0x1001},
    Step{.name = "RolAWithCarry", .code = {0x2A}, .before = {.a = 0x80, .st = C}, .after = {.a = 0x01, .st = C},
         .pc_after = 0x1001},
    Step{.name = "RorA", .code = {0x6A}, .before = {.a = 0x01, .st = C}, .after = {.a = 0x80, .st = N | C},
         .pc_after = 0x1001},
    Step{.name = "LsrZeroPage", .code = {0x46, 0x10}, .before = {.st = C | N}, .memory_before = {{0x10, 0x01}},
         .after = {.st = Z | C}, .pc_after = 0x1002, .memory_after = {{0x10, 0x00}}, .cycles = 5, .addr = 0x10},
    Step{.name = "RorAbsolute", .code = {0x6E, 0x00, 0x20}, .before = {.st = C}, .memory_before = {{0x2000, 0x02}},
         .after = {.st = N}, .pc_after = 0x1003, .memory_after = {{0x2000, 0x81}}, .cycles = 6, .addr = 0x2000},
    Step{.name = "RolZeroPageX", .code = {0x36, 0xFF}, .before = {.x = 2}, .memory_before = {{0x0101, 0x80}},
         .after = {.x = 2, .st = Z | C}, .pc_after = 0x1002, .memory_after = {{0x0101, 0x00}}, .cycles = 6,
         .addr = 0x0101},
    Step{.name = "AslAbsoluteX", .code = {0x1E, 0xFF, 0xFF}, .before = {.x = 1}, .memory_before = {{0x0000, 0x01}},
         .after = {.x = 1}, .pc_after = 0x1003, .memory_after = {{0x0000, 0x02}}, .cycles = 7, .addr = 0x0000},
    // $02 shifts its own operand byte.
    Step{.name = "Asl02OnItsOperand", .code = {0x02, 0x81}, .after = {.st = C}, .pc_after = 0x1002,
         .memory_after = {{0x1001, 0x02}}, .cycles = 4, .addr = 0x1001},
    // $12 shifts the byte at the previous instruction's addr and takes no operand.
    Step{.name = "Rol32OnPreviousAddr", .code = {0x32, 0x77}, .memory_before = {{0x2000, 0x40}}, .addr_before = 0x2000,
         .after = {.st = N}, .pc_after = 0x1001, .memory_after = {{0x2000, 0x80}, {0x1001, 0x77}}, .cycles = 4,
         .addr = 0x2000},
    Step{.name = "LdxB2FromPreviousAddr", .code = {0xB2}, .memory_before = {{0xD41B, 0x90}}, .addr_before = 0xD41B,
         .after = {.x = 0x90, .st = N}, .pc_after = 0x1001, .addr = 0xD41B},
    Step{.name = "StxZeroPageY", .code = {0x96, 0xF0}, .before = {.x = 0x55, .y = 0x20},
         .after = {.x = 0x55, .y = 0x20}, .pc_after = 0x1002, .memory_after = {{0x0110, 0x55}}, .cycles = 4,
         .addr = 0x0110, .storadd = 0x0110},
    Step{.name = "StxAbsoluteY", .code = {0x9E, 0x00, 0x20}, .before = {.x = 0x55, .y = 3},
         .after = {.x = 0x55, .y = 3}, .pc_after = 0x1003, .memory_after = {{0x2003, 0x55}}, .cycles = 5,
         .addr = 0x2003, .storadd = 0x2003},
    Step{.name = "LdxAbsoluteYWraps", .code = {0xBE, 0xFF, 0xFF}, .before = {.y = 2}, .memory_before = {{0x0001, 0x7F}},
         .after = {.x = 0x7F, .y = 2}, .pc_after = 0x1003, .cycles = 5, .addr = 0x0001},
    Step{.name = "LdxImmediate", .code = {0xA2, 0x00}, .before = {.x = 9}, .after = {.st = Z}, .pc_after = 0x1002,
         .addr = 0x1001},
    Step{.name = "DecZeroPageX", .code = {0xD6, 0x10}, .before = {.x = 1}, .memory_before = {{0x11, 0x01}},
         .after = {.x = 1, .st = Z}, .pc_after = 0x1002, .memory_after = {{0x11, 0x00}}, .cycles = 6, .addr = 0x11},
    // INC is a read-modify-write, not a plain store: storadd stays 0.
    Step{.name = "IncD404", .code = {0xEE, 0x04, 0xD4}, .memory_before = {{0xD404, 0xFF}}, .after = {.st = Z},
         .pc_after = 0x1003, .memory_after = {{0xD404, 0x00}}, .cycles = 6, .addr = 0xD404},
    Step{.name = "TxaSkips82Operand", .code = {0x82, 0xFF}, .before = {.x = 0x80}, .after = {.a = 0x80, .x = 0x80, .st = N},
         .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "Txa8A", .code = {0x8A}, .before = {.a = 5}, .after = {.st = Z}, .pc_after = 0x1001},
    // TXS and TSX copy without touching a flag.
    Step{.name = "Txs9A", .code = {0x9A}, .before = {.x = 0x00, .st = N | C}, .after = {.sp = 0x00, .st = N | C},
         .pc_after = 0x1001},
    Step{.name = "Txs92", .code = {0x92}, .before = {.x = 0x80}, .after = {.x = 0x80, .sp = 0x80}, .pc_after = 0x1001},
    Step{.name = "TsxBA", .code = {0xBA}, .before = {.x = 5, .sp = 0x00, .st = C}, .after = {.sp = 0x00, .st = C},
         .pc_after = 0x1001},
    Step{.name = "TaxAA", .code = {0xAA}, .before = {.a = 0x90}, .after = {.a = 0x90, .x = 0x90, .st = N},
         .pc_after = 0x1001},
    Step{.name = "DexCA", .code = {0xCA}, .after = {.x = 0xFF, .st = N}, .pc_after = 0x1001},
    Step{.name = "DexC2SkipsOperand", .code = {0xC2, 0x00}, .before = {.x = 1}, .after = {.st = Z},
         .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "NopEA", .code = {0xEA}, .addr_before = 0x1234, .pc_after = 0x1001, .addr = 0x1234},
    Step{.name = "NopE2SkipsOperand", .code = {0xE2, 0x55}, .pc_after = 0x1002, .memory_after = {{0x1001, 0x55}},
         .addr = 0x1001}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ShiftGroup, CpuStep, testing::ValuesIn(kShiftGroup), step_name);

// ---- Single-byte group ------------------------------------------------------------
// clang-format off
constexpr Step kSingleByteGroup[] = {
    Step{.name = "PhpPushesStUnchanged", .code = {0x08}, .before = {.st = N | D}, .after = {.sp = 254, .st = N | D},
         .pc_after = 0x1001, .memory_after = {{0x01FF, N | D}}, .cycles = 3},
    Step{.name = "PlpPullsAllBits", .code = {0x28}, .before = {.sp = 254}, .memory_before = {{0x01FF, 0xFF}},
         .after = {.st = 0xFF}, .pc_after = 0x1001, .cycles = 4},
    // PHA with SP = 0 writes $0100 and wraps to 255; PLA with SP = 255 reads $0100.
    Step{.name = "PhaWrapsAtZero", .code = {0x48}, .before = {.a = 0x42, .sp = 0}, .after = {.a = 0x42},
         .pc_after = 0x1001, .memory_after = {{0x0100, 0x42}}, .cycles = 3},
    Step{.name = "PlaWrapsAt255", .code = {0x68}, .before = {.a = 1}, .memory_before = {{0x0100, 0x00}, {0x0200, 9}},
         .after = {.sp = 0, .st = Z}, .pc_after = 0x1001, .cycles = 4},
    Step{.name = "Dey", .code = {0x88}, .after = {.y = 0xFF, .st = N}, .pc_after = 0x1001},
    Step{.name = "Tya", .code = {0x98}, .before = {.a = 3, .st = C}, .after = {.st = Z | C}, .pc_after = 0x1001},
    Step{.name = "Tay", .code = {0xA8}, .before = {.a = 0x80}, .after = {.a = 0x80, .y = 0x80, .st = N},
         .pc_after = 0x1001},
    Step{.name = "Iny", .code = {0xC8}, .before = {.y = 0xFF}, .after = {.st = Z}, .pc_after = 0x1001},
    Step{.name = "Inx", .code = {0xE8}, .before = {.x = 0x7F}, .after = {.x = 0x80, .st = N}, .pc_after = 0x1001},
    Step{.name = "Clc", .code = {0x18}, .before = {.st = 0xFF}, .after = {.st = 0xFE}, .pc_after = 0x1001},
    Step{.name = "Sec", .code = {0x38}, .after = {.st = C}, .pc_after = 0x1001},
    Step{.name = "Cli", .code = {0x58}, .before = {.st = 0xFF}, .after = {.st = 0xFB}, .pc_after = 0x1001},
    Step{.name = "Sei", .code = {0x78}, .after = {.st = I}, .pc_after = 0x1001},
    Step{.name = "Clv", .code = {0xB8}, .before = {.st = 0xFF}, .after = {.st = 0xBF}, .pc_after = 0x1001},
    Step{.name = "Cld", .code = {0xD8}, .before = {.st = 0xFF}, .after = {.st = 0xF7}, .pc_after = 0x1001},
    Step{.name = "Sed", .code = {0xF8}, .after = {.st = D}, .pc_after = 0x1001}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(SingleByteGroup, CpuStep, testing::ValuesIn(kSingleByteGroup), step_name);

// ---- Branch group -------------------------------------------------------------------
// clang-format off
constexpr Step kBranchGroup[] = {
    // BNE to itself: taken in 3 cycles, not taken in 2.
    Step{.name = "BneTakenToItself", .code = {0xD0, 0xFE}, .pc_after = 0x1000, .cycles = 3},
    Step{.name = "BneNotTaken", .code = {0xD0, 0xFE}, .before = {.st = Z}, .after = {.st = Z}, .pc_after = 0x1002},
    Step{.name = "BeqTakenForward", .code = {0xF0, 0x10}, .before = {.st = Z}, .after = {.st = Z}, .pc_after = 0x1012,
         .cycles = 3},
    Step{.name = "BplTakenBackPast0000", .pc = 0x0000, .code = {0x10, 0xFD}, .pc_after = 0xFFFF, .cycles = 3},
    Step{.name = "BmiNotTaken", .code = {0x30, 0x10}, .before = {.st = 0x7F}, .after = {.st = 0x7F}, .pc_after = 0x1002},
    Step{.name = "BvcTaken", .code = {0x50, 0x02}, .before = {.st = 0xBF}, .after = {.st = 0xBF}, .pc_after = 0x1004,
         .cycles = 3},
    Step{.name = "BvsTaken", .code = {0x70, 0x02}, .before = {.st = V}, .after = {.st = V}, .pc_after = 0x1004,
         .cycles = 3},
    Step{.name = "BccNotTaken", .code = {0x90, 0x02}, .before = {.st = C}, .after = {.st = C}, .pc_after = 0x1002},
    Step{.name = "BcsTakenPastFFFF", .pc = 0xFFFE, .code = {0xB0, 0x05}, .before = {.st = C}, .after = {.st = C},
         .pc_after = 0x0005, .cycles = 3},
    Step{.name = "BranchLeavesAddr", .code = {0xD0, 0x00}, .addr_before = 0xD404, .pc_after = 0x1002, .cycles = 3,
         .addr = 0xD404}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(BranchGroup, CpuStep, testing::ValuesIn(kBranchGroup), step_name);

// ---- Control group ------------------------------------------------------------------
// clang-format off
constexpr Step kControlGroup[] = {
    // BRK pushes the byte after its opcode, low byte first, then ST; I stays as it was.
    Step{.name = "BrkThroughFFFE", .code = {0x00, 0x99}, .before = {.st = N | C},
         .memory_before = {{0xFFFE, 0x00}, {0xFFFF, 0x30}}, .after = {.sp = 252, .st = N | C}, .pc_after = 0x3000,
         .memory_after = {{0x01FF, 0x01}, {0x01FE, 0x10}, {0x01FD, N | C}}, .cycles = 7, .addr = 0x1001},
    Step{.name = "BrkAbsoluteSlot", .code = {0x0C, 0x34, 0x12}, .memory_before = {{0xFFFE, 0x00}, {0xFFFF, 0x30}},
         .after = {.sp = 252}, .pc_after = 0x3000, .memory_after = {{0x01FF, 0x02}, {0x01FE, 0x10}}, .cycles = 7,
         .addr = 0x1234},
    // JSR $2000 at $1000: $03 at $01FF, $10 at $01FE.
    Step{.name = "JsrPushesReturnLowFirst", .code = {0x20, 0x00, 0x20}, .after = {.sp = 253}, .pc_after = 0x2000,
         .memory_after = {{0x01FF, 0x03}, {0x01FE, 0x10}}, .cycles = 6, .addr = 0x1001},
    Step{.name = "JsrOperandPastFFFF", .pc = 0xFFFE, .code = {0x20, 0x00, 0x20}, .after = {.sp = 253},
         .pc_after = 0x2000, .memory_after = {{0x01FF, 0x01}, {0x01FE, 0x00}}, .cycles = 6, .addr = 0xFFFF},
    Step{.name = "RtsPullsHighFirst", .pc = 0x2000, .code = {0x60}, .before = {.sp = 253},
         .memory_before = {{0x01FF, 0x03}, {0x01FE, 0x10}}, .pc_after = 0x1003, .cycles = 6, .addr = 0x2001},
    Step{.name = "RtiRestoresStAndPc", .pc = 0x3000, .code = {0x40}, .before = {.sp = 252},
         .memory_before = {{0x01FD, 0xC3}, {0x01FE, 0x10}, {0x01FF, 0x01}}, .after = {.st = 0xC3}, .pc_after = 0x1001,
         .cycles = 6, .addr = 0x3001},
    // The 6502's layout: JSR pushes its own last byte, high byte first, and
    // RTS adds one; BRK pushes the byte after its padding byte and ST with
    // B, and sets I; RTI resumes at the address it pulls.
    Step{.name = "Jsr6502PushesItsLastByteHighFirst", .code = {0x20, 0x00, 0x20}, .after = {.sp = 253},
         .pc_after = 0x2000, .memory_after = {{0x01FF, 0x10}, {0x01FE, 0x02}}, .cycles = 6, .addr = 0x1001,
         .stack6502 = true},
    Step{.name = "Rts6502PullsLowFirstAndAddsOne", .pc = 0x2000, .code = {0x60}, .before = {.sp = 253},
         .memory_before = {{0x01FF, 0x10}, {0x01FE, 0x02}}, .pc_after = 0x1003, .cycles = 6, .addr = 0x2001,
         .stack6502 = true},
    Step{.name = "Rti6502PullsStThenLowThenHigh", .pc = 0x3000, .code = {0x40}, .before = {.sp = 252},
         .memory_before = {{0x01FD, 0xC3}, {0x01FE, 0x01}, {0x01FF, 0x10}}, .after = {.st = 0xC3},
         .pc_after = 0x1001, .cycles = 6, .addr = 0x3001, .stack6502 = true},
    Step{.name = "Brk6502", .code = {0x00, 0x99}, .before = {.st = N | C},
         .memory_before = {{0xFFFE, 0x00}, {0xFFFF, 0x30}}, .after = {.sp = 252, .st = N | C | 0x04},
         .pc_after = 0x3000, .memory_after = {{0x01FF, 0x10}, {0x01FE, 0x02}, {0x01FD, N | C | 0x30}}, .cycles = 7,
         .addr = 0x1001, .stack6502 = true},
    // RTS or RTI met with an empty stack ends the routine the engine called:
    // PC stays on the opcode, addr is the byte after it.
    Step{.name = "RtsWithEmptyStack", .code = {0x60}, .before = {.a = 1, .st = C}, .after = {.a = 1, .st = C},
         .pc_after = 0x1000, .cycles = 2, .addr = 0x1001, .result = 255},
    Step{.name = "RtiWithEmptyStack", .code = {0x40}, .before = {.st = Z}, .after = {.st = Z}, .pc_after = 0x1000,
         .cycles = 2, .addr = 0x1001, .result = 254},
    Step{.name = "JmpAbsolute", .code = {0x4C, 0x00, 0x20}, .pc_after = 0x2000, .cycles = 3, .addr = 0x2000},
    Step{.name = "JmpZeroPage44", .code = {0x44, 0x10}, .pc_after = 0x0010, .cycles = 3, .addr = 0x0010},
    Step{.name = "JmpZeroPageX54", .code = {0x54, 0xFF}, .before = {.x = 2}, .after = {.x = 2}, .pc_after = 0x0101,
         .cycles = 3, .addr = 0x0101},
    Step{.name = "JmpAbsoluteX5C", .code = {0x5C, 0xFF, 0xFF}, .before = {.x = 1}, .after = {.x = 1},
         .pc_after = 0x0000, .cycles = 3, .addr = 0x0000},
    // JMP ($10FF) reads $10FF and $1100: no page wrap.
    Step{.name = "JmpIndirect10FF", .code = {0x6C, 0xFF, 0x10},
         .memory_before = {{0x10FF, 0x34}, {0x1100, 0x12}}, .pc_after = 0x1234, .cycles = 5,
         .addr = 0x10FF},
    Step{.name = "JmpIndirectFFFFWraps", .code = {0x6C, 0xFF, 0xFF}, .memory_before = {{0xFFFF, 0x34}, {0x0000, 0x12}},
         .pc_after = 0x1234, .cycles = 5, .addr = 0xFFFF},
    Step{.name = "JmpIndirectZeroPageX74", .code = {0x74, 0xFF}, .before = {.x = 1},
         .memory_before = {{0x0100, 0x00}, {0x0101, 0x40}}, .after = {.x = 1}, .pc_after = 0x4000, .cycles = 5,
         .addr = 0x0100},
    Step{.name = "BitZeroPage", .code = {0x24, 0x10}, .before = {.a = 0x01, .st = C}, .memory_before = {{0x10, 0xC0}},
         .after = {.a = 0x01, .st = N | V | Z | C}, .pc_after = 0x1002, .cycles = 3, .addr = 0x10},
    Step{.name = "BitAbsoluteXClears", .code = {0x3C, 0x00, 0x20}, .before = {.a = 0x01, .x = 1, .st = N | V | Z},
         .memory_before = {{0x2001, 0x01}}, .after = {.a = 0x01, .x = 1}, .pc_after = 0x1003, .cycles = 5,
         .addr = 0x2001},
    Step{.name = "Sty80OverItsOperand", .code = {0x80, 0x00}, .before = {.y = 0x12}, .after = {.y = 0x12},
         .pc_after = 0x1002, .memory_after = {{0x1001, 0x12}}, .addr = 0x1001, .storadd = 0x1001},
    Step{.name = "StyZeroPageX", .code = {0x94, 0xFF}, .before = {.x = 1, .y = 7}, .after = {.x = 1, .y = 7},
         .pc_after = 0x1002, .memory_after = {{0x0100, 7}}, .cycles = 4, .addr = 0x0100, .storadd = 0x0100},
    Step{.name = "LdyAbsolute", .code = {0xAC, 0x00, 0x20}, .memory_before = {{0x2000, 0x80}},
         .after = {.y = 0x80, .st = N}, .pc_after = 0x1003, .cycles = 4, .addr = 0x2000},
    Step{.name = "CpyEqual", .code = {0xC0, 0x05}, .before = {.y = 5, .st = N | V}, .after = {.y = 5, .st = V | Z | C},
         .pc_after = 0x1002, .addr = 0x1001},
    Step{.name = "CpxBelow", .code = {0xE4, 0x10}, .before = {.x = 1}, .memory_before = {{0x10, 0x02}},
         .after = {.x = 1, .st = N}, .pc_after = 0x1002, .cycles = 3, .addr = 0x10}};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ControlGroup, CpuStep, testing::ValuesIn(kControlGroup), step_name);

// ---- Binary arithmetic flags -----------------------------------------------------
struct Arithmetic {
  std::uint8_t opcode;   // an immediate ADC, SBC or compare
  // The test copies a into A, X and Y alike, so one field serves ADC, SBC, CMP, CPX and CPY; m is
  // the immediate operand.
  int a, m, st;          // before
  // For a compare, result repeats a. The flags come from the difference: CMP of 2 with $81 is 2 -
  // 129 = -127, whose low byte is $81, so N is set, and C stays clear because of the borrow.
  int result, st_after;  // the register compared keeps its value
};

// Needs no teardown of its own, since immediate arithmetic does not use the stack and the test
// leaves stack_order_6502 alone.
class ArithmeticFlags : public testing::TestWithParam<Arithmetic> {};

// Runs one immediate instruction at $1000. $50 + $50 gives $A0: two positive operands with a
// negative result set V and N, and nothing carries out. SBC counts a clear C as a borrow, so 5 - 1
// with C clear gives 3, and C ends up set because the result did not go below zero.
TEST_P(ArithmeticFlags, BinaryResultAndFlags) {
  const Arithmetic& c = GetParam();
  reset_engine_state();
  memory[0x1000] = c.opcode;
  memory[0x1001] = static_cast<std::uint8_t>(c.m);
  PC = 0x1000;
  // Loading the same value into all three registers lets the opcode choose which one is compared,
  // with no separate field for each.
  A = static_cast<std::int16_t>(c.a);
  X = static_cast<std::uint8_t>(c.a);
  Y = static_cast<std::uint8_t>(c.a);
  ST = static_cast<std::uint8_t>(c.st);
  // An ASSERT, because the register checks below say nothing useful if the instruction did not
  // complete normally.
  ASSERT_EQ(CPU(), 0);
  // Reads A for CPX and CPY as well, where it must simply still hold the value loaded above.
  EXPECT_EQ(A, c.result);
  // An exact match, so flags outside the operation count too: with D set beforehand, D must still
  // be set, and the sum $09 + $01 must be $0A.
  EXPECT_EQ(ST, c.st_after);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ArithmeticFlags, testing::Values(
    Arithmetic{0x69, 0x50, 0x50, 0, 0xA0, N | V},            // ADC: signed overflow
    Arithmetic{0x69, 0xFF, 0x01, 0, 0x00, Z | C},            // ADC: carry out, zero
    Arithmetic{0x69, 0x01, 0x01, C, 0x03, 0},                // ADC adds the carry
    Arithmetic{0x69, 0x80, 0x80, 0, 0x00, V | Z | C},        // ADC: two negatives overflow
    Arithmetic{0x69, 0x09, 0x01, D, 0x0A, D},                // D set: still binary (not $10)
    Arithmetic{0xE9, 0x00, 0x01, C, 0xFF, N},                // SBC borrows
    Arithmetic{0xE9, 0x05, 0x01, 0, 0x03, C},                // SBC with C clear subtracts one more
    Arithmetic{0xE9, 0x80, 0x01, C, 0x7F, V | C},            // SBC: signed overflow
    Arithmetic{0xE9, 0x10, 0x01, D | C, 0x0F, D | C},        // D set: still binary (not $09)
    Arithmetic{0xE9, 0x01, 0x01, C | N | V, 0x00, Z | C},    // SBC clears V and N
    Arithmetic{0xC9, 0x42, 0x42, N, 0x42, Z | C},            // CMP equal
    Arithmetic{0xC9, 0x01, 0x02, V, 0x01, V | N},            // CMP below keeps V
    Arithmetic{0xC9, 0x02, 0x81, 0, 0x02, N},                // CMP: 2 - $81 = -127, N from bit 7 of T
    Arithmetic{0xE0, 0x80, 0x00, 0, 0x80, N | C},            // CPX
    Arithmetic{0xC0, 0x00, 0xFF, 0, 0x00, 0}));              // CPY: 0 - 255 = -255, bit 7 clear, low byte 1
// clang-format on

// ---- ARR ($6B): its carry depends on what the previous instruction left in T ----
struct Arr {
  // t_before stands for what an earlier instruction left in T. The sum T + M + C decides the bit
  // rotated into the top of the result: $F0 + $0F + 1 = $100 carries, while $00 + $0F + 1 = $10
  // does not, so the same A and M give $87 in the first row and $07 in the second.
  int t_before, a, m, st;
  // C is expected set in the first row, where the sum carries, and in the third, where A AND M is
  // $80. t_after is A AND M before the rotation: $FF AND $0F leaves $0F in T although A becomes
  // $87.
  int a_after, st_after, t_after;
};

// A suite of its own, because T is both an input and an output here, which neither Step nor
// Arithmetic has a field for.
class ArrCarry : public testing::TestWithParam<Arr> {};

// Runs one ARR with T chosen by the row. The result is A AND M shifted right by one, with the
// carry of T + M + C placed in bit 7: $0F becomes $07, and $80 is added when the sum passes $FF.
TEST_P(ArrCarry, TakesCarryFromScratchRegister) {
  const Arr& c = GetParam();
  reset_engine_state();
  memory[0x1000] = 0x6B;
  memory[0x1001] = static_cast<std::uint8_t>(c.m);
  PC = 0x1000;
  // Has to follow the reset and come before CPU(), since the carry is worked out from this value.
  T = static_cast<std::int16_t>(c.t_before);
  A = static_cast<std::int16_t>(c.a);
  ST = static_cast<std::uint8_t>(c.st);
  ASSERT_EQ(CPU(), 0);
  EXPECT_EQ(A, c.a_after);
  EXPECT_EQ(ST, c.st_after);
  // Checked because T carries over from one instruction to the next, so a wrong value here would
  // change the carry of a following ARR.
  EXPECT_EQ(T, c.t_after);
  EXPECT_EQ(cycles, 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ArrCarry, testing::Values(
    Arr{0xF0, 0xFF, 0x0F, C, 0x87, N | C, 0x0F},  // T + M + C = $100: carry rotates into bit 7
    Arr{0x00, 0xFF, 0x0F, C | V, 0x07, 0, 0x0F},  // no carry; V is always cleared
    Arr{0x00, 0xFF, 0x80, 0, 0x40, C, 0x80},      // bit 7 of the AND result sets C
    Arr{0x00, 0x0F, 0xF0, 0, 0x00, Z, 0x00}));
// clang-format on

// ---- Routines: the pairs that share the stack layout ------------------------------
class CpuRoutine : public testing::Test {
 protected:
  // Selects the layout in which JSR and BRK push the low byte of the return address first. The
  // flag is set after the reset so that the choice holds for the test.
  // BrkAndRtiResumeAfterTheBrkOpcode depends on it: in the 6502's layout BRK pushes $1002, not
  // $1001, and adds bits to the saved ST.
  void SetUp() override {
    reset_engine_state();
    stack_order_6502 = false;
  }
  // Written again here because this fixture does not derive from CpuStep; a test that runs later
  // in the same process may not set the layout itself.
  void TearDown() override { stack_order_6502 = true; }
};

// Follows a call and its return through three instructions. JSR at $1000 pushes $03 and $10 and
// goes to $2000, where RTS pulls them back and resumes at $1003. The pair must agree on byte
// order, or the return would land at $0310.
TEST_F(CpuRoutine, JsrAndRtsMatch) {
  const std::uint8_t jsr[] = {0x20, 0x00, 0x20};
  std::copy(std::begin(jsr), std::end(jsr), memory + 0x1000);
  memory[0x2000] = 0x60;
  // Starts execution at the JSR with an empty stack, which the last step relies on: after one
  // balanced call, SP must be back where it began.
  initCPU(0x1000);
  ASSERT_EQ(CPU(), 0);
  EXPECT_EQ(PC, 0x2000u);
  ASSERT_EQ(CPU(), 0);
  EXPECT_EQ(PC, 0x1003u);
  EXPECT_EQ(SP, 255);
  // Six cycles mark a real return. An RTS that finds the stack empty takes 2 and returns 255.
  EXPECT_EQ(cycles, 6);
  // The next RTS meets the empty stack.
  memory[0x1003] = 0x60;
  // SP is 255 again, so this RTS has nothing to pull. It reports the end of the routine and leaves
  // PC on its own opcode.
  EXPECT_EQ(CPU(), 255);
  EXPECT_EQ(PC, 0x1003u);
}

// Sends BRK through the vector at $FFFE/$FFFF to an RTI at $3000. What it checks is that both
// agree on three stack bytes: the two of the return address and then ST.
TEST_F(CpuRoutine, BrkAndRtiResumeAfterTheBrkOpcode) {
  memory[0x1000] = 0x00;
  memory[0xFFFE] = 0x00;
  memory[0xFFFF] = 0x30;
  memory[0x3000] = 0x40;
  initCPU(0x1000);
  // Must come after initCPU, which sets ST to 0. The BRK then pushes this value.
  ST = 0x81;
  ASSERT_EQ(CPU(), 0);
  // Clears the flags inside the interrupt routine, so the $81 found later can only have been
  // pulled from the stack by RTI.
  ST = 0;
  ASSERT_EQ(CPU(), 0);
  EXPECT_EQ(PC, 0x1001u);
  EXPECT_EQ(ST, 0x81);
  EXPECT_EQ(SP, 255);
  EXPECT_EQ(CPU(), 0);  // $1001 holds 0: another BRK, the stack is used again
  // 255 less three pushed bytes. Had RTI not given its three back, the second BRK would leave SP
  // at 249.
  EXPECT_EQ(SP, 252);
}

// Gives each register a value unlike the one initCPU should leave, so a register it skips is
// noticed. T and addr are the opposite case and have to keep theirs.
TEST_F(CpuRoutine, InitCpuResetsRegistersButNotScratch) {
  A = 5;
  X = 6;
  Y = 7;
  ST = 0xFF;
  SP = 3;
  T = 99;
  addr = 0x1234;
  IR = 0x60;
  initCPU(0xC000);
  EXPECT_EQ(PC, 0xC000u);
  EXPECT_EQ(A, 0);
  EXPECT_EQ(X, 0);
  EXPECT_EQ(Y, 0);
  EXPECT_EQ(ST, 0);
  EXPECT_EQ(SP, 255);
  // T and addr live on across the start of a routine. It matters because ARR adds T to its
  // operand, and opcodes such as $32 and $B2 work on the address left by the instruction before
  // them.
  EXPECT_EQ(T, 99);
  EXPECT_EQ(addr, 0x1234u);
}

// ---- Every opcode at the edges of the address space -------------------------------
// Program counter and operand pointers at $00FF, $01FF, $FFFE and $FFFF, with
// full and empty stacks and index registers at both ends: no access may leave
// the 64 KiB (AddressSanitizer sees it), and every register stays in range.
TEST(CpuBounds, EveryOpcodeStaysInsideMemory) {
  // Serves for the program counter and for the operand pointer. At $FFFF the opcode is the last
  // byte of memory and its operands come from $0000 and $0001; at $FFFE only the second operand
  // byte wraps.
  const std::uint16_t edges[] = {0x00FF, 0x01FF, 0xFFFE, 0xFFFF};
  for (int opcode = 0; opcode < 256; ++opcode) {
    for (std::uint16_t pc : edges) {
      for (std::uint16_t pointer : edges) {
        // The same extreme goes into X, Y, SP and A. As an index, $FF pushes an address past the
        // end: $FFFF + $FF must wrap to $00FE. As SP, $FF is the empty stack, and 0 is the point
        // where a push wraps.
        for (int extreme : {0x00, 0xFF}) {
          reset_engine_state();
          // Has to follow the reset, which would otherwise undo it. With $FF everywhere, a pointer
          // fetched from a place not set below reads as $FFFF, the address with the least room for
          // an index.
          std::fill(std::begin(memory), std::end(memory), std::uint8_t{0xFF});
          memory[pc] = static_cast<std::uint8_t>(opcode);
          // The masks put operand bytes that would fall past $FFFF at the bottom of memory, which
          // is where CPU() has to look for them.
          memory[(pc + 1) & 0xFFFF] = static_cast<std::uint8_t>(pointer & 0xFF);
          memory[(pc + 2) & 0xFFFF] = static_cast<std::uint8_t>(pointer >> 8);
          memory[pointer & 0xFF] = static_cast<std::uint8_t>(pointer & 0xFF);
          memory[(pointer & 0xFF) + 1] = static_cast<std::uint8_t>(pointer >> 8);
          PC = pc;
          X = Y = static_cast<std::uint8_t>(extreme);
          SP = static_cast<std::int16_t>(extreme);
          A = static_cast<std::int16_t>(extreme);
          // Gives the opcodes that reuse the previous address, such as $32 and $B2, an edge to
          // work on as well.
          addr = pointer;
          const int result = CPU();
          // Labels the checks below with the combination in hexadecimal. The trace ends with this
          // pass of the loop, so a failure shows only its own values.
          SCOPED_TRACE(testing::Message()
                       << "opcode $" << std::hex << opcode << " at $" << pc << " pointer $" << pointer);
          // RTS and RTI may return either their own code or 0, because SP is 255 in one pass and 0
          // in the other; any other opcode must return 0.
          EXPECT_TRUE(result == 0 || (result == 255 && opcode == 0x60) || (result == 254 && opcode == 0x40));
          // This and the next two checks catch an address that was calculated without being cut to
          // 16 bits, such as $FFFF + 2 left as $10001.
          EXPECT_LT(PC, 0x10000u);
          EXPECT_LT(addr, 0x10000u);
          EXPECT_LT(storadd, 0x10000u);
          EXPECT_GE(cycles, 2);
          // The tables above span the same range, from 2 for an immediate load up to 8 for SRE
          // ($10),Y.
          EXPECT_LE(cycles, 8);
          // SP is signed and wider than a byte, so a push at 0 that failed to wrap to 255 would
          // show as -1, and a pull at 255 as 256.
          EXPECT_GE(SP, 0);
          EXPECT_LE(SP, 255);
          // Holds A to eight bits: a sum such as $FF + $FF has to be cut down before it is stored.
          EXPECT_GE(A, 0);
          EXPECT_LE(A, 255);
        }
      }
    }
  }
}

}  // namespace
