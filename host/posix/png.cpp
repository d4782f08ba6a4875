// PNG files through libpng's simplified interface, which keeps libpng's error jumps inside
// libpng: a damaged file ends in a failed call, not in a jump through this code.
#include "host/png.h"

#include <png.h>

#include <cstring>
#include <utility>

namespace {

constexpr int kBytesPerPixel = 3;  // R, G, B
// Larger pictures are refused rather than allocated: a damaged header may claim any size.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

png_image EmptyImage() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  return image;
}

bool SizeIsUsable(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxPixels;
}

// The pixels as libpng takes them: R, G, B and, with `alpha`, A (the pixel's top byte).
std::vector<uint8_t> PixelBytes(int width, int height, const uint32_t* pixels, bool alpha) {
  size_t perPixel = kBytesPerPixel + (alpha ? 1 : 0);
  size_t count = size_t(width) * size_t(height);
  std::vector<uint8_t> bytes(count * perPixel);
  for (size_t i = 0; i < count; i++) {
    uint8_t* pixel = &bytes[i * perPixel];
    pixel[0] = uint8_t(pixels[i] >> 16);
    pixel[1] = uint8_t(pixels[i] >> 8);
    pixel[2] = uint8_t(pixels[i]);
    if (alpha) pixel[3] = uint8_t(pixels[i] >> 24);
  }
  return bytes;
}

}  // namespace

bool HostWritePng(const char* path, int width, int height, const uint32_t* pixels) {
  if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  if (!SizeIsUsable(uint64_t(width), uint64_t(height))) return false;
  std::vector<uint8_t> bytes = PixelBytes(width, height, pixels, false);
  png_image image = EmptyImage();
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path, 0, bytes.data(), 0, nullptr) != 0;
}

bool HostEncodeRgbaPng(int width, int height, const uint32_t* pixels, std::string& file) {
  if (pixels == nullptr || width <= 0 || height <= 0 || !SizeIsUsable(uint64_t(width), uint64_t(height))) return false;
  std::vector<uint8_t> bytes = PixelBytes(width, height, pixels, true);
  png_image image = EmptyImage();
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr)) return false;
  file.assign(size, '\0');
  return png_image_write_to_memory(&image, file.data(), &size, 0, bytes.data(), 0, nullptr) != 0;
}

bool HostReadPng(const char* path, int* width, int* height, std::vector<uint32_t>& pixels) {
  if (path == nullptr || width == nullptr || height == nullptr) return false;
  png_image image = EmptyImage();
  if (!png_image_begin_read_from_file(&image, path)) return false;
  if (!SizeIsUsable(image.width, image.height)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  size_t count = size_t(image.width) * size_t(image.height);
  std::vector<uint8_t> bytes(count * kBytesPerPixel);
  const png_color black = {0, 0, 0};
  if (!png_image_finish_read(&image, &black, bytes.data(), 0, nullptr)) return false;
  std::vector<uint32_t> picture(count);
  for (size_t i = 0; i < count; i++) {
    const uint8_t* rgb = &bytes[i * kBytesPerPixel];
    picture[i] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  }
  *width = int(image.width);
  *height = int(image.height);
  pixels = std::move(picture);
  return true;
}
