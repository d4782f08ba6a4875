/*
 * Builds and parses the save-state container in memory; it opens no files itself. StateWriter
 * gathers encoded sections in one string, and Finish puts the header before them and fills in the
 * checksum last. StateFile::Parse goes the other way: header, then sections, then checksum and
 * machine type, and it fills its members only when all of these pass. StateFieldWriter and
 * StateFieldReader encode a section's data with the same little-endian helpers. Fields carry no
 * tags or types, so they must be read in the order and widths in which they were written.
 */
#include "machine/state_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "machine/crc32.h"
#include "machine/setup.h"

namespace {

constexpr char kMagic[] = "VINTRAST";
// Without the string's closing zero: 8 bytes, which is where the version starts.
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr size_t kField = 4;  // every number of the layout is 32 bits wide
constexpr size_t kVersionAt = 8;
constexpr size_t kMachineAt = 12;
constexpr size_t kCountAt = 16;
constexpr size_t kCrcAt = 20;
constexpr size_t kHeaderSize = 24;
constexpr size_t kSectionVersionAt = kStateNameSize;
constexpr size_t kSectionSizeAt = kSectionVersionAt + kField;
constexpr size_t kSectionHeaderSize = kSectionSizeAt + kField;
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';

// ---- Little-endian numbers ---------------------------------------------------------------

void PutNumber(std::string& out, uint64_t value, size_t bytes) {
  // Lowest byte first whatever the host's byte order: 0x1234 in two bytes is appended as 34 12.
  for (size_t i = 0; i < bytes; ++i) out += char(uint8_t(value >> (8 * i)));
}

uint64_t GetNumber(const char* from, size_t bytes) {
  uint64_t value = 0;
  // The cast to uint8_t matters where char is signed: a byte 0x80 would otherwise widen to a
  // negative number and set every higher bit of the value.
  for (size_t i = 0; i < bytes; ++i) value |= uint64_t(uint8_t(from[i])) << (8 * i);
  return value;
}

// Checks no bounds: the caller must know that four bytes exist at `at`.
uint32_t Get32(std::string_view bytes, size_t at) { return uint32_t(GetNumber(bytes.data() + at, kField)); }

void Set32(std::string& bytes, size_t at, uint32_t value) {
  std::string field;
  PutNumber(field, value, kField);
  bytes.replace(at, kField, field);
}

// ---- Names and checksum ------------------------------------------------------------------

bool IsValidName(std::string_view name) {
  // A name of 15 characters passes and one of 16 does not, since the field must keep at least one
  // zero.
  if (name.empty() || name.size() >= kStateNameSize) return false;
  for (char c : name)
    if (c < kFirstPrintable || c > kLastPrintable) return false;
  return true;
}

// The name in a section's name field, or an empty one when the field holds no valid name.
std::string_view NameField(const char* field) {
  // strnlen stops at the field's 16 bytes, so a field without a zero does not run on into the
  // version; its 16 characters then fail IsValidName. The result is a view into the caller's
  // bytes, not a copy.
  std::string_view name(field, strnlen(field, kStateNameSize));
  // Only zeros may follow the name, so a field with "cpu", a zero and then "x" is refused.
  for (size_t i = name.size(); i < kStateNameSize; ++i)
    if (field[i] != '\0') return {};
  return IsValidName(name) ? name : std::string_view();
}

// The CRC of the whole file with its CRC field taken as zero.
uint32_t FileCrc(std::string_view file) {
  constexpr char kZero[kField] = {};
  uint32_t crc = Crc32(file.substr(0, kCrcAt));
  // Four zeros stand in for bytes 20-23, so the result is the same whether the field still holds
  // zero, as in Finish, or the stored CRC, as in Parse. The file must have its full header, or
  // substr throws.
  crc = Crc32(std::string_view(kZero, sizeof kZero), crc);
  return Crc32(file.substr(kHeaderSize), crc);
}

}  // namespace

// ---- Writing -----------------------------------------------------------------------------

StateWriter::StateWriter(uint32_t machineType) : machineType_(machineType) {}

bool StateWriter::AddSection(std::string_view name, uint32_t version, std::string_view data) {
  if (!IsValidName(name)) return false;
  size_t used = kHeaderSize + sections_.size() + kSectionHeaderSize;
  // The first test keeps the subtraction from wrapping, and comparing with the room left avoids a
  // sum that could overflow. For a first section `used` is 24 + 0 + 24 = 48, so its data may take
  // the maximum less 48 bytes. Every check comes before the first change, so a refused section
  // leaves the writer as it was.
  if (used > kStateFileMaxSize || data.size() > kStateFileMaxSize - used) return false;
  for (const std::string& other : names_)
    if (other == name) return false;
  names_.emplace_back(name);
  std::string field(name);
  field.resize(kStateNameSize, '\0');
  sections_ += field;
  PutNumber(sections_, version, kField);
  PutNumber(sections_, data.size(), kField);
  sections_ += data;
  return true;
}

