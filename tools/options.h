// What the vintra-cli commands share: their options' value syntax, and the printing of the
// registers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "0400", "$0400" or "0x0400": 1 to 4 hexadecimal digits.
std::optional<uint32_t> ParseAddress(const std::string& text);
// A positive decimal number of at most 18 digits.
bool ParseCount(const std::string& text, uint64_t& count);
// A positive decimal number with at most `fractionDigits` digits after an optional point
// ("2", "0.5", "2.25"), as a whole count of 10^-fractionDigits; at most 18 digits in all.
bool ParseDecimal(const std::string& text, int fractionDigits, uint64_t& count);
// "2e" (also "//e", "iie") or "2plus" (also "][+", "2+"): the machine type.
std::optional<uint32_t> ParseMachine(const std::string& text);
// "specified" or "exact": the processor's timing model (--timing).
std::optional<uint32_t> ParseTiming(const std::string& text);
// The message for a --timing value ParseTiming refused.
extern const char kTimingError[];
// "$0400"
std::string Hex4(uint32_t value);
// --rom-dir: the machine's files (all but "MASTER.DSK") come from `folder` alone, when one is
// given (an installed program's shared data folder is not looked in).
void UseRomFolder(const std::string& folder);

// One option and its value, taken as the next argument or after '='. Arguments that are not
// options are positional. `flags` names the options that take no value, `valued` those that
// take one; any other name is an unknown option.
struct ParsedOption {
  std::string name;   // "--speed"; empty for a positional argument
  std::string value;
};
// Splits the arguments; returns an error message, empty when they are well formed.
std::string SplitOptions(const std::vector<std::string>& arguments, const std::vector<std::string>& flags,
                         const std::vector<std::string>& valued, std::vector<ParsedOption>& options);

// "pc=$0300 a=$00 x=$00 y=$00 sp=$01FF ps=$20"
std::string RegisterLine();
