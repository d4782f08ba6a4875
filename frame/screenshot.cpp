/*
 * Saves the emulated screen in three steps that must run in this order: make the folder, find a
 * name in it that no file has, have the video write the PNG there. The first step to fail shows a
 * message box and ends the save with an empty path. A fixed time, when not 0, stands in for the
 * clock.
 */
#include "frame/screenshot.h"


#include "host/host.h"
#include "video/video.h"

namespace {

constexpr const char* kCaption = "Save Screenshot";
constexpr unsigned kMessageStyle = MB_ICONWARNING | MB_OK | MB_SETFOREGROUND;
constexpr const char* kNamePrefix = "Vintra ";
constexpr const char* kExtension = ".png";

std::time_t fixedTime = 0;

std::time_t Now() { return fixedTime != 0 ? fixedTime : std::time(nullptr); }

// "2027-01-03 01-59-07": the local time, with no character a file name may not hold elsewhere.
std::string Stamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // A four-digit year gives 19 characters and the terminating null, well within 32.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return text;
}

void Tell(const std::string& folder, const char* why) {
  // Drops the trailing slash for display, so "shots/" reads "shots"; the size test keeps a bare
  // "/" from becoming empty.
  std::string shown = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  std::string message = "The screenshot could not be saved: the folder \"" + shown + "\" " + why + ".";
  HostMessageBox(message.c_str(), kCaption, kMessageStyle, HostGetFrameWindow());
}

}  // namespace

std::string ScreenshotPath(const std::string& folder, std::time_t when) {
  std::string name = folder + kNamePrefix + Stamp(when);
  // Number 1 is the plain name, so suffixes run from " (2)" to " (999)".
  for (int number = 1; number <= kScreenshotMostOfASecond; ++number) {
    std::string path = number == 1 ? name + kExtension : name + " (" + std::to_string(number) + ")" + kExtension;
    if (!HostFileExists(path.c_str())) return path;
  }
  return "";
}

std::string ScreenshotSave() {
  std::string folder = HostGetPicturesDirectory();
  if (!HostMakeFolder(folder.c_str())) {
    Tell(folder, "cannot be made");
    return "";
  }
  std::string path = ScreenshotPath(folder, Now());
  if (path.empty()) {
    Tell(folder, "holds as many screenshots of this second as it can");
    return "";
  }
  if (!VideoWriteScreenPng(path.c_str())) {
    Tell(folder, "cannot be written to");
    return "";
  }
  return path;
}

void ScreenshotFixTime(std::time_t when) { fixedTime = when; }