std::string StateWriter::Finish() const {
  std::string file(kMagic, kMagicSize);
  PutNumber(file, kStateFormatVersion, kField);
  PutNumber(file, machineType_, kField);
  PutNumber(file, names_.size(), kField);
  PutNumber(file, 0, kField);  // the CRC, filled in below
  file += sections_;
  // This must come last, because the CRC covers the sections as well as the header.
  Set32(file, kCrcAt, FileCrc(file));
  return file;
}

// ---- Reading -----------------------------------------------------------------------------

namespace {

// The header's checks, in the order that names the likeliest fault: a foreign file, then one too
// short, then one of a newer program.
bool CheckHeader(std::string_view bytes, std::string& message) {
  // Only the bytes present are compared, so a file holding just "VIN" passes here and is reported
  // as truncated below. An empty one needs its own test, since comparing zero bytes always
  // matches.
  if (bytes.empty() || std::memcmp(bytes.data(), kMagic, std::min(bytes.size(), kMagicSize)) != 0) {
    message = "The file is not a Vintra save state.";
    return false;
  }
  if (bytes.size() < kHeaderSize) {
    message = "The save state is truncated: it ends inside its header.";
    return false;
  }
  uint32_t version = Get32(bytes, kVersionAt);
  // Judged before the sections and the checksum, so a state of a later format is called newer
  // rather than damaged.
  if (version > kStateFormatVersion) {
    message = "The save state was made by a newer Vintra (format " + std::to_string(version) +
              "; this version reads format " + std::to_string(kStateFormatVersion) + " and older).";
    return false;
  }
  if (version == 0) {
    message = "The file is not a Vintra save state: its format version is 0.";
    return false;
  }
  return true;
}

std::string Ordinal(uint32_t index) { return std::to_string(index + 1); }

// The section `index` of `count` at `at`, moved past it; each size is checked against what is
// left.
bool ReadSection(std::string_view bytes, size_t& at, uint32_t index, uint32_t count, StateSection& section,
                 std::string& message) {
  // `at` never exceeds the file's size, as it starts at 24 and moves only by amounts already
  // checked; the subtraction therefore cannot wrap.
  if (bytes.size() - at < kSectionHeaderSize) {
    message = "The save state is truncated: it ends inside the header of section " + Ordinal(index) + " of " +
              std::to_string(count) + ".";
    return false;
  }
  std::string_view name = NameField(bytes.data() + at);
  if (name.empty()) {
    message = "The save state is damaged: section " + Ordinal(index) + " has no valid name.";
    return false;
  }
  // Both numbers are found relative to the section's start, so they are read before `at` moves on.
  uint32_t size = Get32(bytes, at + kSectionSizeAt);
  section.name = name;
  section.version = Get32(bytes, at + kSectionVersionAt);
  at += kSectionHeaderSize;
  // In a 60-byte file the first section's data starts at 48 with 12 bytes left, so a size of 13 is
  // refused. Comparing with the rest avoids adding an unchecked size to `at`.
  if (size > bytes.size() - at) {
    message = "The save state is truncated: section " + StateQuoted(name) + " claims " + std::to_string(size) +
              " bytes, and only " + std::to_string(bytes.size() - at) + " are left.";
    return false;
  }
  section.data = bytes.substr(at, size);
  at += size;
  return true;
}

// Every section, into `sections`; their count is bounded by the file's size before any is read.
bool ReadSections(std::string_view bytes, std::vector<StateSection>& sections, std::string& message) {
  uint32_t count = Get32(bytes, kCountAt);
  // Each section needs at least its 24-byte header: a file of 100 bytes can hold (100 - 24) / 24 =
  // 3, so a count of 4 fails. This stops a damaged count from making the resize below ask for a
  // huge block.
  if (count > (bytes.size() - kHeaderSize) / kSectionHeaderSize) {
    message = "The save state is damaged or truncated: it claims " + std::to_string(count) +
              " sections, more than its " + std::to_string(bytes.size()) + " bytes can hold.";
    return false;
  }
  sections.resize(count);
  std::set<std::string> seen;
  size_t at = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadSection(bytes, at, i, count, sections[i], message)) return false;
    if (!seen.insert(sections[i].name).second) {
      message = "The save state is damaged: it holds section " + StateQuoted(sections[i].name) + " twice.";
      return false;
    }
  }
  // The sections must end exactly at the file's end. With a count of 0, `at` is still 24 and a
  // bare header passes.
  if (at != bytes.size()) {
    message = "The save state is damaged: " + std::to_string(bytes.size() - at) + " bytes follow its last section.";
    return false;
  }
  return true;
}

