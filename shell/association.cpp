#include "shell/association.h"

#include "host/host.h"
#include "host/png.h"
#include "resources/icon.h"

namespace {

constexpr const char* kDesktopFolder = "applications";
constexpr const char* kDesktopFile = "applications/vintra.desktop";
constexpr const char* kDesktopTool = "update-desktop-database";
constexpr const char* kMimeFolder = "mime";
constexpr const char* kMimeFile = "mime/packages/vintra.xml";
constexpr const char* kMimeTool = "update-mime-database";
constexpr const char* kIconName = "vintra";
constexpr const char* kInstalledProgram = "vintra";  // an installed entry finds the program on PATH
constexpr const char* kIconFolder = "icons/hicolor/";
// The sizes of the icon theme's application folders.
constexpr int kIconSizes[] = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};
// A launcher that finds the program by a command word with a '%' in it does not find it, as it
// takes the word before it undoes the doubled '%'; such a program is started through this one.
constexpr const char* kStarter = "env";

// An extension that other files share (translations, firmware dumps) is claimed with a low
// weight, so that it stays theirs unless the contents say it is an image.
constexpr int kSharedGlobWeight = 10;

struct Glob {
  const char* extension;
  bool shared;
};

// One type of disk image: its extensions and the rules that recognise its contents, in the
// database's XML (none: known by its extension alone).
struct ImageType {
  const char* name;
  const char* comment;
  Glob globs[2];
  const char* magic;
};

// A catalog on track 17 (its sectors linked from 15 down, seen in either order), a volume
// directory in block 2 (its links and header in either order), and address marks in the
// first track of a nibble image.
constexpr const char* kDosOrderMagic =
    "    <magic priority=\"80\">\n"
    "      <match type=\"byte\" offset=\"73474\" value=\"14\">\n"
    "        <match type=\"byte\" offset=\"73218\" value=\"13\">\n"
    "          <match type=\"byte\" offset=\"72962\" value=\"12\"/>\n"
    "        </match>\n"
    "      </match>\n"
    "      <match type=\"string\" offset=\"2816\" value=\"\\x00\\x00\\x03\\x00\">\n"
    "        <match type=\"byte\" offset=\"2820\" value=\"0xf0\" mask=\"0xf0\">\n"
    "          <match type=\"string\" offset=\"2851\" value=\"\\x27\\x0d\"/>\n"
    "        </match>\n"
    "      </match>\n"
    "    </magic>\n";
constexpr const char* kProdosOrderMagic =
    "    <magic priority=\"80\">\n"
    "      <match type=\"byte\" offset=\"70914\" value=\"9\">\n"
    "        <match type=\"byte\" offset=\"71170\" value=\"8\">\n"
    "          <match type=\"byte\" offset=\"71426\" value=\"7\"/>\n"
    "        </match>\n"
    "      </match>\n"
    "      <match type=\"string\" offset=\"1024\" value=\"\\x00\\x00\\x03\\x00\">\n"
    "        <match type=\"byte\" offset=\"1028\" value=\"0xf0\" mask=\"0xf0\">\n"
    "          <match type=\"string\" offset=\"1059\" value=\"\\x27\\x0d\"/>\n"
    "        </match>\n"
    "      </match>\n"
    "    </magic>\n";
constexpr const char* kNibbleMagic =
    "    <magic priority=\"80\">\n"
    "      <match type=\"string\" offset=\"0:6653\" value=\"\\xd5\\xaa\\x96\"/>\n"
    "    </magic>\n";

// A WOZ file's header: "WOZ1" or "WOZ2", then $FF $0A $0D $0A (a file sent as text loses them).
constexpr const char* kWozMagic =
    "    <magic priority=\"80\">\n"
    "      <match type=\"string\" offset=\"0\" value=\"WOZ1\\xff\\x0a\\x0d\\x0a\"/>\n"
    "      <match type=\"string\" offset=\"0\" value=\"WOZ2\\xff\\x0a\\x0d\\x0a\"/>\n"
    "    </magic>\n";

