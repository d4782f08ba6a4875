// The disassembler: the 65C02's opcode and addressing-mode tables, disassembly lines with
// symbols, the memory the instruction at pc is about to touch, and the code window's position.
#include "debugger/disassembler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "debugger/files.h"
#include "machine/machine.h"
#include "memory/memory.h"

namespace {

// The addressing modes, numbered as the opcode table below names them.
enum : uint8_t {
  MODE_IMPLIED = 0,
  MODE_UNDEFINED_1 = 1,
  MODE_UNDEFINED_2 = 2,
  MODE_UNDEFINED_3 = 3,
  MODE_IMMEDIATE = 4,
  MODE_ABSOLUTE = 5,
  MODE_ZERO_PAGE = 6,
  MODE_ABSOLUTE_X = 7,
  MODE_ABSOLUTE_Y = 8,
  MODE_ZERO_PAGE_X = 9,
  MODE_ZERO_PAGE_Y = 10,
  MODE_RELATIVE = 11,
  MODE_ZERO_PAGE_INDIRECT_X = 12,
  MODE_ABSOLUTE_INDIRECT_X = 13,
  MODE_ZERO_PAGE_INDIRECT_Y = 14,
  MODE_ZERO_PAGE_INDIRECT = 15,
  MODE_ABSOLUTE_INDIRECT = 16,
  kModeCount = 17,
};

struct AddressingMode {
  const char* format;  // "%s" takes the address text (a symbol's name), the others the value
  int length;
};

// Not const: the lengths of the two undefined multi-byte modes follow the machine.
AddressingMode addressingModes[kModeCount] = {
//   operand       length     mode
    {"",           1},     //  0 implied or accumulator
    {"",           1},     //  1 undefined opcode, 1 byte
    {"",           2},     //  2 undefined opcode, 2 bytes on the //e
    {"",           3},     //  3 undefined opcode, 3 bytes on the //e
    {"#$%02X",     2},     //  4 immediate
    {"%s",         3},     //  5 absolute
    {"%s",         2},     //  6 zero page
    {"%s,X",       3},     //  7 absolute,X
    {"%s,Y",       3},     //  8 absolute,Y
    {"%s,X",       2},     //  9 zero page,X
    {"%s,Y",       2},     // 10 zero page,Y
    {"%s",         2},     // 11 relative
    {"($%02X,X)",  2},     // 12 (zero page,X)
    {"($%04X,X)",  3},     // 13 (absolute,X)
    {"($%02X),Y",  2},     // 14 (zero page),Y
    {"($%02X)",    2},     // 15 (zero page)
    {"($%04X)",    3},     // 16 (absolute)
};

struct Opcode {
  char mnemonic[4];
  uint8_t mode;
};

// clang-format off
constexpr Opcode kOpcodeTable[256] = {
//       x0         x1         x2         x3        x4         x5         x6         x7        x8         x9         xA         xB        xC          xD         xE         xF
/* 0x */ {"BRK", 0}, {"ORA",12}, {"NOP", 2}, {"NOP",1}, {"TSB", 6}, {"ORA", 6}, {"ASL", 6}, {"NOP",1}, {"PHP", 0}, {"ORA", 4}, {"ASL", 0}, {"NOP",1}, {"TSB", 5}, {"ORA", 5}, {"ASL", 5}, {"NOP",1},
/* 1x */ {"BPL",11}, {"ORA",14}, {"ORA",15}, {"NOP",1}, {"TRB", 6}, {"ORA", 9}, {"ASL", 9}, {"NOP",1}, {"CLC", 0}, {"ORA", 8}, {"INA", 0}, {"NOP",1}, {"TRB", 5}, {"ORA", 7}, {"ASL", 7}, {"NOP",1},
/* 2x */ {"JSR", 5}, {"AND",12}, {"NOP", 2}, {"NOP",1}, {"BIT", 6}, {"AND", 6}, {"ROL", 6}, {"NOP",1}, {"PLP", 0}, {"AND", 4}, {"ROL", 0}, {"NOP",1}, {"BIT", 5}, {"AND", 5}, {"ROL", 5}, {"NOP",1},
/* 3x */ {"BMI",11}, {"AND",14}, {"AND",15}, {"NOP",1}, {"BIT", 9}, {"AND", 9}, {"ROL", 9}, {"NOP",1}, {"SEC", 0}, {"AND", 8}, {"DEA", 0}, {"NOP",1}, {"BIT", 7}, {"AND", 7}, {"ROL", 7}, {"NOP",1},
/* 4x */ {"RTI", 0}, {"EOR",12}, {"NOP", 2}, {"NOP",1}, {"NOP", 2}, {"EOR", 6}, {"LSR", 6}, {"NOP",1}, {"PHA", 0}, {"EOR", 4}, {"LSR", 0}, {"NOP",1}, {"JMP", 5}, {"EOR", 5}, {"LSR", 5}, {"NOP",1},
/* 5x */ {"BVC",11}, {"EOR",14}, {"EOR",15}, {"NOP",1}, {"NOP", 2}, {"EOR", 9}, {"LSR", 9}, {"NOP",1}, {"CLI", 0}, {"EOR", 8}, {"PHY", 0}, {"NOP",1}, {"NOP", 3}, {"EOR", 7}, {"LSR", 7}, {"NOP",1},
/* 6x */ {"RTS", 0}, {"ADC",12}, {"NOP", 2}, {"NOP",1}, {"STZ", 6}, {"ADC", 6}, {"ROR", 6}, {"NOP",1}, {"PLA", 0}, {"ADC", 4}, {"ROR", 0}, {"NOP",1}, {"JMP",16}, {"ADC", 5}, {"ROR", 5}, {"NOP",1},
/* 7x */ {"BVS",11}, {"ADC",14}, {"ADC",15}, {"NOP",1}, {"STZ", 9}, {"ADC", 9}, {"ROR", 9}, {"NOP",1}, {"SEI", 0}, {"ADC", 8}, {"PLY", 0}, {"NOP",1}, {"JMP",13}, {"ADC", 7}, {"ROR", 7}, {"NOP",1},
/* 8x */ {"BRA",11}, {"STA",12}, {"NOP", 2}, {"NOP",1}, {"STY", 6}, {"STA", 6}, {"STX", 6}, {"NOP",1}, {"DEY", 0}, {"BIT", 4}, {"TXA", 0}, {"NOP",1}, {"STY", 5}, {"STA", 5}, {"STX", 5}, {"NOP",1},
/* 9x */ {"BCC",11}, {"STA",14}, {"STA",15}, {"NOP",1}, {"STY", 9}, {"STA", 9}, {"STX",10}, {"NOP",1}, {"TYA", 0}, {"STA", 8}, {"TXS", 0}, {"NOP",1}, {"STZ", 5}, {"STA", 7}, {"STZ", 7}, {"NOP",1},
/* Ax */ {"LDY", 4}, {"LDA",12}, {"LDX", 4}, {"NOP",1}, {"LDY", 6}, {"LDA", 6}, {"LDX", 6}, {"NOP",1}, {"TAY", 0}, {"LDA", 4}, {"TAX", 0}, {"NOP",1}, {"LDY", 5}, {"LDA", 5}, {"LDX", 5}, {"NOP",1},
/* Bx */ {"BCS",11}, {"LDA",14}, {"LDA",15}, {"NOP",1}, {"LDY", 9}, {"LDA", 9}, {"LDX",10}, {"NOP",1}, {"CLV", 0}, {"LDA", 8}, {"TSX", 0}, {"NOP",1}, {"LDY", 7}, {"LDA", 7}, {"LDX", 8}, {"NOP",1},
/* Cx */ {"CPY", 4}, {"CMP",12}, {"NOP", 2}, {"NOP",1}, {"CPY", 6}, {"CMP", 6}, {"DEC", 6}, {"NOP",1}, {"INY", 0}, {"CMP", 4}, {"DEX", 0}, {"NOP",1}, {"CPY", 5}, {"CMP", 5}, {"DEC", 5}, {"NOP",1},
/* Dx */ {"BNE",11}, {"CMP",14}, {"CMP",15}, {"NOP",1}, {"NOP", 2}, {"CMP", 9}, {"DEC", 9}, {"NOP",1}, {"CLD", 0}, {"CMP", 8}, {"PHX", 0}, {"NOP",1}, {"NOP", 3}, {"CMP", 7}, {"DEC", 7}, {"NOP",1},
/* Ex */ {"CPX", 4}, {"SBC",12}, {"NOP", 2}, {"NOP",1}, {"CPX", 6}, {"SBC", 6}, {"INC", 6}, {"NOP",1}, {"INX", 0}, {"SBC", 4}, {"NOP", 0}, {"NOP",1}, {"CPX", 5}, {"SBC", 5}, {"INC", 5}, {"NOP",1},
/* Fx */ {"BEQ",11}, {"SBC",14}, {"SBC",15}, {"NOP",1}, {"NOP", 2}, {"SBC", 9}, {"INC", 9}, {"NOP",1}, {"SED", 0}, {"SBC", 8}, {"PLX", 0}, {"NOP",1}, {"NOP", 3}, {"SBC", 7}, {"INC", 7}, {"NOP",1},
};
// clang-format on

constexpr size_t kByteTextWidth = 6;
constexpr uint16_t kCenterDistance = 48;  // far enough back for nine instructions of 3 bytes and more
constexpr int kLinesAboveCenter = 9;       // the centred address shows on the tenth line
constexpr char kArrowUp[] = " \x18";      // the OEM character set's arrows
constexpr char kArrowDown[] = " \x19";

const Opcode& OpcodeAt(uint16_t address) { return kOpcodeTable[Memory().image[address]]; }

uint16_t ReadWord(uint16_t address) {
  return uint16_t(Memory().image[address] | Memory().image[uint16_t(address + 1)] << 8);
}

// A pointer in page zero: its high byte comes from the next byte of page zero.
uint16_t ReadZeroPageWord(uint8_t address) {
  return uint16_t(Memory().image[address] | Memory().image[uint8_t(address + 1)] << 8);
}

bool IsUndefined(uint8_t mode) {
  return mode == MODE_UNDEFINED_1 || mode == MODE_UNDEFINED_2 || mode == MODE_UNDEFINED_3;
}

// A jump's target is where execution goes, not memory that the instruction reads or writes.
bool IsJump(const Opcode& opcode) {
  return std::strcmp(opcode.mnemonic, "JMP") == 0 || std::strcmp(opcode.mnemonic, "JSR") == 0;
}

// The value the operand format is filled with: the operand, or a relative branch's target.
uint16_t OperandValue(uint16_t address, uint8_t mode) {
  if (mode == MODE_RELATIVE) return uint16_t(address + 2 + int8_t(Memory().image[uint16_t(address + 1)]));
  uint16_t word = ReadWord(uint16_t(address + 1));
  return addressingModes[mode].length == 2 ? uint16_t(word & 0xFF) : word;
}

std::string OperandText(uint16_t address, uint8_t mode) {
  const AddressingMode& format = addressingModes[mode];
  if (!*format.format) return std::string();
  uint16_t value = OperandValue(address, mode);
  char text[64];
  if (std::strstr(format.format, "%s"))
    std::snprintf(text, sizeof text, format.format, DebuggerGetAddressText(value, format.length));
  else
    std::snprintf(text, sizeof text, format.format, unsigned(value));
  return text;
}

// Runs the branch at pc once to see where it goes, then puts every register back.
bool BranchTaken(uint16_t target) {
  CpuRegistersType saved = Cpu().registers;
  DebuggerExecuteInstruction();
  bool taken = Cpu().registers.pc == target;
  Cpu().registers = saved;
  return taken;
}

std::string ByteText(uint16_t address, int length) {
  std::string text;
  char byte[3];
  for (int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02X", unsigned(Memory().image[uint16_t(address + i)]));
    text += byte;
  }
  if (text.size() < kByteTextWidth) text.resize(kByteTextWidth, ' ');
  return text;
}

const DebuggerSymbol* FindSymbolAt(uint16_t address) {
  int count = 0;
  const DebuggerSymbol* symbols = DebuggerGetSymbols(&count);
  if (!symbols || count <= 0) return nullptr;
  const DebuggerSymbol* end = symbols + count;
  const DebuggerSymbol* found = std::lower_bound(
      symbols, end, address, [](const DebuggerSymbol& symbol, uint16_t wanted) { return symbol.address < wanted; });
  return found != end && found->address == address ? found : nullptr;
}

// The instruction starts met walking from `start` towards `address`; empty when the walk meets
// an undefined opcode before `address`, which suggests that `start` lies inside data.
std::vector<uint16_t> WalkTowards(uint16_t start, uint16_t address) {
  std::vector<uint16_t> positions;
  uint16_t position = start;
  do {
    if (position != address && IsUndefined(OpcodeAt(position).mode)) return {};
    positions.push_back(position);
    uint16_t next = uint16_t(position + DebuggerInstructionLength(position));
    if (next < position) break;  // past $FFFF: the walk cannot come back below the address
    position = next;
  } while (position < address);
  return positions;
}

}  // namespace

