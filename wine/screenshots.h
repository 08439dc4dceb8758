// Screenshots of windows: what the screen shows where a window stands,
// grabbed until two grabs a moment apart agree, and written beside the
// transcript as 24-bit BMP files. The loop (driver_loop.cpp) grabs the
// windows it answers and watches, the hook's notes (hook_notes.cpp) a window
// about to be hidden; the icon names (icon_names.cpp) draw on the same canvas.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// A 32-bit top-down bitmap to draw on, in a memory device context.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return bitmap_ != nullptr ? dc_ : nullptr; }
  // Every pixel as 0x00RRGGBB, row by row from the top.
  std::vector<DWORD> Pixels() const;

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
  std::size_t count_ = 0;
};

// What the screen shows now in `place`; empty when it cannot be read.
std::vector<DWORD> ScreenPixels(const RECT& place);

// What the screen shows of a window, as it stands there now.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<DWORD> pixels;  // 0x00RRGGBB, row by row from the top; empty for none

  bool operator==(const Picture&) const = default;
  bool OneColour() const {
    return std::all_of(pixels.begin(), pixels.end(), [&](DWORD p) { return p == pixels[0]; });
  }
};

Picture Grab(HWND window);

// The picture as a 24-bit bottom-up BMP file.
bool WriteBmp(const Picture& picture, const std::string& path);

// Grabs of a window on the screen, one after another, to tell when it has
// been drawn: a window is shown before it is drawn (at once by the system
// only for its frame, if at all), and a busy program draws it late or never.
// What stands still between two grabs a moment apart is what the window
// shows; the last such picture is the one to keep, as a window is drawn step
// by step and does not change once it is ready.
class Pictures {
 public:
  void Add(Picture picture);
  // The window as it stood just before it was hidden (the hook's grab): it
  // has been drawn as far as it ever was.
  void Final(Picture picture) { final_ = std::move(picture); }
  bool Steady() const { return !steady_.pixels.empty(); }
  // The final picture, but not one of one colour where another is had; else
  // the last steady picture, else the last one; none without any.
  const Picture& Best() const;

 private:
  Picture last_;
  Picture steady_;
  Picture final_;
};