bool CheckWhole(std::string_view bytes, std::string& message) {
  // Checked before the machine type, so a damaged type field is reported as damage and not as an
  // unknown machine.
  if (Get32(bytes, kCrcAt) != FileCrc(bytes)) {
    message = "The save state is damaged: its checksum does not match its contents.";
    return false;
  }
  uint32_t machine = Get32(bytes, kMachineAt);
  if (machine != MACHINE_APPLE2PLUS && machine != MACHINE_APPLE2E) {
    message = "The save state is for an unknown machine (" + std::to_string(machine) + ").";
    return false;
  }
  return true;
}

}  // namespace

bool StateFile::Parse(std::string_view bytes, std::string& message) {
  // Cleared first, so a failed Parse leaves nothing of an earlier file; pointers from an earlier
  // Find are no longer valid either way.
  sections_.clear();
  machineType_ = 0;
  formatVersion_ = 0;
  std::vector<StateSection> sections;
  // The order matters: CheckHeader proves the 24 bytes that the later two read without checking.
  if (!CheckHeader(bytes, message) || !ReadSections(bytes, sections, message) || !CheckWhole(bytes, message))
    return false;
  sections_ = std::move(sections);
  machineType_ = Get32(bytes, kMachineAt);
  formatVersion_ = Get32(bytes, kVersionAt);
  return true;
}

const StateSection* StateFile::Find(std::string_view name) const {
  for (const StateSection& section : sections_)
    if (section.name == name) return &section;
  return nullptr;
}

// ---- Fields within a section -------------------------------------------------------------

void StateFieldWriter::U8(uint8_t value) { PutNumber(data_, value, sizeof value); }
void StateFieldWriter::U16(uint16_t value) { PutNumber(data_, value, sizeof value); }
void StateFieldWriter::U32(uint32_t value) { PutNumber(data_, value, sizeof value); }
void StateFieldWriter::U64(uint64_t value) { PutNumber(data_, value, sizeof value); }
void StateFieldWriter::Bytes(const void* data, size_t size) { data_.append(static_cast<const char*>(data), size); }

void StateFieldWriter::Text(std::string_view text) {
  U32(uint32_t(text.size()));
  data_ += text;
}

bool StateFieldReader::Take(size_t size, const char*& from) {
  // A failure sticks: with 3 bytes left a U32 fails, and a U8 after it fails too although it would
  // fit. The position does not move on failure.
  if (!ok_ || size > Left()) {
    ok_ = false;
    return false;
  }
  from = data_.data() + position_;
  position_ += size;
  return true;
}

bool StateFieldReader::Number(uint64_t& value, size_t bytes) {
  const char* from = nullptr;
  if (!Take(bytes, from)) return false;
  value = GetNumber(from, bytes);
  return true;
}

bool StateFieldReader::U8(uint8_t& value) { return Narrowed(value); }
bool StateFieldReader::U16(uint16_t& value) { return Narrowed(value); }
bool StateFieldReader::U32(uint32_t& value) { return Narrowed(value); }
bool StateFieldReader::U64(uint64_t& value) { return Narrowed(value); }

bool StateFieldReader::Bool(bool& value) {
  uint8_t byte = 0;
  if (!U8(byte)) return false;
  // Any non-zero byte reads as true, though the writer stores only 0 or 1.
  value = byte != 0;
  return true;
}

bool StateFieldReader::Bytes(void* data, size_t size) {
  const char* from = nullptr;
  if (!Take(size, from)) return false;
  // With a size of 0 `data` may be null, which memcpy does not allow even for no bytes.
  if (size) std::memcpy(data, from, size);
  return true;
}

bool StateFieldReader::Text(std::string& text, size_t maxSize) {
  uint32_t size = 0;
  const char* from = nullptr;
  if (!U32(size)) return false;
  if (size > maxSize) {
    // Take is not reached here, so the failure is recorded by hand; otherwise the next read would
    // take the text's bytes for its own field.
    ok_ = false;
    return false;
  }
  if (!Take(size, from)) return false;
  text.assign(from, size);
  return true;
}