int DebuggerInstructionLength(uint16_t address) { return addressingModes[OpcodeAt(address).mode].length; }

void DebuggerSetUndefinedLengths(bool apple2e) {
  addressingModes[MODE_UNDEFINED_2].length = apple2e ? 2 : 1;
  addressingModes[MODE_UNDEFINED_3].length = apple2e ? 3 : 1;
}

const char* DebuggerGetMnemonic(uint8_t opcode) { return kOpcodeTable[opcode].mnemonic; }

const char* DebuggerGetAddressText(uint16_t address, int length) {
  static char text[sizeof(DebuggerSymbol::name) + 1];
  if (const DebuggerSymbol* symbol = FindSymbolAt(address)) {
    std::snprintf(text, sizeof text, "%s", symbol->name);
  } else if (length == 2) {
    std::snprintf(text, sizeof text, "$%02X", unsigned(address));
  } else if (length == 3) {
    std::snprintf(text, sizeof text, "$%04X", unsigned(address));
  } else {
    text[0] = '\0';
  }
  return text;
}

std::string DebuggerFormatInstruction(uint16_t address, int* length) {
  const Opcode& opcode = OpcodeAt(address);
  int size = addressingModes[opcode.mode].length;
  std::string operand = OperandText(address, opcode.mode);
  if (opcode.mode == MODE_RELATIVE && address == Cpu().registers.pc) {
    uint16_t target = OperandValue(address, opcode.mode);
    if (BranchTaken(target)) operand += target > address ? kArrowDown : kArrowUp;
  }
  std::string bytes = ByteText(address, size);
  std::string label = DebuggerGetAddressText(address, 0);

  char line[128];
  std::snprintf(line, sizeof line, "%04X  %s  %-9s %s %s", unsigned(address), bytes.c_str(), label.c_str(),
                opcode.mnemonic, operand.c_str());
  if (length) *length = size;
  return line;
}

