// The 6502, one instruction per CPU() call, decoded by the opcode's bit fields
// rather than a 256-entry table:
//   bits 0-1  the group: ALU (x1), shift (10), and for 00 single-byte,
//             branch or control, told apart by bits 3-4
//   bits 2-4  the addressing slot within the group
//   bits 5-7  the operation
// Every opcode decodes to something, the undocumented ones included; none halts.
//
// Known deviations from the hardware, kept because tunes are rendered by them:
// - No decimal mode: with D set, ADC and SBC still add and subtract in binary.
// - No page-crossing cycles; zp,X / zp,Y / (zp,X) reach into page one instead
//   of wrapping within page zero, and JMP ($xxFF) reads its high byte from the
//   next page.
// - Unless stack_order_6502 is set (tansy.h): JSR and BRK push the low byte
//   first and JSR pushes the return address itself; RTS and RTI resume
//   exactly at the pulled address. The pairs match each other, but
//   hand-made return addresses land one byte off. BRK then jumps through
//   $FFFE without setting I.
// - No interrupts are ever taken here (the interrupt model enters them).
//
// The registers live in a Processor object while instructions run, so that a
// loop over many instructions keeps them in machine registers; load() and
// store() exchange them with the engine's state. step() dispatches on the
// opcode once, and each case runs the bit-field decoding with the opcode as a
// constant, which the compiler folds to that opcode's own path.
#pragma once

#include <cstdint>

#include "engine/tansy.h"

// The opcode cases need every helper inlined to fold the decoding. Sanitizer
// builds instrument each inlined copy, and forcing all 256 cases inline makes
// the compiler take many minutes there; they let it choose instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WAVEMOOR_FORCE_INLINE
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define WAVEMOOR_FORCE_INLINE
#endif
#endif
#if !defined(WAVEMOOR_FORCE_INLINE) && defined(__GNUC__)
#define WAVEMOOR_FORCE_INLINE [[gnu::always_inline]]
#elif !defined(WAVEMOOR_FORCE_INLINE)
#define WAVEMOOR_FORCE_INLINE
#endif

