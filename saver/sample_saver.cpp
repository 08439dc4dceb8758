// The sample screen saver: coloured shapes that drift and bounce on a black
// screen. It is what the demo installers carry as their screen saver, and
// what the Windows end-to-end tests see started after an installation.
//
// One window per process, drawn through an off-screen bitmap on every timer
// tick: full screen over every monitor (/s), or as a child of the preview
// window that the settings pass (/p). Configuring (/c, or no arguments, as
// when the installer starts it) shows a message box: there is nothing to set.
#include <windows.h>

#include "saver/saver_arguments.h"

namespace {

constexpr const char* SaverClassName = "SampleSaver";
constexpr const char* SaverTitle = "Sample Saver";
constexpr const char* NoSettingsText =
    "Sample Saver has no settings to change.\n\n"
    "Choose it in the screen saver settings to see it.";
constexpr UINT_PTR FrameTimer = 1;
constexpr UINT FrameMilliseconds = 30;
// Pointer travel, in pixels, that counts as the user coming back; less is
// the jitter of a mouse lying on the desk.
constexpr int WakeDistance = 4;

constexpr int ShapeCount = 7;

struct Shape {
  int x, y;    // top left corner, in client coordinates
  int dx, dy;  // pixels per frame
  int size;    // width and height
  COLORREF colour;
  bool round;
};

// The state of the one window. Sizes are in client pixels.
struct Scene {
  Shape shapes[ShapeCount];
  int width = 0;
  int height = 0;
  HDC frameDc = nullptr;  // the off-screen frame, the size of the client area
  HBITMAP frameBitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  bool fullScreen = false;
  bool pointerKnown = false;
  POINT pointer = {0, 0};  // where the pointer was when the window first saw it
};

Scene scene;
unsigned randomState;

int Random(int below) {
  randomState = randomState * 1103515245u + 12345u;
  return static_cast<int>((randomState >> 16) % static_cast<unsigned>(below));
}

void PlaceShapes() {
  const COLORREF palette[ShapeCount] = {RGB(240, 80, 60),  RGB(250, 200, 40), RGB(80, 200, 90),
                                        RGB(60, 160, 240), RGB(180, 90, 230), RGB(240, 120, 200),
                                        RGB(60, 220, 210)};
  // The same picture at every size: shapes scale with the shorter side, so
  // the preview is the full screen in small.
  const int side = scene.width < scene.height ? scene.width : scene.height;
  const int speed = side / 150 + 1;
  for (int i = 0; i < ShapeCount; ++i) {
    Shape& shape = scene.shapes[i];
    shape.size = side / 10 + Random(side / 8 + 1) + 2;
    shape.x = Random(scene.width - shape.size > 0 ? scene.width - shape.size : 1);
    shape.y = Random(scene.height - shape.size > 0 ? scene.height - shape.size : 1);
    shape.dx = (Random(2) != 0 ? 1 : -1) * (speed + Random(speed + 1));
    shape.dy = (Random(2) != 0 ? 1 : -1) * (speed + Random(speed + 1));
    shape.colour = palette[i];
    shape.round = i % 2 == 0;
  }
}

// Moves along one axis and turns back at either edge.
void Bounce(int& position, int& step, int size, int limit) {
  position += step;
  if (position < 0) {
    position = 0;
    step = -step;
  } else if (position + size > limit) {
    position = limit - size > 0 ? limit - size : 0;
    step = -step;
  }
}

void FreeFrame() {
  if (scene.frameDc == nullptr) return;
  SelectObject(scene.frameDc, scene.oldBitmap);
  DeleteObject(scene.frameBitmap);
  DeleteDC(scene.frameDc);
  scene.frameDc = nullptr;
}

void MakeFrame(HWND window) {
  FreeFrame();
  RECT client;
  GetClientRect(window, &client);
  scene.width = client.right - client.left;
  scene.height = client.bottom - client.top;
  const HDC screen = GetDC(window);
  scene.frameDc = CreateCompatibleDC(screen);
  scene.frameBitmap = CreateCompatibleBitmap(screen, scene.width, scene.height);
  scene.oldBitmap = SelectObject(scene.frameDc, scene.frameBitmap);
  ReleaseDC(window, screen);
  PlaceShapes();
}

void DrawFrame(HDC target) {
  const HDC dc = scene.frameDc;
  RECT all = {0, 0, scene.width, scene.height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SelectObject(dc, GetStockObject(NULL_PEN));
  for (const Shape& shape : scene.shapes) {
    const HBRUSH brush = CreateSolidBrush(shape.colour);
    const HGDIOBJ old = SelectObject(dc, brush);
    if (shape.round) {
      Ellipse(dc, shape.x, shape.y, shape.x + shape.size, shape.y + shape.size);
    } else {
      Rectangle(dc, shape.x, shape.y, shape.x + shape.size, shape.y + shape.size);
    }
    SelectObject(dc, old);
    DeleteObject(brush);
  }
  BitBlt(target, 0, 0, scene.width, scene.height, dc, 0, 0, SRCCOPY);
}

// In full screen, the first sign of the user ends the saver.
bool IsWakeMessage(UINT message, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
      return true;
    case WM_MOUSEMOVE: {
      // The system sends a move when the window appears; only travel counts.
      const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (!scene.pointerKnown) {
        scene.pointer = at;
        scene.pointerKnown = true;
        return false;
      }
      const int dx = at.x - scene.pointer.x;
      const int dy = at.y - scene.pointer.y;
      return dx > WakeDistance || dx < -WakeDistance || dy > WakeDistance || dy < -WakeDistance;
    }
    default:
      return false;
  }
}

LRESULT CALLBACK SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (scene.fullScreen && IsWakeMessage(message, lParam)) {
    DestroyWindow(window);
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      MakeFrame(window);
      SetTimer(window, FrameTimer, FrameMilliseconds, nullptr);
      return 0;
    case WM_TIMER:
      for (Shape& shape : scene.shapes) {
        Bounce(shape.x, shape.dx, shape.size, scene.width);
        Bounce(shape.y, shape.dy, shape.size, scene.height);
      }
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every frame covers the whole client area
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      DrawFrame(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SETCURSOR:
      if (!scene.fullScreen) break;
      SetCursor(nullptr);
      return TRUE;
    case WM_ACTIVATEAPP:
      // Another program coming to the front ends a full-screen run too.
      if (scene.fullScreen && wParam == FALSE) DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // Already saving: a second start of the screen saver is not wanted.
      if (scene.fullScreen && (wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    case WM_DESTROY:
      KillTimer(window, FrameTimer);
      FreeFrame();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateSaverWindow(HINSTANCE instance, const SaverArguments& arguments) {
  if (arguments.mode == SaverMode::Preview) {
    const HWND parent = reinterpret_cast<HWND>(arguments.window);
    if (!IsWindow(parent)) return nullptr;
    RECT area;
    GetClientRect(parent, &area);
    return CreateWindowExA(0, SaverClassName, SaverTitle, WS_CHILD | WS_VISIBLE, 0, 0,
                           area.right - area.left, area.bottom - area.top, parent, nullptr,
                           instance, nullptr);
  }
  // Full screen: the whole desktop, across every monitor, above everything.
  scene.fullScreen = true;
  return CreateWindowExA(WS_EX_TOPMOST, SaverClassName, SaverTitle, WS_POPUP | WS_VISIBLE,
                         GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                         GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                         nullptr, nullptr, instance, nullptr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  const SaverArguments arguments = ParseSaverArguments(commandLine);
  switch (arguments.mode) {
    case SaverMode::Nothing:
      return 0;
    case SaverMode::Configure: {
      // A number that names no window would keep the message from showing.
      const HWND owner = reinterpret_cast<HWND>(arguments.window);
      MessageBoxA(IsWindow(owner) ? owner : nullptr, NoSettingsText, SaverTitle,
                  MB_OK | MB_ICONINFORMATION);
      return 0;
    }
    case SaverMode::Show:
    case SaverMode::Preview:
      break;
  }

  randomState = GetTickCount();
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = SaverWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = SaverClassName;
  RegisterClassA(&windowClass);
  if (CreateSaverWindow(instance, arguments) == nullptr) return 0;

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