constexpr const char* kParentType = "application/x-apple2-disk-image";
constexpr ImageType kImageTypes[] = {
    {"application/x-apple2-dos-order-disk-image", "Apple ][ disk image, DOS order",
     {{"dsk", false}, {"do", false}}, kDosOrderMagic},
    {"application/x-apple2-prodos-order-disk-image", "Apple ][ disk image, ProDOS order",
     {{"po", true}, {nullptr, false}}, kProdosOrderMagic},
    {"application/x-apple2-nibble-disk-image", "Apple ][ disk image, nibbles",
     {{"nib", false}, {nullptr, false}}, kNibbleMagic},
    {"application/x-apple2-woz-disk-image", "Apple ][ disk image, bit level (WOZ)",
     {{"woz", false}, {nullptr, false}}, kWozMagic},
    {"application/x-apple2-13-sector-disk-image", "Apple ][ disk image, 13 sectors",
     {{"d13", false}, {nullptr, false}}, ""},
};
// A ".bin" is a DOS-order image or one of the many other files of that name.
constexpr const char* kBinType = "application/x-apple2-dos-order-disk-image";
constexpr const char* kBinExtension = "bin";

// The other owners of the shared extensions. The toolkit takes a file name's types from the
// first data folder that knows any for its extension, so each is restated in ours, whole (its
// descriptions and parents as the system's database has them), for the contents to decide.
struct SharedType {
  const char* name;
  const char* extension;
};
constexpr SharedType kSharedTypes[] = {{"text/x-gettext-translation", "po"}, {"application/octet-stream", "bin"}};
constexpr size_t kLargestDefinition = 1 << 20;