void DebuggerGetOperandAddresses(int32_t* pointer, int32_t* effective) {
  uint16_t pc = Cpu().registers.pc;
  const Opcode& opcode = OpcodeAt(pc);
  uint8_t byte = Memory().image[uint16_t(pc + 1)];
  uint16_t word = ReadWord(uint16_t(pc + 1));
  uint8_t x = Cpu().registers.x;
  uint8_t y = Cpu().registers.y;
  int32_t at = -1;      // the pointer the instruction reads its address from
  int32_t target = -1;  // the memory the instruction reads or writes
  switch (opcode.mode) {
    case MODE_ABSOLUTE: target = word; break;
    case MODE_ZERO_PAGE: target = byte; break;
    case MODE_ABSOLUTE_X: target = uint16_t(word + x); break;
    case MODE_ABSOLUTE_Y: target = uint16_t(word + y); break;
    case MODE_ZERO_PAGE_X: target = uint8_t(byte + x); break;
    case MODE_ZERO_PAGE_Y: target = uint8_t(byte + y); break;
    case MODE_ZERO_PAGE_INDIRECT_X:
      at = uint8_t(byte + x);
      target = ReadZeroPageWord(uint8_t(at));
      break;
    case MODE_ABSOLUTE_INDIRECT_X:
      at = uint16_t(word + x);
      target = ReadWord(uint16_t(at));
      break;
    case MODE_ZERO_PAGE_INDIRECT_Y:
      at = byte;
      target = uint16_t(ReadZeroPageWord(byte) + y);
      break;
    case MODE_ZERO_PAGE_INDIRECT:
      at = byte;
      target = ReadZeroPageWord(byte);
      break;
    case MODE_ABSOLUTE_INDIRECT:
      at = word;
      target = ReadWord(word);
      break;
    default: break;
  }
  if (IsJump(opcode)) target = -1;
  if (pointer) *pointer = at;
  if (effective) *effective = target;
}

void DebuggerCenterCode(uint16_t address) {
  uint16_t start = uint16_t(address - kCenterDistance);
  std::vector<uint16_t> positions;
  // Each retry starts one byte later, so at the latest the walk from `address` itself succeeds:
  // the pc line stays on screen even where data before it looks like undefined opcodes.
  while ((positions = WalkTowards(start, address)).empty()) start = uint16_t(start + 1);
  codeTop = positions.size() > size_t(kLinesAboveCenter) ? positions[positions.size() - kLinesAboveCenter] : start;
}

uint16_t DebuggerPreviousInstruction(uint16_t top) {
  DebuggerCenterCode(top);
  uint16_t limit = uint16_t(top - 1);
  uint16_t previous = limit;
  uint16_t position = codeTop;
  while (position < top) {
    previous = position;
    uint16_t next = uint16_t(position + DebuggerInstructionLength(position));
    if (next < position) break;
    position = next;
  }
  return std::min(previous, limit);
}