namespace tansy::cpu {

// Status register bits.
constexpr std::uint8_t kN = 0x80;  // negative
constexpr std::uint8_t kV = 0x40;  // overflow
constexpr std::uint8_t kZ = 0x02;  // zero
constexpr std::uint8_t kC = 0x01;  // carry

// Flag instructions ($18 … $F8) by IR >> 5: bit 5 set means "set", the other
// bits are the flag.        CLC SEC CLI SEI  —  CLV CLD SED
constexpr std::uint8_t flagsw[8] = {1, 33, 4, 36, 0, 64, 8, 40};
// Branch pairs by IR >> 6:       BPL/BMI BVC/BVS BCC/BCS BNE/BEQ
constexpr std::uint8_t branchflag[4] = {128, 64, 1, 2};

// Results of CPU() when a routine entered with an empty stack returns.
constexpr std::uint8_t kReturnedFromInterrupt = 254;
constexpr std::uint8_t kReturnedFromSubroutine = 255;

// Every opcode, as a list of WAVEMOOR_OPCODE(n) for the dispatch below.
// clang-format off
#define WAVEMOOR_OPCODES(h)                                                                           \
  WAVEMOOR_OPCODE(h##0) WAVEMOOR_OPCODE(h##1) WAVEMOOR_OPCODE(h##2) WAVEMOOR_OPCODE(h##3)           \
  WAVEMOOR_OPCODE(h##4) WAVEMOOR_OPCODE(h##5) WAVEMOOR_OPCODE(h##6) WAVEMOOR_OPCODE(h##7)           \
  WAVEMOOR_OPCODE(h##8) WAVEMOOR_OPCODE(h##9) WAVEMOOR_OPCODE(h##A) WAVEMOOR_OPCODE(h##B)           \
  WAVEMOOR_OPCODE(h##C) WAVEMOOR_OPCODE(h##D) WAVEMOOR_OPCODE(h##E) WAVEMOOR_OPCODE(h##F)
#define WAVEMOOR_ALL_OPCODES                                                                          \
  WAVEMOOR_OPCODES(0x0) WAVEMOOR_OPCODES(0x1) WAVEMOOR_OPCODES(0x2) WAVEMOOR_OPCODES(0x3)           \
  WAVEMOOR_OPCODES(0x4) WAVEMOOR_OPCODES(0x5) WAVEMOOR_OPCODES(0x6) WAVEMOOR_OPCODES(0x7)           \
  WAVEMOOR_OPCODES(0x8) WAVEMOOR_OPCODES(0x9) WAVEMOOR_OPCODES(0xA) WAVEMOOR_OPCODES(0xB)           \
  WAVEMOOR_OPCODES(0xC) WAVEMOOR_OPCODES(0xD) WAVEMOOR_OPCODES(0xE) WAVEMOOR_OPCODES(0xF)
// clang-format on

struct Processor {
  std::uint32_t PC;
  std::int16_t A;
  std::uint8_t X;
  std::uint8_t Y;
  std::int16_t SP;
  std::uint8_t ST;
  std::uint8_t IR;
  std::int16_t T;
  std::uint32_t addr;
  std::uint32_t storadd;
  std::int8_t cycles;

  void load() {
    PC = tansy::PC;
    A = tansy::A;
    X = tansy::X;
    Y = tansy::Y;
    SP = tansy::SP;
    ST = tansy::ST;
    IR = tansy::IR;
    T = tansy::T;
    addr = tansy::addr;
    storadd = tansy::storadd;
    cycles = tansy::cycles;
  }
  void store() const {
    tansy::PC = PC;
    tansy::A = A;
    tansy::X = X;
    tansy::Y = Y;
    tansy::SP = SP;
    tansy::ST = ST;
    tansy::IR = IR;
    tansy::T = T;
    tansy::addr = addr;
    tansy::storadd = storadd;
    tansy::cycles = cycles;
  }

  // ---- Small steps shared by the groups ----------------------------------------

  void clear_flags(std::uint8_t mask) { ST = static_cast<std::uint8_t>(ST & ~mask); }

  // N and Z from an 8-bit result.
  WAVEMOOR_FORCE_INLINE void set_nz(unsigned result) {
    clear_flags(kN | kZ);
    ST = static_cast<std::uint8_t>(ST | (result & kN) | ((result & 0xFF) == 0 ? kZ : 0));
  }

  unsigned carry() { return ST & kC; }

  // Operand bytes: PC first moves on, then reads, so it ends on the last byte.
  WAVEMOOR_FORCE_INLINE std::uint8_t fetch() {
    PC = (PC + 1) & 0xFFFF;
    return memory[PC];
  }

  // The stack lives in page one and wraps within it.
  WAVEMOOR_FORCE_INLINE void push(unsigned value) {
    memory[0x0100 | (SP & 0xFF)] = static_cast<std::uint8_t>(value);
    SP = static_cast<std::int16_t>((SP - 1) & 0xFF);
  }
  WAVEMOOR_FORCE_INLINE std::uint8_t pull() {
    SP = static_cast<std::int16_t>((SP + 1) & 0xFF);
    return memory[0x0100 | SP];
  }

  // A little-endian word; its second byte is the next address, wrapping at $FFFF.
  WAVEMOOR_FORCE_INLINE std::uint32_t word_at(std::uint32_t address) {
    return memory[address] + 256u * memory[(address + 1) & 0xFFFF];
  }

  // Continue at a 16-bit target; the final increment of CPU() lands on it.
  void jump_to(std::uint32_t target) { PC = (target - 1) & 0xFFFF; }

  // ---- Addressing modes ------------------------------------------------------------

  // Immediate: the operand byte's own address, so M is memory[addr] in every mode.
  WAVEMOOR_FORCE_INLINE std::uint32_t immediate() {
    PC = (PC + 1) & 0xFFFF;
    return PC;
  }
  std::uint32_t zero_page() { return fetch(); }
  // Up to $01FE: the sum leaves page zero instead of wrapping.
  std::uint32_t zero_page_indexed(std::uint8_t index) { return fetch() + index; }
  // Both operand bytes, each from its own address: the same as two fetches,
  // without the second load waiting for the first increment.
  WAVEMOOR_FORCE_INLINE std::uint32_t absolute() {
    const std::uint32_t low_at = (PC + 1) & 0xFFFF;
    const std::uint32_t high_at = (PC + 2) & 0xFFFF;
    PC = high_at;
    return memory[low_at] + 256u * memory[high_at];
  }
  std::uint32_t absolute_indexed(std::uint8_t index) { return (absolute() + index) & 0xFFFF; }
  // (zp,X): the pointer at b + X, not reduced to page zero, so at most $01FE/$01FF.
  WAVEMOOR_FORCE_INLINE std::uint32_t indexed_indirect() {
    const std::uint32_t pointer = fetch() + X;
    return memory[pointer] + 256u * memory[pointer + 1];
  }
  // (zp),Y: with b = $FF the pointer's high byte comes from $0100.
  WAVEMOOR_FORCE_INLINE std::uint32_t indirect_indexed() {
    const std::uint32_t pointer = fetch();
    return (memory[pointer] + 256u * memory[pointer + 1] + Y) & 0xFFFF;
  }

  // ---- Arithmetic shared by several opcodes -----------------------------------

  // Binary add with carry, D flag or not.
  WAVEMOOR_FORCE_INLINE void add_with_carry(std::uint8_t m) {
    T = A;
    A = static_cast<std::int16_t>(A + m + carry());  // full width: bit 8 is the carry out
    clear_flags(kN | kV | kZ | kC);
    ST = static_cast<std::uint8_t>(ST | (A & kN) | (A > 255 ? kC : 0));
    A &= 0xFF;
    // Overflow: both operands had the same sign and the result has the other.
    if (((T ^ m) & 0x80) == 0 && ((T ^ A) & 0x80) != 0) ST |= kV;
    if (A == 0) ST |= kZ;
  }

  // Binary subtract with borrow (C clear = borrow), D flag or not.
  WAVEMOOR_FORCE_INLINE void subtract_with_borrow(std::uint8_t m) {
    T = A;
    A = static_cast<std::int16_t>(A - m - (1 - static_cast<int>(carry())));  // signed: below 0 means borrow
    clear_flags(kN | kV | kZ | kC);
    ST = static_cast<std::uint8_t>(ST | (A & kN) | (A >= 0 ? kC : 0));
    A &= 0xFF;
    // Overflow: the operands had different signs and the result took the subtrahend's.
    if (((T ^ m) & 0x80) != 0 && ((T ^ A) & 0x80) != 0) ST |= kV;
    if (A == 0) ST |= kZ;
  }

  // CMP, CPX, CPY and the flags of SBX: a subtraction without borrow; V stays.
  WAVEMOOR_FORCE_INLINE void compare(int reg, std::uint8_t m) {
    T = static_cast<std::int16_t>(reg - m);
    clear_flags(kN | kZ | kC);
    ST = static_cast<std::uint8_t>(ST | (T & kN) | ((T & 0xFF) == 0 ? kZ : 0) | (T >= 0 ? kC : 0));
  }

  // ---- ALU group: bit 0 set ----------------------------------------------------------

  // The $80 and $A0 rows (stores and loads of X) index by Y where the others use X,
  // in the two slots only their combined forms occupy.
  std::uint8_t alu_index_for_slot() { return (IR & 0xC2) == 0x82 ? Y : X; }

  WAVEMOOR_FORCE_INLINE void alu_address() {
    switch ((IR >> 2) & 7) {
      // clang-format off
      case 0: addr = indexed_indirect(); cycles = 6; break;                  // $01, $03
      case 1: addr = zero_page(); cycles = 3; break;                         // $05, $07
      case 2: addr = immediate(); cycles = 2; break;                         // $09, $0B
      case 3: addr = absolute(); cycles = 4; break;                          // $0D, $0F
      case 4: addr = indirect_indexed(); cycles = 6; break;                  // $11, $13
      case 5: addr = zero_page_indexed(alu_index_for_slot()); cycles = 4; break;  // $15, $17
      case 6: addr = absolute_indexed(Y); cycles = 5; break;                 // $19, $1B
      default: addr = absolute_indexed(alu_index_for_slot()); cycles = 5; break;  // $1D, $1F
    }
    // clang-format on
  }

  // The documented operation of a row, on an operand already fetched (or modified).
  WAVEMOOR_FORCE_INLINE void alu_operation(std::uint8_t& m) {
    switch (IR & 0xE0) {
      // clang-format off
      case 0x00: A = static_cast<std::int16_t>(A | m); set_nz(A); break;   // ORA
      case 0x20: A = static_cast<std::int16_t>(A & m); set_nz(A); break;   // AND
      case 0x40: A = static_cast<std::int16_t>(A ^ m); set_nz(A); break;   // EOR
      case 0x60: add_with_carry(m); break;                                 // ADC
      case 0x80: m = static_cast<std::uint8_t>(A); storadd = addr; break;  // STA
      case 0xA0: A = m; set_nz(A); break;                                  // LDA
      case 0xC0: compare(A, m); break;                                     // CMP
      default: subtract_with_borrow(m); break;                             // SBC
    }
    // clang-format on
  }

  // Bits 0-1 = 11: a read-modify-write step on M, then the row's operation on it.
  WAVEMOOR_FORCE_INLINE void alu_combined(std::uint8_t& m) {
    switch (IR & 0xE0) {
      case 0x00:  // SLO: ASL M, then ORA
        clear_flags(kN | kZ | kC);
        ST = static_cast<std::uint8_t>(ST | (m >> 7));
        m = static_cast<std::uint8_t>(m << 1);
        break;
      case 0x20:  // RLA: ROL M, then AND
        T = static_cast<std::int16_t>(2 * m + carry());
        clear_flags(kN | kZ | kC);
        if (T > 255) ST |= kC;
        m = static_cast<std::uint8_t>(T & 0xFF);
        break;
      case 0x40:  // SRE: LSR M, then EOR
        clear_flags(kN | kZ | kC);
        ST = static_cast<std::uint8_t>(ST | (m & 1));
        m = static_cast<std::uint8_t>(m >> 1);
        break;
      case 0x60: {  // RRA: ROR M, then ADC with the carry it shifted out
        const unsigned carry_in = carry();
        clear_flags(kN | kZ | kC);
        ST = static_cast<std::uint8_t>(ST | (m & 1));
        m = static_cast<std::uint8_t>((carry_in << 7) | (m >> 1));
        break;
      }
      case 0x80:  // SAX only writes M: a plain store of A AND X, no read-modify-write cycles
        m = static_cast<std::uint8_t>(A & X);
        storadd = addr;
        return;
      case 0xA0:  // LAX only reads M: a plain load into A and X, no read-modify-write cycles
        A = m;
        X = m;
        set_nz(A);
        return;
      case 0xC0: m = static_cast<std::uint8_t>(m - 1); break;  // DCP: DEC M, then CMP
      default: m = static_cast<std::uint8_t>(m + 1); break;    // ISC: INC M, then SBC
    }
    cycles = static_cast<std::int8_t>(cycles + 2);  // the read-modify-write's extra two cycles
    alu_operation(m);
  }

  // Slot $0B, the immediate operands of the combined column.
  WAVEMOOR_FORCE_INLINE void alu_immediate_combined(std::uint8_t& m) {
    switch (IR & 0xE0) {
      case 0x00:
      case 0x20:  // ANC: AND, with bit 7 copied into C
        A = static_cast<std::int16_t>(A & m);
        set_nz(A);
        clear_flags(kC);
        ST = static_cast<std::uint8_t>(ST | (A >> 7));
        break;
      case 0x40:  // ALR: AND, then LSR A
        A = static_cast<std::int16_t>(A & m);
        clear_flags(kC);
        ST = static_cast<std::uint8_t>(ST | (A & 1));
        A = static_cast<std::int16_t>(A >> 1);
        set_nz(A);
        break;
      case 0x60: {  // ARR: AND, then ROR A; its carry comes from T, what the previous instruction left there
        A = static_cast<std::int16_t>(A & m);
        T = static_cast<std::int16_t>(T + m + carry());
        clear_flags(kN | kV | kZ | kC);
        if (T > 255) ST |= kC;
        T = A;
        A = static_cast<std::int16_t>((carry() << 7) | (A >> 1));
        ST = static_cast<std::uint8_t>(ST | (A & kN) | ((T & 0x80) != 0 ? kC : 0) | (A == 0 ? kZ : 0));
        break;
      }
      case 0x80:  // XAA: X AND M into A
        A = static_cast<std::int16_t>(X & m);
        set_nz(A);
        break;
      case 0xA0:  // LAX immediate
        A = m;
        X = m;
        set_nz(A);
        break;
      case 0xC0: {  // SBX: X <- (A AND X) - M, flags as a compare
        compare(A & X, m);
        X = static_cast<std::uint8_t>(T & 0xFF);
        break;
      }
      default: subtract_with_borrow(m); break;  // $EB: SBC, no increment first
    }
  }

  WAVEMOOR_FORCE_INLINE void alu_group() {
    alu_address();
    std::uint8_t& m = memory[addr];
    if ((IR & 3) == 1) {
      alu_operation(m);
    } else if ((IR & 0x1F) == 0x0B) {
      alu_immediate_combined(m);
    } else if (IR == 0x9B) {
      // TAS: SP <- A AND X; the stored byte is ANDed with the target's high byte + 1,
      // as the chip's address-bus conflict does. Not a plain store: storadd stays 0.
      SP = static_cast<std::int16_t>(A & X);
      m = static_cast<std::uint8_t>(SP & ((addr >> 8) + 1));
    } else if (IR == 0xBB) {
      // LAS: M AND SP into SP, X and A.
      const std::uint8_t v = static_cast<std::uint8_t>(m & SP);
      SP = v;
      X = v;
      A = v;
      set_nz(A);
    } else {
      alu_combined(m);
    }
  }

  // ---- Shift group: bits 0-1 = 10 --------------------------------------------------

  WAVEMOOR_FORCE_INLINE void shift_group() {
    // STX and LDX index by Y in the zp,X and abs,X slots.
    const std::uint8_t index = (IR & 0xC0) == 0x80 ? Y : X;
    switch (IR & 0x1F) {
      // clang-format off
      case 0x02: addr = immediate(); break;                                    // its own operand byte
      case 0x06: addr = zero_page(); cycles = 3; break;
      case 0x0E: addr = absolute(); cycles = 4; break;
      case 0x16: addr = zero_page_indexed(index); cycles = 4; break;
      case 0x1E: addr = absolute_indexed(index); cycles = 5; break;
      // clang-format on
      default: break;  // $0A, $1A: A or implied; $12: the previous instruction's addr
    }
    const bool on_accumulator = (IR & 0x0F) == 0x0A;
    std::uint8_t& m = memory[addr];

    switch (IR & 0xE0) {
      case 0x00: clear_flags(kC); [[fallthrough]];  // ASL: a ROL with the carry cleared
      case 0x20:                                    // ROL
        if (on_accumulator) {
          A = static_cast<std::int16_t>(2 * A + carry());
          clear_flags(kC);
          if (A > 255) ST |= kC;
          A &= 0xFF;
          set_nz(A);
        } else {
          T = static_cast<std::int16_t>(2 * m + carry());
          clear_flags(kC);
          if (T > 255) ST |= kC;
          m = static_cast<std::uint8_t>(T & 0xFF);
          set_nz(m);
          cycles = static_cast<std::int8_t>(cycles + 2);
        }
        break;
      case 0x40: clear_flags(kC); [[fallthrough]];  // LSR: a ROR with the carry cleared
      case 0x60:                                    // ROR
        if (on_accumulator) {
          const unsigned old = static_cast<unsigned>(A);
          A = static_cast<std::int16_t>((carry() << 7) | (old >> 1));
          clear_flags(kC);
          ST = static_cast<std::uint8_t>(ST | (old & 1));
          set_nz(A);
        } else {
          const unsigned old = m;
          m = static_cast<std::uint8_t>((carry() << 7) | (old >> 1));
          clear_flags(kC);
          ST = static_cast<std::uint8_t>(ST | (old & 1));
          set_nz(m);
          cycles = static_cast<std::int8_t>(cycles + 2);
        }
        break;
      case 0x80:
        if (IR & 0x04) {  // STX
          m = X;
          storadd = addr;
        } else if ((IR & 0x10) == 0) {  // TXA ($82 skips its operand byte)
          A = X;
          set_nz(A);
        } else {  // TXS: flags untouched
          SP = X;
        }
        break;
      case 0xA0:
        if (on_accumulator) {
          if (IR & 0x10) {
            X = static_cast<std::uint8_t>(SP);  // TSX: flags untouched
          } else {
            X = static_cast<std::uint8_t>(A);  // TAX
            set_nz(X);
          }
        } else {
          X = m;  // LDX
          set_nz(X);
        }
        break;
      case 0xC0:
        if (IR & 0x04) {  // DEC
          m = static_cast<std::uint8_t>(m - 1);
          set_nz(m);
          cycles = static_cast<std::int8_t>(cycles + 2);
        } else {  // DEX
          X = static_cast<std::uint8_t>(X - 1);
          set_nz(X);
        }
        break;
      default:
        if (IR & 0x04) {  // INC
          m = static_cast<std::uint8_t>(m + 1);
          set_nz(m);
          cycles = static_cast<std::int8_t>(cycles + 2);
        }  // else NOP ($E2 skips its operand byte)
        break;
    }
  }

  // ---- Single-byte group: IR AND $0F = $08 ----------------------------------------

  WAVEMOOR_FORCE_INLINE void single_byte_group() {
    if ((IR & 0x10) != 0 && IR != 0x98) {  // the flag instructions
      const std::uint8_t e = flagsw[IR >> 5];
      if (e & 0x20)
        ST = static_cast<std::uint8_t>(ST | (e & 0xDF));
      else
        clear_flags(e & 0xDF);
      return;
    }
    switch (IR) {
      // clang-format off
      case 0x08: push(ST); cycles = 3; break;  // PHP: no bit forced
      case 0x28: ST = pull(); cycles = 4; break;
      case 0x48: push(static_cast<unsigned>(A)); cycles = 3; break;
      case 0x68: A = pull(); set_nz(A); cycles = 4; break;
      case 0x88: Y = static_cast<std::uint8_t>(Y - 1); set_nz(Y); break;  // DEY
      case 0x98: A = Y; set_nz(A); break;                                   // TYA
      case 0xA8: Y = static_cast<std::uint8_t>(A); set_nz(Y); break;        // TAY
      case 0xC8: Y = static_cast<std::uint8_t>(Y + 1); set_nz(Y); break;    // INY
      default: X = static_cast<std::uint8_t>(X + 1); set_nz(X); break;      // $E8 INX
    }
    // clang-format on
  }

  // ---- Branch group: IR AND $1F = $10 -------------------------------------------------

  WAVEMOOR_FORCE_INLINE void branch_group() {
    T = static_cast<std::int8_t>(fetch());  // signed offset from the next opcode
    const bool flag_set = (ST & branchflag[IR >> 6]) != 0;
    const bool branch_if_set = (IR & 0x20) != 0;
    if (flag_set == branch_if_set) {
      PC = (PC + static_cast<std::uint32_t>(T)) & 0xFFFF;
      cycles = 3;
    }
  }

  // ---- Control group: bits 0-1 = 00, slots $00, $04, $0C, $14, $1C -----------------

  WAVEMOOR_FORCE_INLINE std::uint8_t control_group() {
    const std::uint32_t opcode_at = PC;
    const bool slot_zero = (IR & 0x1F) == 0x00;
    switch (IR & 0x1F) {
      // clang-format off
      case 0x00: addr = immediate(); break;
      case 0x04: addr = zero_page(); cycles = 3; break;
      case 0x0C: addr = absolute(); cycles = 4; break;
      case 0x14: addr = zero_page_indexed(X); cycles = 4; break;
      default: addr = absolute_indexed(X); cycles = 5; break;  // $1C
    }
    // clang-format on
    std::uint8_t& m = memory[addr];

    switch (IR & 0xE0) {
      case 0x00:                 // BRK in every slot: return address = the instruction's last byte
        if (stack_order_6502) {  // the 6502's: the byte after the padding byte, high first; B pushed, I set
          const std::uint32_t ret = (opcode_at + 2) & 0xFFFF;
          push(ret >> 8);
          push(ret & 0xFF);
          push(ST | 0x30u);
          ST = static_cast<std::uint8_t>(ST | 0x04);
        } else {
          push(PC & 0xFF);
          push(PC >> 8);
          push(ST);
        }
        jump_to(word_at(0xFFFE));
        cycles = 7;
        break;
      case 0x20:
        if (slot_zero) {           // JSR: pushes the address after itself, low byte first
          if (stack_order_6502) {  // the 6502's: its own last byte, high first
            const std::uint32_t last = (PC + 1) & 0xFFFF;
            push(last >> 8);
            push(last & 0xFF);
          } else {
            const std::uint32_t ret = (PC + 2) & 0xFFFF;
            push(ret & 0xFF);
            push(ret >> 8);
          }
          jump_to(word_at(addr));
          cycles = 6;
        } else {  // BIT
          clear_flags(kN | kV | kZ);
          ST = static_cast<std::uint8_t>(ST | (m & (kN | kV)) | ((A & m) == 0 ? kZ : 0));
        }
        break;
      case 0x40:
        if (slot_zero) {  // RTI
          // With an empty stack the routine the engine called has ended: stay on the opcode.
          if (SP >= 255) {
            PC = opcode_at;
            cycles = 2;
            return kReturnedFromInterrupt;
          }
          ST = pull();
          if (stack_order_6502) {
            T = pull();
            jump_to(static_cast<std::uint32_t>(T) + 256u * pull());
          } else {
            T = pull();
            jump_to(pull() + 256u * static_cast<std::uint32_t>(T));
          }
          cycles = 6;
        } else {  // JMP to the slot's address
          jump_to(addr);
          cycles = 3;
        }
        break;
      case 0x60:
        if (slot_zero) {  // RTS
          // With an empty stack the routine the engine called has ended: stay on the opcode.
          if (SP >= 255) {
            PC = opcode_at;
            cycles = 2;
            return kReturnedFromSubroutine;
          }
          if (stack_order_6502) {
            T = pull();
            jump_to(static_cast<std::uint32_t>(T) + 256u * pull() + 1);
          } else {
            T = pull();
            jump_to(pull() + 256u * static_cast<std::uint32_t>(T));
          }
          cycles = 6;
        } else {  // JMP through the pointer at the slot's address, no page wrap
          jump_to(word_at(addr));
          cycles = 5;
        }
        break;
      // clang-format off
      case 0x80: m = Y; storadd = addr; break;  // STY ($80 stores over its own operand byte)
      case 0xA0: Y = m; set_nz(Y); break;       // LDY
      case 0xC0: compare(Y, m); break;          // CPY
      default: compare(X, m); break;            // CPX
    }
    // clang-format on
    return 0;
  }

  // ---- One instruction --------------------------------------------------------------

  // The groups, told apart by the opcode's low bits.
  WAVEMOOR_FORCE_INLINE std::uint8_t execute() {
    if (IR & 0x01) {
      alu_group();
    } else if (IR & 0x02) {
      shift_group();
    } else if ((IR & 0x0F) == 0x08) {
      single_byte_group();
    } else if ((IR & 0x1F) == 0x10) {
      branch_group();
    } else if (const std::uint8_t result = control_group(); result != 0) {
      return result;
    }
    PC = (PC + 1) & 0xFFFF;
    return 0;
  }

  // Executes one instruction: 0, or 254/255 for RTI/RTS met with an empty stack.
  WAVEMOOR_FORCE_INLINE std::uint8_t step() {
    PC &= 0xFFFF;  // a no-op for every address the engine forms
    cycles = 2;
    storadd = 0;
    switch (memory[PC]) {
#define WAVEMOOR_OPCODE(n) \
  case n: IR = n; return execute();
      WAVEMOOR_ALL_OPCODES
#undef WAVEMOOR_OPCODE
    }
    return 0;
  }

  // Executes instructions until after(processor, result, address) returns
  // false; it is called after every instruction with the processor, step()'s
  // result and the address the instruction started at, and is returned at
  // the end with whatever it kept. The registers stay in locals throughout.
  // With GCC and Clang each opcode's code ends in its own jump to the next
  // opcode's (labels as values), which the branch predictor follows far
  // better than the one shared jump of a loop over step(); other compilers
  // take that loop.
  template <class After>
  After run(After after) {
    Processor self = *this;
#if defined(__GNUC__)
#define WAVEMOOR_OPCODE(n) &&opcode_##n,
    static void* const dispatch[256] = {WAVEMOOR_ALL_OPCODES};
#undef WAVEMOOR_OPCODE
    std::uint32_t at = 0;
#define WAVEMOOR_NEXT \
  self.PC &= 0xFFFF;  \
  self.cycles = 2;    \
  self.storadd = 0;   \
  at = self.PC;       \
  goto* dispatch[memory[self.PC]];
    WAVEMOOR_NEXT
#define WAVEMOOR_OPCODE(n)                               \
  opcode_##n : {                                         \
    self.IR = n;                                         \
    if (!after(self, self.execute(), at)) goto finished; \
    WAVEMOOR_NEXT                                        \
  }
    WAVEMOOR_ALL_OPCODES
#undef WAVEMOOR_OPCODE
#undef WAVEMOOR_NEXT
  finished:
#else
    for (;;) {
      const std::uint32_t at = self.PC & 0xFFFF;
      if (!after(self, self.step(), at)) break;
    }
#endif
    *this = self;
    return after;
  }
};

}  // namespace tansy::cpu

#undef WAVEMOOR_ALL_OPCODES
#undef WAVEMOOR_OPCODES
