// Save-state files: a versioned container of named sections, each with its own version and size.
//
// A module writes its state as one section with a StateFieldWriter and reads it back with a
// StateFieldReader, which cannot read past the section. Saving:
//   StateWriter writer(MachineType);
//   writer.AddSection("cpu", 1, fields.Bytes());   // one section a module
//   StateFileSave(path, writer.Finish(), message);   // shell/state_file.h
// Loading:
//   StateFile file;
//   if (!file.Parse(bytes, message)) { show the message; change nothing }
//   if (const StateSection* cpu = file.Find("cpu")) { read it } // else keep the reset value
// A section the reader does not ask for is skipped, so a later version can add sections and an
// older program still reads the rest.
//
// The layout, all numbers little-endian:
//   offset  size  field
//   0       8     magic "VINTRAST"
//   8       4     format version (kStateFormatVersion when written)
//   12      4     machine type (MACHINE_APPLE2PLUS or MACHINE_APPLE2E)
//   16      4     number of sections
//   20      4     CRC-32 of the whole file, computed with these four bytes as zero
//   24      ...   the sections, one after another, to the end of the file; each:
//     0     16    name: 1-15 printable ASCII characters, the rest zero
//     16    4     the section's version
//     20    4     size of its data in bytes
//     24    size  its data
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint32_t kStateFormatVersion = 1;
// A state of ours stays far below this; a larger file is someone else's and is never read whole.
inline constexpr size_t kStateFileMaxSize = size_t(64) << 20;
inline constexpr size_t kStateNameSize = 16;  // the name field, with at least one zero

// A section's name or a file's path in double quotes, as the messages show them.
inline std::string StateQuoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// ---- Writing -----------------------------------------------------------------------------

class StateWriter {
 public:
  explicit StateWriter(uint32_t machineType);
  // Adds a section after the others; false (and nothing added) for a name that is empty, too
  // long or not printable ASCII, or that the file already has, and for data that would make
  // the file larger than kStateFileMaxSize, which no reader would take.
  bool AddSection(std::string_view name, uint32_t version, std::string_view data);
  // The whole file, its CRC filled in.
  std::string Finish() const;

 private:
  uint32_t machineType_;
  std::vector<std::string> names_;
  std::string sections_;
};

// ---- Reading -----------------------------------------------------------------------------

struct StateSection {
  std::string name;
  uint32_t version = 0;
  std::string data;
};

class StateFile {
 public:
  // Reads a whole file; false with a message for the user when it is not a save state this
  // program can read (foreign, damaged, truncated or made by a newer version), and then the
  // file holds no sections.
  bool Parse(std::string_view bytes, std::string& message);

  uint32_t MachineType() const { return machineType_; }
  uint32_t FormatVersion() const { return formatVersion_; }
  // The section of that name, or nullptr when the file has none.
  const StateSection* Find(std::string_view name) const;
  const std::vector<StateSection>& Sections() const { return sections_; }

 private:
  uint32_t machineType_ = 0;
  uint32_t formatVersion_ = 0;
  std::vector<StateSection> sections_;
};

// ---- Fields within a section -------------------------------------------------------------

// Plain fields, little-endian, in the order a module chooses.
class StateFieldWriter {
 public:
  void U8(uint8_t value);
  void U16(uint16_t value);
  void U32(uint32_t value);
  void U64(uint64_t value);
  void Bool(bool value) { U8(value ? 1 : 0); }
  void Bytes(const void* data, size_t size);
  // A length (32 bits) and then the text.
  void Text(std::string_view text);
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

// Reads what a StateFieldWriter wrote. A read past the section's end fails, leaves its variable
// as it was, and makes every later read fail too, so that a module checks Ok() once at the end.
class StateFieldReader {
 public:
  explicit StateFieldReader(std::string_view data) : data_(data) {}
  explicit StateFieldReader(std::string&&) = delete;  // it reads the section in place
  bool U8(uint8_t& value);
  bool U16(uint16_t& value);
  bool U32(uint32_t& value);
  bool U64(uint64_t& value);
  bool Bool(bool& value);
  bool Bytes(void* data, size_t size);
  // A text of at most `maxSize` bytes.
  bool Text(std::string& text, size_t maxSize);
  bool Ok() const { return ok_; }
  size_t Left() const { return data_.size() - position_; }

 private:
  bool Take(size_t size, const char*& from);
  bool Number(uint64_t& value, size_t bytes);
  template <typename Unsigned>
  bool Narrowed(Unsigned& value) {
    uint64_t wide = 0;
    if (!Number(wide, sizeof value)) return false;
    value = Unsigned(wide);
    return true;
  }

  std::string_view data_;
  size_t position_ = 0;
  bool ok_ = true;
};
