// Feeds arbitrary bytes to the save-state reader. A file it takes is written again from its
// sections and must read back the same; every section is read as fields (a text, then numbers)
// as far as the field reader lets them go, never past the section's end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/state_file.h"

namespace {

constexpr size_t kMaxText = 260;

void ReadFields(const std::string& data) {
  StateFieldReader reader(data);
  uint64_t number = 0;
  std::string text;
  bool hadText = reader.Text(text, kMaxText);
  while (reader.U64(number)) {
  }
  // A failed read stops the rest: after a text too long for its bound nothing more is read.
  if (hadText ? reader.Left() >= sizeof number : reader.U64(number)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  StateFile file;
  std::string message;
  if (!file.Parse(bytes, message)) {
    if (message.empty() || !file.Sections().empty()) std::abort();
    return 0;
  }
  StateWriter writer(file.MachineType());
  for (const StateSection& section : file.Sections()) {
    if (!writer.AddSection(section.name, section.version, section.data)) std::abort();
    ReadFields(section.data);
  }
  StateFile again;
  if (!again.Parse(writer.Finish(), message) || again.MachineType() != file.MachineType() ||
      again.Sections().size() != file.Sections().size())
    std::abort();
  for (size_t i = 0; i < file.Sections().size(); ++i) {
    const StateSection& a = file.Sections()[i];
    const StateSection& b = again.Sections()[i];
    if (a.name != b.name || a.version != b.version || a.data != b.data) std::abort();
  }
  return 0;
}
