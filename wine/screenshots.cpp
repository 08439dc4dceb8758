// Screenshots of windows: the canvas they are copied onto, the grabs, and the
// BMP files they are written as.
#include "wine/screenshots.h"

#include <cstdio>

namespace {

// Lowest byte first: 54 in 4 bytes is 36 00 00 00 in hexadecimal. The caller must have sized `out`
// up to `at + bytes`, as nothing grows here.
void PutLittleEndian(std::vector<unsigned char>& out, std::size_t at, DWORD value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = (value >> (8 * i)) & 0xFF;
}

}  // namespace

Canvas::Canvas(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // The negative height puts the top row first in memory, the order Pixels() promises.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC screen = GetDC(nullptr);
  dc_ = CreateCompatibleDC(screen);
  bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
  ReleaseDC(nullptr, screen);
  // Without a bitmap count_ stays 0 and dc() gives null, so callers test dc() and Pixels() comes
  // back empty.
  if (bitmap_ != nullptr) {
    old_ = SelectObject(dc_, bitmap_);
    count_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
}

Canvas::~Canvas() {
  if (bitmap_ != nullptr) {
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
  }
  DeleteDC(dc_);
}

std::vector<DWORD> Canvas::Pixels() const {
  // GDI may hold drawing calls back in a batch; they must be done before the memory is read
  // directly.
  GdiFlush();
  const auto* first = static_cast<const DWORD*>(bits_);
  std::vector<DWORD> pixels(first, first + count_);
  // The top byte is no part of the colour and would make equal colours compare unequal.
  for (DWORD& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

std::vector<DWORD> ScreenPixels(const RECT& place) {
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  if (width <= 0 || height <= 0) return {};
  Canvas canvas(width, height);
  const HDC screen = GetDC(nullptr);
  // CAPTUREBLT takes layered windows into the copy as well.
  const bool copied =
      canvas.dc() != nullptr && BitBlt(canvas.dc(), 0, 0, width, height, screen, place.left,
                                       place.top, SRCCOPY | CAPTUREBLT) != 0;
  ReleaseDC(nullptr, screen);
  return copied ? canvas.Pixels() : std::vector<DWORD>();
}

Picture Grab(HWND window) {
  RECT place;
  if (!GetWindowRect(window, &place)) return {};
  // A failed copy still carries the window's size: empty pixels, not a zero size, mean that there
  // is no picture.
  return {place.right - place.left, place.bottom - place.top, ScreenPixels(place)};
}

bool WriteBmp(const Picture& picture, const std::string& path) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
  const DWORD rowBytes = (static_cast<DWORD>(picture.width) * 3 + 3) & ~3u;
  const DWORD imageBytes = rowBytes * static_cast<DWORD>(picture.height);
  constexpr DWORD HeaderBytes = 14 + 40;
  std::vector<unsigned char> file(HeaderBytes + imageBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLittleEndian(file, 2, HeaderBytes + imageBytes, 4);
  PutLittleEndian(file, 10, HeaderBytes, 4);
  PutLittleEndian(file, 14, 40, 4);
  PutLittleEndian(file, 18, static_cast<DWORD>(picture.width), 4);
  PutLittleEndian(file, 22, static_cast<DWORD>(picture.height), 4);
  PutLittleEndian(file, 26, 1, 2);
  PutLittleEndian(file, 28, 24, 2);
  PutLittleEndian(file, 34, imageBytes, 4);
  for (int y = 0; y < picture.height; ++y) {
    // The last row comes first in the file: of 3 rows, y = 0 lands in the third place. The padding
    // keeps the zeros the vector was filled with.
    std::size_t at = HeaderBytes + static_cast<std::size_t>(picture.height - 1 - y) * rowBytes;
    for (int x = 0; x < picture.width; ++x) {
      const DWORD pixel = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
      file[at++] = pixel & 0xFF;  // blue, green, red
      file[at++] = (pixel >> 8) & 0xFF;
      file[at++] = (pixel >> 16) & 0xFF;
    }
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // fclose writes out what is still buffered, so a full disk may show only here; it comes first so
  // that the file is closed after a failed write too.
  return std::fclose(out) == 0 && written;
}

void Pictures::Add(Picture picture) {
  if (picture.pixels.empty()) return;
  // Compared before last_ is replaced: grabs A, B, B, C leave B steady and C last. Size counts in
  // the comparison, and an empty grab is passed over without parting its neighbours.
  if (picture == last_) steady_ = picture;
  last_ = std::move(picture);
}

const Picture& Pictures::Best() const {
  const Picture& grabbed = Steady() ? steady_ : last_;
  // A final picture all in one colour gives way to any grab, but is kept when there is none.
  const bool final = !final_.pixels.empty() && (!final_.OneColour() || grabbed.pixels.empty());
  return final ? final_ : grabbed;
}
