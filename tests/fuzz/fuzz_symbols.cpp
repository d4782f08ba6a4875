// Feeds arbitrary bytes to the debugger as its symbol file: the load, lookups by name and by
// address of what it kept, which must be sorted, and the release.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/disassembler.h"
#include "debugger/files.h"
#include "host/headless/headless.h"
#include "shell/shell.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr size_t kNameSize = sizeof(DebuggerSymbol::name);

// The symbol file, in the run's folder as ProgramDirectory.
const std::string& SymbolFile() {
  static const std::string file = [] {
    ProgramDirectory = fuzz::Folder();
    return ProgramDirectory + "APPLE2E.SYM";
  }();
  return file;
}

void CheckTable() {
  int count = 0;
  const DebuggerSymbol* symbols = DebuggerGetSymbols(&count);
  if (count < 0 || (count > 0 && !symbols)) std::abort();
  for (int i = 0; i < count; ++i) {
    const DebuggerSymbol& symbol = symbols[i];
    if (symbol.address == 0 || !*symbol.name || std::memchr(symbol.name, '\0', kNameSize) == nullptr) std::abort();
    if (i > 0 && symbol.address < symbols[i - 1].address) std::abort();
    if (DebuggerFindSymbol(symbol.name) < 0) std::abort();
    // The name found for the address may be another of the same address, never none.
    if (std::strlen(DebuggerGetAddressText(symbol.address, 0)) == 0) std::abort();
  }
  DebuggerFindSymbol("COUT");
  DebuggerGetAddressText(0xFDED, 3);
  DebuggerGetAddressText(0x0000, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(SymbolFile(), data, size);
  DebuggerLoadSymbols();
  CheckTable();
  DebuggerFreeSymbols();
  HeadlessClearMessageBoxes();
  return 0;
}
