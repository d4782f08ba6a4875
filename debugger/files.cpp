// The debugger's files beside the program: the symbol file it reads, and the trace, profile and
// output files it writes.
#include "debugger/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "debugger/disassembler.h"
#include "host/host.h"
#include "machine/machine.h"
#include "shell/shell.h"

namespace {

constexpr char kSymbolFileName[] = "APPLE2E.SYM";
constexpr char kDefaultTraceName[] = "Trace.txt";
constexpr char kProfileName[] = "Profile.txt";
constexpr char kOutputName[] = "Output.bin";

constexpr char kMessageCaption[] = "Vintra";
constexpr unsigned kMessageStyle = MB_OK | MB_ICONWARNING | MB_SETFOREGROUND;
constexpr char kUnsortedMessage[] = "The symbol file is not sorted correctly.  Symbols will not be loaded.";
constexpr char kNoMemoryMessage[] = "There is not enough memory available to load the symbol file.";

constexpr int kSymbolBlock = 512;     // the table grows by this many entries
constexpr size_t kNameReadLength = 13;  // characters taken as the name, of which 12 are kept
constexpr size_t kNameLength = sizeof(DebuggerSymbol::name) - 1;
constexpr char kFlagLetters[] = "NVRBDIZC";  // bit 7 first
constexpr int kFlagCount = 8;

DebuggerSymbol* symbols = nullptr;
int symbolCount = 0;
int symbolCapacity = 0;

int traceFile = -1;
uint64_t traceLength = 0;  // where the next trace line goes

std::string InProgramDirectory(const char* name) { return ProgramDirectory + name; }

// ---- The symbol file ---------------------------------------------------------------------

// A zero byte counts as a blank: it could not be part of a stored name.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\0'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One line: a hexadecimal address, blanks, a name; the rest is a comment. False when the line
// does not begin with a number or has no name.
bool ParseSymbolLine(std::string_view line, DebuggerSymbol* symbol) {
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at + 2 < line.size() && line[at] == '0' && (line[at + 1] == 'x' || line[at + 1] == 'X') &&
      HexDigit(line[at + 2]) >= 0)
    at += 2;
  if (at == line.size() || HexDigit(line[at]) < 0) return false;
  uint16_t address = 0;  // only the low 16 bits of a longer number count
  for (; at < line.size() && HexDigit(line[at]) >= 0; ++at) address = uint16_t(address << 4 | HexDigit(line[at]));

  while (at < line.size() && IsBlank(line[at])) ++at;
  size_t start = at;
  while (at < line.size() && at - start < kNameReadLength && !IsBlank(line[at])) ++at;
  if (at == start) return false;

  symbol->address = address;
  std::memset(symbol->name, 0, sizeof symbol->name);
  line.substr(start, std::min(at - start, kNameLength)).copy(symbol->name, kNameLength);
  return true;
}

// Makes room for one more symbol; false (the table freed) when no memory is left for it.
bool GrowSymbolTable() {
  if (symbols && symbolCount < symbolCapacity) return true;
  int capacity = symbolCapacity + kSymbolBlock;
  auto* grown = static_cast<DebuggerSymbol*>(HostMemoryAllocate(size_t(capacity) * sizeof(DebuggerSymbol)));
  if (!grown) {
    DebuggerFreeSymbols();
    return false;
  }
  if (symbols) std::copy(symbols, symbols + symbolCount, grown);
  HostMemoryFree(symbols);
  symbols = grown;
  symbolCapacity = capacity;
  return true;
}

void ShowMessage(const char* text) { HostMessageBox(text, kMessageCaption, kMessageStyle); }

bool SameNameIgnoringCase(const char* a, const char* b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  for (; *a && *b; ++a, ++b)
    if (upper(*a) != upper(*b)) return false;
  return *a == *b;
}

// ---- Files the debugger writes ------------------------------------------------------------

// A line among the command history, without the prompt; the redraw of the command lines after
// the command shows it (or the next entry into the debugger, when the debugger is being left).
void ShowLine(const std::string& text) {
  for (int line = kDebuggerCommandLines - 1; line > 1; --line)
    std::strcpy(DebuggerCommandLines[line], DebuggerCommandLines[line - 1]);
  std::snprintf(DebuggerCommandLines[1], sizeof DebuggerCommandLines[1], " %s", text.c_str());
}

// False, with a line saying so, when writing `name` in ProgramDirectory would overwrite one of
// the program's own files: its name in any case (TF's argument comes upper-cased), or another
// name leading to the same file through a link.
bool IsWritableName(const char* name) {
  for (const char* own : kShellProgramFiles) {
    if (SameNameIgnoringCase(name, own)) {
      ShowLine(std::string("Refused: ") + name + " is one of the program's own files");
      return false;
    }
  }
  std::string path = InProgramDirectory(name);
  for (const char* own : kShellProgramFiles) {
    if (HostIsSameFile(path.c_str(), InProgramDirectory(own).c_str())) {
      ShowLine(std::string("Refused: ") + name + " is the program's own " + own);
      return false;
    }
  }
  return true;
}

