// Screenshots in the desktop program: the machine's screen, as `vintra-cli run --png` writes it
// (560 × 384), saved as a PNG file in the user's pictures folder (HostGetPicturesDirectory, made
// when missing) under the local date and time it was taken: "Vintra 2027-01-03 01-59-07.png",
// "Vintra 2027-01-03 01-59-07 (2).png" for a second one in the same second, and so on. A folder
// that cannot be made or written to gets a message box.
#pragma once

#include <ctime>
#include <string>

// The most screenshots of one second: " (2)" up to " (kScreenshotMostOfASecond)".
inline constexpr int kScreenshotMostOfASecond = 999;

// Saves the screen; the file's path, or empty once a message box said why not.
std::string ScreenshotSave();
// The file a screenshot taken at `when` goes to in `folder` (which ends in '/'): the first of
// its names that no file has yet; empty when all are taken.
std::string ScreenshotPath(const std::string& folder, std::time_t when);

// ---- For tests ---------------------------------------------------------------------------

// Screenshots are taken at `when` from now on (0: at the clock's time, as at process start).
void ScreenshotFixTime(std::time_t when);
