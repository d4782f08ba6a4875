// Loads arbitrary bytes into a running //e as a save state. The input's CRC field is set to its
// CRC first, so that mutated sections reach the modules' loading instead of stopping at the
// checksum. A file that is refused must say why and leave the machine as it was; one that loads
// must save again into a state that loads too.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/setup.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr size_t kCrcAt = 20;  // the CRC field's place in the header, taken as zero for the CRC
constexpr size_t kCrcSize = 4;

void SetCrc(std::string& file) {
  if (file.size() < kCrcAt + kCrcSize) return;
  file.replace(kCrcAt, kCrcSize, kCrcSize, '\0');
  uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(file.data()), uInt(file.size()));
  for (size_t i = 0; i < kCrcSize; ++i) file[kCrcAt + i] = char(crc >> (8 * i));
}

// A //e with a firmware of zeros (the loading never runs it), made once for the whole run.
void StartMachine() {
  static const bool started = [] {
    std::ofstream(fuzz::Folder() + "APPLE2E.ROM", std::ios::binary) << std::string(kMemoryRomSize, '\0');
    ProgramDirectory = fuzz::Folder();
    MachineType = MACHINE_APPLE2E;
    MemoryInitialize();
    return true;
  }();
  (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartMachine();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  SetCrc(bytes);
  StateFile file;
  std::string message;
  if (!file.Parse(bytes, message)) return 0;
  std::string before = MachineSaveState().Finish();
  if (!MachineLoadState(file, message)) {
    if (message.empty() || MachineSaveState().Finish() != before) std::abort();
    return 0;
  }
  StateFile again;
  if (!again.Parse(MachineSaveState().Finish(), message) || !MachineLoadState(again, message)) std::abort();
  return 0;
}
