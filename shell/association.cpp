#include "shell/association.h"

#include "host/host.h"

namespace {

constexpr const char* kDesktopFolder = "applications";
constexpr const char* kDesktopFile = "applications/vintra.desktop";
constexpr const char* kDesktopTool = "update-desktop-database";
constexpr const char* kMimeFolder = "mime";
constexpr const char* kMimeFile = "mime/packages/vintra.xml";
constexpr const char* kMimeTool = "update-mime-database";
constexpr const char* kMimeType = "application/x-vintra-disk-image";
// The disk image types the program opens; its other files (programs, saved states) it only
// loads from inside.
constexpr const char* kExtensions[] = {"bin", "do", "dsk", "nib", "po"};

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
// before it splits the command; a percent sign doubled, as the command's field codes need.
std::string EscapeCommandValue(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      case '%': escaped += "%%"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string DesktopEntry(const std::string& programPath) {
  return std::string("[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Vintra\n"
                     "Comment=Runs disk images of the emulated machines\n"
                     "Exec=") +
         EscapeCommandValue(QuoteArgument(programPath)) + " %f\n" +
         "MimeType=" + kMimeType + ";\n"
         "Terminal=false\n"
         "Categories=Game;Emulator;\n";
}

std::string MimePackage() {
  std::string package = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                    "  <mime-type type=\"") +
                        kMimeType + "\">\n    <comment>Disk Image</comment>\n";
  for (const char* extension : kExtensions) package += std::string("    <glob pattern=\"*.") + extension + "\"/>\n";
  return package + "  </mime-type>\n</mime-info>\n";
}

// Writes `contents` to the file; true when it changed (a file that could not be written did not).
bool WriteIfChanged(const std::string& path, const std::string& contents) {
  std::string old;
  bool same = HostFileReadAll(path.c_str(), old) && old == contents;
  return HostFileReplace(path.c_str(), contents) && !same;
}

}  // namespace

void ShellRegisterFileTypes() {
  std::string programPath = HostGetProgramPath();
  if (!programPath.empty()) ShellWriteFileTypes(programPath);
}

void ShellWriteFileTypes(const std::string& programPath) {
  std::string data = HostGetDataDirectory();
  if (WriteIfChanged(data + kDesktopFile, DesktopEntry(programPath)))
    HostRunTool(kDesktopTool, (data + kDesktopFolder).c_str());
  if (WriteIfChanged(data + kMimeFile, MimePackage())) HostRunTool(kMimeTool, (data + kMimeFolder).c_str());
}
