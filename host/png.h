// PNG pictures: screenshots, and the golden pictures the tests compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes a `width` × `height` picture of 0x00RRGGBB pixels, top row first, as an RGB PNG file;
// false when the arguments are unusable or the file cannot be written.
bool HostWritePng(const char* path, int width, int height, const uint32_t* pixels);
// The bytes of an RGBA PNG file of a `width` × `height` picture of 0xAARRGGBB pixels, top row
// first; false when the arguments are unusable.
bool HostEncodeRgbaPng(int width, int height, const uint32_t* pixels, std::string& file);
// Reads any PNG file into 0x00RRGGBB pixels, top row first (transparency composited on black);
// false, with nothing else changed, when the file is missing, is no PNG or is damaged.
bool HostReadPng(const char* path, int* width, int* height, std::vector<uint32_t>& pixels);
