/*
 * Turns the text of command-line options into values: addresses, decimal counts, machine and
 * timing codes. SplitOptions pairs option names with values but does not interpret them, so a
 * caller hands each value to the parser it needs. Those parsers print nothing and report a refusal
 * as an empty optional or false, while SplitOptions returns a message. RegisterLine and
 * UseRomFolder work on global state instead: the processor's registers and the program's folders.
 */
#include "machine/machine.h"
#include "tools/options.h"

#include <algorithm>
#include <cstdio>

#include "cpu/cpu.h"
#include "shell/shell.h"

namespace {

constexpr size_t kMaxAddressDigits = 4;
constexpr size_t kMaxCountDigits = 18;  // well inside 64 bits

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<uint32_t> ParseAddress(const std::string& text) {
  size_t start = 0;
  if (text.size() >= 1 && text[0] == '$')
    start = 1;
  else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    start = 2;
  size_t digits = text.size() - start;
  // Leading zeros count as digits, so "00400" is refused, as is a bare "$"; four digits keep the
  // result within 16 bits.
  if (digits == 0 || digits > kMaxAddressDigits) return std::nullopt;
  uint32_t address = 0;
  for (size_t i = start; i < text.size(); ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    address = address << 4 | uint32_t(digit);
  }
  return address;
}

bool ParseCount(const std::string& text, uint64_t& count) { return ParseDecimal(text, 0, count); }

bool ParseDecimal(const std::string& text, int fractionDigits, uint64_t& count) {
  size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (point != std::string::npos && fraction.empty()) return false;  // "2." is a slip
  // This check also keeps the padding length below from wrapping around, as it is an unsigned
  // subtraction.
  if (whole.empty() || int(fraction.size()) > fractionDigits) return false;
  // Padding makes the digits a whole count: "2.5" with three fraction digits becomes "2" + "5" +
  // "00", so 2500.
  std::string digits = whole + fraction + std::string(size_t(fractionDigits) - fraction.size(), '0');
  // The padding counts too: with six fraction digits, at most twelve are left before the point.
  if (digits.size() > kMaxCountDigits) return false;
  count = 0;
  for (char c : digits) {
    // A sign or a second point ends here, with `count` already partly written; use it only after
    // true.
    if (c < '0' || c > '9') return false;
    count = count * 10 + uint64_t(c - '0');
  }
  return count > 0;
}

std::optional<uint32_t> ParseMachine(const std::string& text) {
  if (text == "2e" || text == "//e" || text == "iie") return MACHINE_APPLE2E;
  if (text == "2plus" || text == "][+" || text == "2+") return MACHINE_APPLE2PLUS;
  return std::nullopt;
}

const char kTimingError[] = "--timing must be specified or exact";

std::optional<uint32_t> ParseTiming(const std::string& text) {
  if (text == "specified") return CPU_TIMING_SPECIFIED;
  if (text == "exact") return CPU_TIMING_EXACT;
  return std::nullopt;
}

std::string Hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", unsigned(value & 0xFFFF));
  return text;
}

std::string SplitOptions(const std::vector<std::string>& arguments, const std::vector<std::string>& flags,
                         const std::vector<std::string>& valued, std::vector<ParsedOption>& options) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Matches only at the start, so "-x" is positional.
    if (argument.rfind("--", 0) != 0) {
      options.push_back({"", argument});
      continue;
    }
    size_t equals = argument.find('=');
    std::string name = argument.substr(0, equals);
    bool isFlag = std::find(flags.begin(), flags.end(), name) != flags.end();
    if (!isFlag && std::find(valued.begin(), valued.end(), name) == valued.end())
      return "unknown option '" + name + "'";
    if (equals != std::string::npos) {
      if (isFlag) return "option '" + name + "' takes no value";
      options.push_back({name, argument.substr(equals + 1)});
    } else if (isFlag) {
      options.push_back({name, ""});
    } else if (i + 1 < arguments.size()) {
      // Taken as it stands, even when it begins with "--".
      options.push_back({name, arguments[++i]});
    } else {
      return "option '" + name + "' needs a value";
    }
  }
  return "";
}

std::string RegisterLine() {
  const CpuRegistersType& r = Cpu().registers;
  char line[80];
  std::snprintf(line, sizeof line, "pc=%s a=$%02X x=$%02X y=$%02X sp=%s ps=$%02X", Hex4(r.pc).c_str(), r.a, r.x,
                r.y, Hex4(r.sp).c_str(), r.ps);
  return line;
}

void UseRomFolder(const std::string& folder) {
  // Without a folder both directories stay unchanged, and back() needs a non-empty string.
  if (folder.empty()) return;
  ProgramDirectory = folder + (folder.back() == '/' ? "" : "/");
  SharedDataDirectory.clear();
}