// Writes `contents` into `name` in ProgramDirectory, created or emptied in place so that an
// existing file keeps its mode and its links; false when refused or not written in full.
bool WriteInPlace(const char* name, const std::string& contents) {
  if (!IsWritableName(name)) return false;
  int file = HostFileCreate(InProgramDirectory(name).c_str());
  if (file < 0) return false;
  bool written = HostFileWrite(file, 0, contents.data(), contents.size()) == long(contents.size());
  HostFileClose(file);
  return written;
}

// ---- The trace file ----------------------------------------------------------------------

// A trace file name stays in the program's folder: no folder part, nothing hidden, no "..".
bool IsSafeFileName(const char* name) { return *name && *name != '.' && !std::strchr(name, '/'); }

std::string FlagText(uint8_t ps) {
  std::string text(kFlagLetters);
  for (int i = 0; i < kFlagCount; ++i)
    if (!(ps & (0x80 >> i))) text[size_t(i)] = '.';
  return text;
}

}  // namespace

void DebuggerLoadSymbols() {
  DebuggerFreeSymbols();
  std::string contents;
  if (!HostFileReadAll(DataFilePath(kSymbolFileName).c_str(), contents)) return;

  std::string_view rest = contents;
  uint16_t previous = 0;  // the address of the last symbol taken
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

    DebuggerSymbol symbol{};
    if (!ParseSymbolLine(line, &symbol) || symbol.address == 0) continue;
    if (symbol.address < previous) {
      ShowMessage(kUnsortedMessage);
      DebuggerFreeSymbols();
      return;
    }
    if (!GrowSymbolTable()) {
      ShowMessage(kNoMemoryMessage);
      continue;
    }
    symbols[symbolCount++] = symbol;
    previous = symbol.address;
  }
}

void DebuggerFreeSymbols() {
  HostMemoryFree(symbols);
  symbols = nullptr;
  symbolCount = 0;
  symbolCapacity = 0;
}

const DebuggerSymbol* DebuggerGetSymbols(int* count) {
  if (count) *count = symbolCount;
  return symbols;
}

int32_t DebuggerFindSymbol(const char* name) {
  for (int i = symbolCount - 1; i >= 0; --i)
    if (SameNameIgnoringCase(symbols[i].name, name)) return symbols[i].address;
  return -1;
}

void DebuggerOpenTrace(const char* name) {
  DebuggerCloseTrace();
  const char* file = name ? name : kDefaultTraceName;
  if (!IsSafeFileName(file) || !IsWritableName(file)) return;
  traceFile = HostFileCreate(InProgramDirectory(file).c_str());
  traceLength = 0;
}

void DebuggerCloseTrace() {
  HostFileClose(traceFile);
  traceFile = -1;
}

void DebuggerTraceInstruction() {
  if (traceFile < 0) return;
  const CpuRegistersType& r = Cpu().registers;
  char registers[64];
  std::snprintf(registers, sizeof registers, "a=%02x x=%02x y=%02x sp=%03x ps=%s   ", unsigned(r.a), unsigned(r.x),
                unsigned(r.y), unsigned(r.sp), FlagText(r.ps).c_str());
  std::string line = registers + DebuggerFormatInstruction(r.pc, nullptr) + "\n";
  long written = HostFileWrite(traceFile, traceLength, line.data(), line.size());
  if (written > 0) traceLength += uint64_t(written);
}

void DebuggerWriteProfile() {
  int order[256];
  std::iota(order, order + 256, 0);
  std::stable_sort(order, order + 256, [](int a, int b) { return opcodeCounts[a] > opcodeCounts[b]; });

  std::string text;
  char line[64];
  for (int opcode : order) {
    if (opcodeCounts[opcode] == 0) break;
    std::snprintf(line, sizeof line, "%9u  %02X  %s\n", unsigned(opcodeCounts[opcode]), unsigned(opcode),
                  DebuggerGetMnemonic(uint8_t(opcode)));
    text += line;
  }
  // Only what was written is forgotten: a later profile holds what is counted from now on.
  if (WriteInPlace(kProfileName, text)) std::fill(opcodeCounts, opcodeCounts + 256, 0u);
}

void DebuggerWriteOutput(const uint8_t* bytes, uint32_t length) {
  std::string contents;
  if (bytes && length) contents.assign(reinterpret_cast<const char*>(bytes), length);
  WriteInPlace(kOutputName, contents);
}