// One argument of the entry's command: quoted, with the characters the quoting reserves escaped
// by a backslash.
std::string QuoteArgument(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// A value of the entry file: backslashes and control characters escaped, which the reader undoes
// before anything else.
std::string EscapeValue(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The command's value: a percent sign doubled, as the command's field codes need.
std::string EscapeCommandValue(const std::string& text) {
  std::string escaped;
  for (char c : EscapeValue(text)) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

std::string Command(const std::string& programPath) {
  std::string command = EscapeCommandValue(QuoteArgument(programPath));
  if (programPath.find('%') != std::string::npos) command = std::string(kStarter) + " " + command;
  return command + " %f";
}

std::string MimeTypeList() {
  std::string list = std::string(kParentType) + ";";
  for (const ImageType& type : kImageTypes) list += std::string(type.name) + ";";
  return list;
}

// The entry that runs `command` (its value, escaped), with `tryExec` the program it needs.
std::string DesktopEntry(const std::string& command, const std::string& tryExec) {
  return std::string("[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Vintra\n"
                     "Comment=Runs disk images of the emulated machines\n"
                     "Exec=") +
         command + "\n" + "TryExec=" + EscapeValue(tryExec) + "\n" + "Icon=" + kIconName + "\n" +
         "MimeType=" + MimeTypeList() + "\n"
         "Terminal=false\n"
         "Categories=Game;Emulator;\n";
}

std::string GlobRule(const char* extension, bool shared) {
  std::string rule = std::string("    <glob pattern=\"*.") + extension + "\"";
  if (shared) rule += " weight=\"" + std::to_string(kSharedGlobWeight) + "\"";
  return rule + "/>\n";
}

// Drops the XML comments of `text`.
std::string WithoutComments(std::string text) {
  for (size_t at = text.find("<!--"); at != std::string::npos; at = text.find("<!--", at)) {
    size_t end = text.find("-->", at);
    text.erase(at, end == std::string::npos ? std::string::npos : end + 3 - at);
  }
  return text;
}

// What the system's database says of `type` (its definition's inside), from the first system
// data folder that has it; empty when none does.
std::string SystemDefinition(const char* type) {
  for (const std::string& folder : HostGetSystemDataDirectories()) {
    std::string xml;
    if (!HostFileReadAll((folder + kMimeFolder + "/" + type + ".xml").c_str(), xml, kLargestDefinition)) continue;
    size_t open = xml.find("<mime-type");
    size_t start = open == std::string::npos ? open : xml.find('>', open);
    size_t end = xml.rfind("</mime-type>");
    if (start != std::string::npos && end != std::string::npos && end > start)
      return WithoutComments(xml.substr(start + 1, end - start - 1));
  }
  return "";
}

std::string SharedTypeDefinition(const SharedType& type) {
  std::string inside = SystemDefinition(type.name);
  std::string glob = GlobRule(type.extension, false);
  if (inside.find(std::string("pattern=\"*.") + type.extension + "\"") == std::string::npos) inside += glob;
  if (inside.empty() || inside[0] != '\n') inside = "\n" + inside;
  return std::string("  <mime-type type=\"") + type.name + "\">" + inside + "  </mime-type>\n";
}

std::string MimePackage() {
  std::string icon = std::string("    <icon name=\"") + kIconName + "\"/>\n";
  std::string package = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                    "  <mime-type type=\"") +
                        kParentType + "\">\n    <comment>Apple ][ disk image</comment>\n" + icon + "  </mime-type>\n";
  for (const ImageType& type : kImageTypes) {
    package += std::string("  <mime-type type=\"") + type.name + "\">\n    <comment>" + type.comment + "</comment>\n" +
               "    <sub-class-of type=\"" + kParentType + "\"/>\n" + icon;
    for (const Glob& glob : type.globs)
      if (glob.extension) package += GlobRule(glob.extension, glob.shared);
    if (std::string(type.name) == kBinType) package += GlobRule(kBinExtension, true);
    package += std::string(type.magic) + "  </mime-type>\n";
  }
  for (const SharedType& type : kSharedTypes) package += SharedTypeDefinition(type);
  return package + "</mime-info>\n";
}

// Writes `contents` to the file; true when it changed (a file that could not be written did not).
bool WriteIfChanged(const std::string& path, const std::string& contents) {
  std::string old;
  bool same = HostFileReadAll(path.c_str(), old) && old == contents;
  return HostFileReplace(path.c_str(), contents) && !same;
}

// The program's icon in each size of the icon theme; false when one could not be written.
bool WriteIcons(const std::string& data) {
  bool written = true;
  for (int size : kIconSizes) {
    std::string png;
    std::vector<uint32_t> pixels = ResourceGetIconAt(size);
    std::string folder = std::to_string(size) + "x" + std::to_string(size) + "/apps/";
    std::string path = data + kIconFolder + folder + kIconName + ".png";
    written = HostEncodeRgbaPng(size, size, pixels.data(), png) && HostFileReplace(path.c_str(), png) && written;
  }
  return written;
}

}  // namespace

void ShellRegisterFileTypes() {
  std::string programPath = HostGetProgramPath();
  if (!programPath.empty()) ShellWriteFileTypes(programPath);
}

void ShellWriteFileTypes(const std::string& programPath) {
  std::string data = HostGetDataDirectory();
  WriteIcons(data);
  if (WriteIfChanged(data + kDesktopFile, DesktopEntry(Command(programPath), programPath)))
    HostRunTool(kDesktopTool, (data + kDesktopFolder).c_str());
  if (WriteIfChanged(data + kMimeFile, MimePackage())) HostRunTool(kMimeTool, (data + kMimeFolder).c_str());
}

bool ShellWriteInstalledFileTypes(const std::string& dataFolder) {
  std::string command = std::string(kInstalledProgram) + " %f";
  bool icons = WriteIcons(dataFolder);
  bool entry = HostFileReplace((dataFolder + kDesktopFile).c_str(), DesktopEntry(command, kInstalledProgram));
  bool types = HostFileReplace((dataFolder + kMimeFile).c_str(), MimePackage());
  return icons && entry && types;
}
