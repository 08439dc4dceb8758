// The Wine driver: starts a program, answers its windows by a script and
// writes down everything it saw. The Wine end-to-end tests run it, and so
// does `saverpack try --wine`, which installs it beside the installer stub
// (share/saverkit/saverkit-wine-driver.exe).
//
//   wine-driver.exe SCRIPT TRANSCRIPT PROGRAM
//   wine-driver.exe SCRIPT TRANSCRIPT --command-line COMMAND
//
// It runs in the same Wine session as the program it starts (CreateProcessW):
// PROGRAM by its path, or a whole command line as the system takes one (a
// quoted program path, then its arguments), such as a registered uninstall
// command. The program is started held, and given the driver's hooks in its
// thread (window_ends_hook.cpp, saverkit-wine-hook.dll beside the driver;
// the transcript's "hook:" line says whether it has them): each of its
// top-level windows is handed to the driver as it is about to be hidden (its
// picture is taken) and destroyed (it is read), while the program waits, so
// that a window that closes by itself is written as it last was, however
// short its life. It watches the top-level windows, message boxes and dialogs, of
// that program and of every program started by it or by one of those (a
// program that runs a copy of itself and ends): each is written down as
// "process N: PATH" when it is found (the program itself is process 1), and
// its exit code at the end, and each window's block names its process. The script is a text file
// with one step per line, in the order the windows must come ('#' starts a comment):
//
//   press ID      the next window has a button with this identifier: press it
//   press TEXT    the same, for the button whose text (without '&') is TEXT
//   press ID "CAPTION", press TEXT "CAPTION"
//                 the same, for a window with this caption only: another
//                 window is written down, and the program stopped, unanswered
//                 (a caption with no '#' or line break)
//   passes        the next window is a dialog that closes by itself, shown or
//                 not: one that does its work in a command it posted to
//                 itself (the installation dialog) is destroyed before its
//                 modal loop ever gets idle enough to show it
//   answer WORD   the next window of the program itself that asks (one with
//                 a button) gets the button WORD names: ok, cancel, yes, no
//                 or an identifier in decimal; the windows without buttons
//                 before it pass as they close by themselves
//
// A script of answers (no other steps) is a person's queue of answers rather
// than a test's expectation: only the program's own windows are followed (a
// screen saver it starts runs on, unwatched), and once the answers are used
// up, or the button an answer names is not there, the window that asks is
// written down with a "waiting:" line and left on the screen, as it would
// wait for a person; whoever started the driver ends the wait. The driver
// ends when the program does, whatever it started still running, and notes
// the answers left unused.
//
// For every window the transcript gets one block: its caption, class and
// place on the screen, whether it was never shown, every child that shows
// with it (class, identifier, text, or "(icon)", which in a window that
// answers names the system's icon it is: "(icon: error)", "(icon: warning)",
// "(icon: information)" or "(icon: question)"), then for a window that
// answers the control that has the keyboard focus and, for an edit control,
// its selection, then what was done. A screenshot of the window (a 24-bit BMP
// named after the transcript, <transcript>-<n>.bmp) is taken before anything
// is pressed, once two grabs a moment apart agree (the window has been
// drawn); a picture all of one colour gets a "screenshot note:" line that
// says so. After the last step the driver waits for the program and every
// program it started to end, and writes their exit codes. A window that does
// not come, or does not go, within StepTimeout, a window the script has no
// step for, a window whose caption is not its step's, a button that is not
// there and a program that does not end stop the programs and the driver with
// an "error:" line and exit code 1, so a test never hangs on a missing window
// or presses in the wrong one.
//
// Texts are written in UTF-8, as the system holds and draws them, except
// that carriage return, line feed and tab are written as \r, \n and \t, so
// that one control stays on one line; the transcript's first line names the
// ANSI code page the system reads a program's bytes in ("code page: 1252").
//
//   wine-driver.exe --settings OUT
//
// writes into OUT, in UTF-8, what an installation leaves in the registry:
// every uninstall entry with its values, the active screen saver as the
// desktop settings name it, with the long path of the file it names, and
// the screen-saving switch.
//
//   wine-driver.exe --note-open FILE ADDRESS
//
// adds ADDRESS as a line to FILE, then a tab and the path of the program
// that started it: as the opener of web addresses, it notes what the shell
// was asked to open and by whom (the installer itself, or the shell's own
// process it handed the page to), and opens nothing.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr DWORD StepTimeout = 20000;  // milliseconds
constexpr DWORD PollInterval = 5;     // milliseconds: short-lived windows are seen too
constexpr DWORD MessageTimeout = 5000;
// Time for a window that answers messages to paint itself before its screenshot.
constexpr DWORD PaintDelay = 300;
// Then the moment between two grabs of it that must agree, and the longest
// wait for that.
constexpr DWORD SteadyInterval = 50;
constexpr DWORD SteadyTimeout = 3000;

struct Step {
  enum class Kind { Press, Passes, Answer } kind;
  std::string button;  // Press: an identifier in decimal, or a button text;
                       // Answer: an identifier in decimal
  int line;
  bool checksCaption = false;
  std::string caption;  // with checksCaption: the caption the window must have
  std::string word;     // Answer: the word as written
};

class Transcript {
 public:
  explicit Transcript(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~Transcript() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  // One line; written at once, so a transcript survives a crash of the driver.
  void Line(const std::string& text) {
    std::fputs(text.c_str(), file_);
    std::fputs("\n", file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
};

std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The identifier of the button an answer word names, or "" for no answer.
std::string AnswerButton(const std::string& word) {
  static const struct {
    const char* word;
    const char* button;
  } Words[] = {{"ok", "1"}, {"cancel", "2"}, {"yes", "6"}, {"no", "7"}};
  for (const auto& known : Words) {
    if (lstrcmpiA(word.c_str(), known.word) == 0) return known.button;
  }
  const bool number =
      !word.empty() && word.size() <= 5 && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      });
  return number ? word : "";
}

bool ReadScript(const std::string& path, std::vector<Step>& steps, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open the script " + path;
    return false;
  }
  char buffer[1024];
  int number = 0;
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    ++number;
    std::string line = buffer;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    if (line == "passes") {
      steps.push_back({Step::Kind::Passes, "", number, false, "", ""});
    } else if (line.rfind("answer ", 0) == 0 && !AnswerButton(Trim(line.substr(7))).empty()) {
      const std::string word = Trim(line.substr(7));
      steps.push_back({Step::Kind::Answer, AnswerButton(word), number, false, "", word});
    } else if (line.rfind("press ", 0) == 0 && !Trim(line.substr(6)).empty()) {
      Step step{Step::Kind::Press, Trim(line.substr(6)), number, false, "", ""};
      const auto quote = step.button.find('"');
      if (quote != std::string::npos) {
        if (quote == 0 || step.button.size() - quote < 2 || step.button.back() != '"') {
          error = "script line " + std::to_string(number) + " is not a step: " + line;
          std::fclose(file);
          return false;
        }
        step.checksCaption = true;
        step.caption = step.button.substr(quote + 1, step.button.size() - quote - 2);
        step.button = Trim(step.button.substr(0, quote));
      }
      steps.push_back(step);
    } else {
      error = "script line " + std::to_string(number) + " is not a step: " + line;
      std::fclose(file);
      return false;
    }
  }
  std::fclose(file);
  return true;
}

std::string ClassOf(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string Utf8(const wchar_t* wide, int count) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return "";
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, count, &text[0], bytes, nullptr, nullptr);
  // A count of -1 takes the terminator along.
  if (count < 0) text.pop_back();
  return text;
}

// A window's text, in UTF-8: the characters the window holds and draws,
// which for a program of the ANSI code page are its bytes as that code page
// reads them. A window whose thread answers is asked (WM_GETTEXT, which edit
// controls need); for one that is busy, such as the installation dialog while
// it installs, the system's copy of the text is read without a message.
std::string TextOf(HWND window, bool answers) {
  if (answers) {
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout,
                            &length) != 0) {
      std::wstring text(length + 1, L'\0');
      DWORD_PTR copied = 0;
      if (SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]),
                              SMTO_ABORTIFHUNG, MessageTimeout, &copied) != 0) {
        return Utf8(text.data(), static_cast<int>(copied));
      }
    }
  }
  wchar_t text[4096] = L"";
  const int length = GetWindowTextW(window, text, 4096);
  return Utf8(text, length);
}

std::string ButtonText(HWND button) {
  std::string text;
  for (const char c : TextOf(button, false)) {
    if (c != '&') text += c;
  }
  return text;
}

// The children that show when their window does: those with the WS_VISIBLE
// style (IsWindowVisible says no to every child of a window not yet shown).
std::vector<HWND> VisibleChildren(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) != 0) children.push_back(child);
  }
  return children;
}

// The program a process runs, by its full path; empty while the system cannot
// tell yet (a process just created).
std::string ImagePath(HANDLE process) {
  wchar_t wide[MAX_PATH * 4];
  DWORD size = MAX_PATH * 4;
  if (!QueryFullProcessImageNameW(process, 0, wide, &size) || size == 0) return "";
  return Utf8(wide, static_cast<int>(size));
}

// The started program and the programs started by it, or by one of those,
// each found on a look at the system's list of processes while it runs. A
// handle is kept to each, so that its number is not given to another process
// while it is watched. Each is written down by its path as soon as the system
// tells it, or at the end by the name the list gave.
class Family {
 public:
  explicit Family(Transcript& out, const PROCESS_INFORMATION& program) : out_(out) {
    members_.push_back({program.dwProcessId, program.hProcess, false, ""});
    Name(members_.back(), 1);
  }
  ~Family() {
    for (std::size_t i = 1; i < members_.size(); ++i) CloseHandle(members_[i].handle);
  }
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  bool Contains(DWORD process) const {
    return std::any_of(members_.begin(), members_.end(),
                       [&](const Member& member) { return member.id == process; });
  }

  // The number of the member a window belongs to (1 for the program), 0 for
  // none.
  std::size_t NumberOf(HWND window) const {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].id == process) return i + 1;
    }
    return 0;
  }

  // Whether every member has ended. Ended members are checked before the
  // list is read, so a program started by a member just before it ended is
  // found, and keeps the family going.
  bool Ended() {
    const bool ended = std::all_of(members_.begin(), members_.end(), [](const Member& member) {
      return WaitForSingleObject(member.handle, 0) == WAIT_OBJECT_0;
    });
    return !Look() && ended;
  }

  void Terminate() {
    for (const Member& member : members_) TerminateProcess(member.handle, 1);
  }

  // The exit codes of the programs started by the program.
  void WriteExitCodes() {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (!members_[i].named) {
        out_.Line("process " + std::to_string(i + 1) + ": " + members_[i].listed);
      }
    }
    for (std::size_t i = 1; i < members_.size(); ++i) {
      DWORD code = 0;
      GetExitCodeProcess(members_[i].handle, &code);
      out_.Line("process " + std::to_string(i + 1) + " exit code: " + std::to_string(code));
    }
  }

 private:
  struct Member {
    DWORD id;
    HANDLE handle;
    bool named;          // its path is written down
    std::string listed;  // its name in the list of processes
  };

  void Name(Member& member, std::size_t number) {
    const std::string path = ImagePath(member.handle);
    if (path.empty()) return;
    out_.Line("process " + std::to_string(number) + ": " + path);
    member.named = true;
  }

  // Adds every running process whose parent is a member; true when one was
  // added. A newcomer's own children are found on the same look when the
  // list names them after it, else on the next.
  bool Look() {
    const HANDLE list = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (list == INVALID_HANDLE_VALUE) return false;
    bool added = false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(list, &entry); more; more = Process32NextW(list, &entry)) {
      if (Contains(entry.th32ProcessID) || !Contains(entry.th32ParentProcessID)) continue;
      const HANDLE handle =
          OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                      entry.th32ProcessID);
      if (handle == nullptr) continue;
      members_.push_back({entry.th32ProcessID, handle, false, Utf8(entry.szExeFile, -1)});
      added = true;
    }
    CloseHandle(list);
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (!members_[i].named) Name(members_[i], i + 1);
    }
    return added;
  }

  Transcript& out_;
  std::vector<Member> members_;
};

struct WindowSearch {
  const Family& family;
  bool hiddenDialogs;
  DWORD only;  // a process whose windows alone count, or 0 for the whole family
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if ((search->only != 0 ? process == search->only : search->family.Contains(process)) &&
      (IsWindowVisible(window) || (search->hiddenDialogs && ClassOf(window) == "#32770"))) {
    search->found.push_back(window);
  }
  return TRUE;
}

// A top-level window of the family (or of the process `only`) that has not
// been handled yet: a visible one, or with `hiddenDialogs` also a dialog that
// exists but is not shown.
HWND NewWindow(const Family& family, const std::vector<HWND>& handled, bool hiddenDialogs = false,
               DWORD only = 0) {
  WindowSearch search{family, hiddenDialogs, only, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  for (HWND window : search.found) {
    bool seen = false;
    for (HWND old : handled) seen = seen || old == window;
    if (!seen) return window;
  }
  return nullptr;
}

void PutLittleEndian(std::vector<unsigned char>& out, std::size_t at, DWORD value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = (value >> (8 * i)) & 0xFF;
}

// A 32-bit top-down bitmap to draw on, in a memory device context.
class Canvas {
 public:
  Canvas(int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (bitmap_ != nullptr) {
      old_ = SelectObject(dc_, bitmap_);
      count_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
  }
  ~Canvas() {
    if (bitmap_ != nullptr) {
      SelectObject(dc_, old_);
      DeleteObject(bitmap_);
    }
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return bitmap_ != nullptr ? dc_ : nullptr; }
  // Every pixel as 0x00RRGGBB, row by row from the top.
  std::vector<DWORD> Pixels() const {
    GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits_);
    std::vector<DWORD> pixels(first, first + count_);
    for (DWORD& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
  }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
  std::size_t count_ = 0;
};

// What the screen shows now in `place`; empty when it cannot be read.
std::vector<DWORD> ScreenPixels(const RECT& place) {
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  if (width <= 0 || height <= 0) return {};
  Canvas canvas(width, height);
  const HDC screen = GetDC(nullptr);
  const bool copied =
      canvas.dc() != nullptr && BitBlt(canvas.dc(), 0, 0, width, height, screen, place.left,
                                       place.top, SRCCOPY | CAPTUREBLT) != 0;
  ReleaseDC(nullptr, screen);
  return copied ? canvas.Pixels() : std::vector<DWORD>();
}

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

Picture Grab(HWND window) {
  RECT place;
  if (!GetWindowRect(window, &place)) return {};
  return {place.right - place.left, place.bottom - place.top, ScreenPixels(place)};
}

// The picture as a 24-bit bottom-up BMP file.
bool WriteBmp(const Picture& picture, const std::string& path) {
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
  return std::fclose(out) == 0 && written;
}

// Grabs of a window on the screen, one after another, to tell when it has
// been drawn: a window is shown before it is drawn (at once by the system
// only for its frame, if at all), and a busy program draws it late or never.
// What stands still between two grabs a moment apart is what the window
// shows; the last such picture is the one to keep, as a window is drawn step
// by step and does not change once it is ready.
class Pictures {
 public:
  void Add(Picture picture) {
    if (picture.pixels.empty()) return;
    if (picture == last_) steady_ = picture;
    last_ = std::move(picture);
  }
  // The window as it stood just before it was hidden (the hook's grab): it
  // has been drawn as far as it ever was.
  void Final(Picture picture) { final_ = std::move(picture); }
  bool Steady() const { return !steady_.pixels.empty(); }
  // The final picture, but not one of one colour where another is had; else
  // the last steady picture, else the last one; none without any.
  const Picture& Best() const {
    const Picture& grabbed = Steady() ? steady_ : last_;
    const bool final = !final_.pixels.empty() && (!final_.OneColour() || grabbed.pixels.empty());
    return final ? final_ : grabbed;
  }

 private:
  Picture last_;
  Picture steady_;
  Picture final_;
};

// `icon` drawn over width x height on a background of one colour
// (0x00RRGGBB), as an icon control draws it.
std::vector<DWORD> DrawnIcon(HICON icon, int width, int height, DWORD background) {
  Canvas canvas(width, height);
  if (canvas.dc() == nullptr) return {};
  const RECT all = {0, 0, width, height};
  const HBRUSH brush =
      CreateSolidBrush(RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
  FillRect(canvas.dc(), &all, brush);
  DeleteObject(brush);
  if (DrawIconEx(canvas.dc(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL) == 0) return {};
  return canvas.Pixels();
}

// Which of the system's message box icons an icon control shows, told by its
// pixels on the screen: icon handles of another process say nothing here, as
// every process loads the system icons for itself. Each is drawn here on the
// control's background (its corner pixel, which none of these icons covers)
// and compared pixel by pixel: the name of the one that matches nearly every
// pixel, or "" for any other icon (a program's own).
std::string StandardIconName(HWND control) {
  RECT place;
  if (!GetWindowRect(control, &place)) return "";
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  const std::vector<DWORD> shown = ScreenPixels(place);
  if (shown.empty()) return "";
  static const struct {
    LPCSTR icon;
    const char* name;
  } Candidates[] = {{IDI_HAND, "error"},
                    {IDI_EXCLAMATION, "warning"},
                    {IDI_ASTERISK, "information"},
                    {IDI_QUESTION, "question"}};
  for (const auto& candidate : Candidates) {
    const std::vector<DWORD> drawn =
        DrawnIcon(LoadIconA(nullptr, candidate.icon), width, height, shown[0]);
    if (drawn.size() != shown.size()) continue;
    std::size_t same = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) same += drawn[i] == shown[i] ? 1u : 0u;
    // Under Wine the right one matches every pixel, the nearest other one
    // (question for information) about four in five.
    if (same * 50 >= shown.size() * 49) return candidate.name;
  }
  return "";
}

// The control of `window` that has the keyboard focus, or null.
HWND FocusIn(HWND window) {
  GUITHREADINFO thread = {};
  thread.cbSize = sizeof thread;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread)) return nullptr;
  if (thread.hwndFocus == nullptr || !IsChild(window, thread.hwndFocus)) return nullptr;
  return thread.hwndFocus;
}

// One look at a window: the first lines of its block (caption and class,
// without the window's number; its place), whether it is shown, and a line
// for every child that shows with it, by the child's handle.
struct Look {
  std::vector<std::string> head;
  std::string windowClass;
  bool shown = false;
  std::vector<std::pair<HWND, std::string>> children;
};

// `answers`: the window's thread runs its message loop, so it can be asked
// (edit texts, icons).
Look LookAt(HWND window, bool answers) {
  Look look;
  RECT place = {};
  GetWindowRect(window, &place);
  look.windowClass = ClassOf(window);
  look.head.push_back("\"" + Escape(TextOf(window, false)) + "\" (" + look.windowClass + ")");
  look.head.push_back("  place: " + std::to_string(place.left) + "," + std::to_string(place.top) +
                      " " + std::to_string(place.right - place.left) + "x" +
                      std::to_string(place.bottom - place.top));
  look.shown = IsWindowVisible(window) != FALSE;
  for (HWND child : VisibleChildren(window)) {
    const std::string childClass = ClassOf(child);
    // An icon's window text is its resource number, not a text anyone sees;
    // what counts is whether it holds an icon (a message box keeps its icon
    // control when it has no icon to show).
    const bool icon = lstrcmpiA(childClass.c_str(), "Static") == 0 &&
                      (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
    std::string shown;
    if (icon) {
      DWORD_PTR handle = 1;
      if (answers) {
        SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout, &handle);
      }
      if (handle == 0) {
        shown = "(no icon)";
      } else {
        const std::string name = answers ? StandardIconName(child) : "";
        shown = name.empty() ? "(icon)" : "(icon: " + name + ")";
      }
    } else {
      shown = "\"" + Escape(TextOf(child, answers)) + "\"";
    }
    std::string line = "  " + childClass + " " + std::to_string(GetDlgCtrlID(child)) + ": " + shown;
    if (!IsWindowEnabled(child)) line += " (disabled)";
    // A child destroyed while it was read (its window torn down) gave
    // nothing true.
    if (childClass.empty() || !IsWindow(child)) continue;
    look.children.emplace_back(child, line);
  }
  return look;
}

// The lines of a look as window `number`'s, with `shown` (a line on whether
// it was shown, or none) after its place.
std::vector<std::string> LinesOf(const Look& look, int number, const char* shown) {
  std::vector<std::string> lines = look.head;
  if (!lines.empty()) lines[0] = "window " + std::to_string(number) + ": " + lines[0];
  if (shown != nullptr) lines.push_back(shown);
  for (const auto& child : look.children) lines.push_back(child.second);
  return lines;
}

// The window's block, up to the screenshot line. `answers`: its thread runs
// its message loop, so it can be asked (edit texts, focus, selection).
std::vector<std::string> Describe(HWND window, bool answers, int number) {
  const Look look = LookAt(window, answers);
  std::vector<std::string> lines = LinesOf(look, number, look.shown ? nullptr : "  not shown");
  if (!answers) return lines;
  const HWND focus = FocusIn(window);
  lines.push_back("  focus: " +
                  (focus != nullptr ? std::to_string(GetDlgCtrlID(focus)) : std::string("none")));
  if (focus != nullptr && lstrcmpiA(ClassOf(focus).c_str(), "Edit") == 0) {
    // Pointers of this process mean nothing to the other: the packed result
    // (start low, end high) is enough for texts below 64 KB.
    DWORD_PTR packed = 0;
    SendMessageTimeoutA(focus, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout, &packed);
    lines.push_back("  selection: " + std::to_string(LOWORD(packed)) + "-" +
                    std::to_string(HIWORD(packed)));
  }
  return lines;
}

// What a window that closes by itself last showed, from every look taken
// while it was there. It is built, then set up by its program (the caption
// and texts set, the window placed), then works and is torn down: hidden,
// its children destroyed one by one before the window itself. So the
// window's own lines are those of the last look, every child's line the one
// it had when it was last seen, and the window counts as shown when any look
// found it so. A busy machine may give many looks of the window while it is
// still being built and only one or two after: what it showed the longest
// by the clock is not what it showed once it was ready. The hook's look, as
// the window was about to be destroyed, comes last.
class LastState {
 public:
  // `polled`: a look of the driver's own, not the hook's.
  void Add(Look look, bool polled) {
    polled_ = polled_ || polled;
    shown_ = shown_ || look.shown;
    for (const auto& [child, line] : look.children) {
      const auto known = std::find_if(children_.begin(), children_.end(),
                                      [&](const auto& seen) { return seen.first == child; });
      if (known == children_.end()) {
        children_.emplace_back(child, line);
      } else {
        known->second = line;
      }
    }
    head_ = std::move(look.head);
  }
  bool Empty() const { return head_.empty(); }
  // The hook's look alone cannot say whether the window was ever shown.
  std::vector<std::string> Lines(int number) const {
    return LinesOf({head_, "", shown_, children_}, number,
                   shown_    ? nullptr
                   : polled_ ? "  not shown"
                             : "  gone before the driver could look");
  }

 private:
  std::vector<std::string> head_;
  std::vector<std::pair<HWND, std::string>> children_;  // in the order they were first seen
  bool shown_ = false;
  bool polled_ = false;
};

// What the hooks (window_ends_hook.cpp) handed over: each top-level window
// of the program as it was about to be destroyed, in the order they went,
// and its picture as it was about to be hidden.
std::vector<std::pair<HWND, Look>> EndLooks;
std::vector<std::pair<HWND, Picture>> HidePictures;

const Look* EndLookOf(HWND window) {
  for (const auto& [ended, look] : EndLooks) {
    if (ended == window) return &look;
  }
  return nullptr;
}

const Picture* HidePictureOf(HWND window) {
  for (const auto& [hidden, picture] : HidePictures) {
    if (hidden == window) return &picture;
  }
  return nullptr;
}

LRESULT CALLBACK NotesProc(HWND notes, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = reinterpret_cast<HWND>(wParam);
  if (message == WM_APP) {
    EndLooks.emplace_back(window, LookAt(window, false));
  } else if (message == WM_APP + 1) {
    HidePictures.emplace_back(window, Grab(window));
  } else {
    return DefWindowProcW(notes, message, wParam, lParam);
  }
  return 0;
}

// The notes window the hook finds, and the hook in the program's thread
// `thread` (not yet running); false when it cannot be had (no hook library
// beside the driver), and the driver then only looks.
bool HookProgram(DWORD thread) {
  WNDCLASSW notesClass = {};
  notesClass.lpfnWndProc = NotesProc;
  notesClass.hInstance = GetModuleHandleW(nullptr);
  notesClass.lpszClassName = L"SaverkitDriverNotes";
  // Named by the thread, which is how the hook finds it.
  const std::wstring name = std::to_wstring(thread);
  if (RegisterClassW(&notesClass) == 0 ||
      CreateWindowExW(0, notesClass.lpszClassName, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                      nullptr, notesClass.hInstance, nullptr) == nullptr) {
    return false;
  }
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return false;
  std::wstring library(path, length);
  library = library.substr(0, library.find_last_of(L"\\/") + 1) + L"saverkit-wine-hook.dll";
  const HMODULE hook = LoadLibraryW(library.c_str());
  if (hook == nullptr) return false;
  const auto procedure = [&](const char* routine) {
    return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hook, routine)));
  };
  const HOOKPROC ends = procedure("WindowEnds");
  const HOOKPROC hides = procedure("WindowHides");
  return ends != nullptr && hides != nullptr &&
         SetWindowsHookExW(WH_CBT, ends, hook, thread) != nullptr &&
         SetWindowsHookExW(WH_CALLWNDPROC, hides, hook, thread) != nullptr;
}

// Waits `milliseconds` (0: gives the processor away once), handing what the
// hook sends the notes window meanwhile; the program waits for that.
void Pause(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    const DWORD waited = GetTickCount() - start;
    if (waited >= milliseconds) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - waited, QS_ALLINPUT);
  }
  if (milliseconds == 0) Sleep(0);
}

HWND FindButton(HWND window, const std::string& button) {
  const bool byNumber = !button.empty() && std::isdigit(static_cast<unsigned char>(button[0]));
  for (HWND child : VisibleChildren(window)) {
    if (lstrcmpiA(ClassOf(child).c_str(), "Button") != 0) continue;
    if (byNumber ? GetDlgCtrlID(child) == std::atoi(button.c_str()) : ButtonText(child) == button) {
      return child;
    }
  }
  return nullptr;
}

// Waits until the window is closed: destroyed, or (a pressed one) hidden.
bool WaitUntilClosed(HWND window, bool hiddenCounts) {
  for (DWORD waited = 0; waited < StepTimeout; waited += PollInterval) {
    if (!IsWindow(window) || (hiddenCounts && !IsWindowVisible(window))) return true;
    Pause(PollInterval);
  }
  return false;
}

std::string FileStem(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a window asks: it shows a button.
bool HasButton(HWND window) {
  for (HWND child : VisibleChildren(window)) {
    if (lstrcmpiA(ClassOf(child).c_str(), "Button") == 0) return true;
  }
  return false;
}

class Driver {
 public:
  Driver(Transcript& out, const std::string& transcriptPath, const PROCESS_INFORMATION& program)
      : out_(out), stem_(FileStem(transcriptPath)), program_(program), family_(out, program) {}

  // Runs every step; false (after an "error:" line) at the first that fails.
  bool Run(const std::vector<Step>& steps) {
    answers_ = !steps.empty() && std::all_of(steps.begin(), steps.end(), [](const Step& step) {
      return step.kind == Step::Kind::Answer;
    });
    if (answers_) return Answer(steps);
    for (const Step& step : steps) {
      const bool done = step.kind == Step::Kind::Press ? Press(step) : Pass(step);
      if (!done) return false;
    }
    return AwaitEnd();
  }

  void Fail(const std::string& why) {
    out_.Line("error: " + why);
    family_.Terminate();
  }

 private:
  enum class Outcome { Done, Asks, Failed };

  bool Press(const Step& step) {
    const HWND window = AwaitWindow(false);
    if (window == nullptr) return NoWindow(step);
    return PressIn(window, step);
  }

  // The queue of answers, each for the next window that asks; see the top of
  // the file.
  bool Answer(const std::vector<Step>& steps) {
    std::size_t next = 0;
    for (;;) {
      const HWND window = AwaitWindow(true);
      if (window == nullptr) {
        if (!ProgramEnded()) {
          Fail("no window came within " + std::to_string(StepTimeout / 1000) +
               " s, and the program did not end");
          return false;
        }
        WriteEnd();
        if (next < steps.size())
          out_.Line("unused answers: " + std::to_string(steps.size() - next));
        return true;
      }
      if (!HasButton(window)) {
        const Outcome passed = PassIn(window);
        if (passed == Outcome::Failed) return false;
        if (passed == Outcome::Done) continue;
      }
      if (next == steps.size()) {
        Show(window);
        return Wait(window, "no answer is left for this window");
      }
      if (!PressIn(window, steps[next++])) return false;
    }
  }

  // Waits, with the window on the screen, until the driver is stopped.
  bool Wait(HWND window, const std::string& why) {
    out_.Line("  waiting: " + why);
    while (IsWindow(window)) Pause(PollInterval * 20);
    Fail("window " + std::to_string(number_) + " closed without an answer");
    return false;
  }

  // Writes the window's block up to what is done there, screenshot first.
  void Show(HWND window) {
    // The window answers once its modal loop runs; then give it time to
    // paint, and to handle what it posted itself, before it is looked at.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout, &ignored);
    Pause(PaintDelay);
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout, &ignored);
    const std::vector<std::string> shot = Snap(SteadyPicture(window));
    for (const std::string& line : Describe(window, true, number_)) out_.Line(line);
    for (const std::string& line : shot) out_.Line(line);
    out_.Line("  process: " + std::to_string(family_.NumberOf(window)));
  }

  bool PressIn(HWND window, const Step& step) {
    // A dialog found before it was shown is looked at once it shows.
    for (DWORD waited = 0; !IsWindowVisible(window) && waited < StepTimeout;
         waited += PollInterval) {
      Pause(PollInterval);
    }
    Show(window);
    if (step.checksCaption && TextOf(window, false) != step.caption) {
      Fail("window " + std::to_string(number_) + " is not \"" + Escape(step.caption) +
           "\": nothing pressed");
      return false;
    }

    const HWND button = FindButton(window, step.button);
    if (button == nullptr && answers_) return Wait(window, "no button answers " + step.word);
    if (button == nullptr) {
      Fail("window " + std::to_string(number_) + " has no button " + step.button);
      return false;
    }
    const int id = GetDlgCtrlID(button);
    out_.Line("  pressed: " + std::to_string(id) + " \"" + ButtonText(button) + "\"");
    // What a click on the button sends its dialog.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    if (!WaitUntilClosed(window, true)) {
      Fail("window " + std::to_string(number_) + " did not close");
      return false;
    }
    return true;
  }

  bool Pass(const Step& step) {
    const HWND window = AwaitWindow(true);
    if (window == nullptr) return NoWindow(step);
    return PassIn(window) == Outcome::Done;
  }

  // A window that does its work and closes by itself, such as a dialog that
  // runs a task while handling a message it posted to itself: its thread does
  // not answer meanwhile, and it may never be shown. It is looked at on every
  // poll until it is destroyed, and what it last showed is written (see
  // LastState). It is grabbed on every poll while it is shown, and its
  // picture is the last that stood still (see Pictures). Following answers,
  // a window found before its buttons were made that shows with them asks
  // (Outcome::Asks), and nothing of it is written here.
  Outcome PassIn(HWND window) {
    // Asked while the window is there.
    const std::size_t process = family_.NumberOf(window);
    LastState state;
    Pictures pictures;
    for (DWORD waited = 0; IsWindow(window); waited += PollInterval) {
      if (waited >= StepTimeout) {
        Fail("window " + std::to_string(number_) + " did not close");
        return Outcome::Failed;
      }
      if (answers_ && IsWindowVisible(window) && HasButton(window)) return Outcome::Asks;
      if (IsWindowVisible(window)) {
        Picture picture = Grab(window);
        // Hidden meanwhile, it may have shown what lies behind it.
        if (IsWindowVisible(window)) pictures.Add(std::move(picture));
      }
      Look look = LookAt(window, false);
      // A look the window's end overtook is not its state.
      if (!IsWindow(window)) break;
      state.Add(std::move(look), true);
      Pause(PollInterval);
    }
    if (const Look* last = EndLookOf(window)) state.Add(*last, false);
    if (const Picture* hidden = HidePictureOf(window)) pictures.Final(*hidden);
    const std::vector<std::string> lines =
        state.Empty() ? std::vector<std::string>{"window " + std::to_string(number_) +
                                                 ": (gone before it could be read)"}
                      : state.Lines(number_);
    for (const std::string& line : lines) out_.Line(line);
    const Picture& best = pictures.Best();
    for (const std::string& line :
         best.pixels.empty() ? std::vector<std::string>{"  screenshot: (none: never shown)"}
                             : Snap(best)) {
      out_.Line(line);
    }
    out_.Line("  process: " + std::to_string(process));
    out_.Line("  closed by itself");
    return Outcome::Done;
  }

  bool NoWindow(const Step& step) {
    Fail("no window came for the step of script line " + std::to_string(step.line));
    return false;
  }

  // Whether the program itself has ended; the family is looked at first, so
  // that what the program started is found.
  bool ProgramEnded() {
    family_.Ended();
    return WaitForSingleObject(program_.hProcess, 0) == WAIT_OBJECT_0;
  }

  // The next new window of the family (following answers, of the program),
  // or null when none comes within StepTimeout or every program of it (the
  // program) ends first. With `hiddenDialogs`, a dialog of the program that
  // came and went between two looks is found too, from what the hook handed
  // over as it went.
  HWND AwaitWindow(bool hiddenDialogs) {
    const DWORD start = GetTickCount();
    for (;;) {
      HWND window = hiddenDialogs ? EndedUnhandled() : nullptr;
      if (window == nullptr) {
        window = NewWindow(family_, handled_, hiddenDialogs, answers_ ? program_.dwProcessId : 0);
      }
      // The program waited at each window's end until it was noted, so once
      // it has ended every window it had is known.
      if (window == nullptr && (answers_ ? ProgramEnded() : family_.Ended())) {
        window = hiddenDialogs ? EndedUnhandled() : nullptr;
        if (window == nullptr) return nullptr;
      }
      if (window != nullptr) {
        handled_.push_back(window);
        ++number_;
        return window;
      }
      if (GetTickCount() - start >= StepTimeout) return nullptr;
      Pause(PollInterval);
    }
  }

  // The first dialog the hook saw end that has not been handled.
  HWND EndedUnhandled() const {
    for (const auto& [window, look] : EndLooks) {
      if (look.windowClass == "#32770" &&
          std::find(handled_.begin(), handled_.end(), window) == handled_.end()) {
        return window;
      }
    }
    return nullptr;
  }

  // A window that answers, once two grabs a moment apart agree, or the last
  // grab when it keeps changing.
  static Picture SteadyPicture(HWND window) {
    Pictures pictures;
    for (DWORD waited = 0; waited <= SteadyTimeout && !pictures.Steady();
         waited += SteadyInterval) {
      pictures.Add(Grab(window));
      if (!pictures.Steady()) Pause(SteadyInterval);
    }
    return pictures.Best();
  }

  // The window's picture written beside the transcript: its screenshot line,
  // and a line that says so when the picture is all of one colour, which no
  // window that has been drawn shows.
  std::vector<std::string> Snap(const Picture& picture) {
    const std::string path = stem_ + "-" + std::to_string(number_) + ".bmp";
    if (picture.pixels.empty() || !WriteBmp(picture, path)) return {"  screenshot: (none)"};
    std::vector<std::string> lines = {"  screenshot: " + BaseName(path)};
    if (picture.OneColour()) {
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%06lx", static_cast<unsigned long>(picture.pixels[0]));
      lines.push_back(std::string("  screenshot note: all of one colour (") + colour + ")");
    }
    return lines;
  }

  void WriteEnd() {
    DWORD code = 0;
    GetExitCodeProcess(program_.hProcess, &code);
    out_.Line("exit code: " + std::to_string(code));
    family_.WriteExitCodes();
  }

  // After the last step: the family must end with no further window.
  bool AwaitEnd() {
    for (DWORD waited = 0; waited < StepTimeout; waited += PollInterval) {
      if (family_.Ended()) {
        WriteEnd();
        return true;
      }
      const HWND window = NewWindow(family_, handled_);
      if (window != nullptr) {
        handled_.push_back(window);
        ++number_;
        Pause(PaintDelay);
        const std::vector<std::string> shot = Snap(SteadyPicture(window));
        for (const std::string& line : Describe(window, false, number_)) out_.Line(line);
        for (const std::string& line : shot) out_.Line(line);
        out_.Line("  process: " + std::to_string(family_.NumberOf(window)));
        Fail("window " + std::to_string(number_) + " came after the last step");
        return false;
      }
      Pause(PollInterval);
    }
    Fail("the program did not end within " + std::to_string(StepTimeout / 1000) +
         " s of its last window");
    return false;
  }

  Transcript& out_;
  std::string stem_;
  PROCESS_INFORMATION program_;
  Family family_;
  std::vector<HWND> handled_;
  int number_ = 0;
  bool answers_ = false;  // the script is a queue of answers
};

// The registry's texts in UTF-8, others as numbers or bytes in hexadecimal.
std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Utf8(text.data(), static_cast<int>(text.size()));
  }
  if (type == REG_DWORD && data.size() == 4) {
    return std::to_string(data[0] | (data[1] << 8) | (data[2] << 16) |
                          (static_cast<DWORD>(data[3]) << 24));
  }
  static const char Digits[] = "0123456789abcdef";
  std::string hex;
  for (const BYTE b : data) hex += std::string{Digits[b >> 4], Digits[b & 15]};
  return hex;
}

// Every value of an open key: (name, text).
std::vector<std::pair<std::string, std::string>> KeyValues(HKEY key) {
  std::vector<std::pair<std::string, std::string>> values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD nameLength = 16384;
    DWORD type = 0;
    DWORD size = 0;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::vector<BYTE> data(size);
    nameLength = 16384;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
      break;
    }
    data.resize(size);
    values.emplace_back(Utf8(name, static_cast<int>(nameLength)), ValueText(type, data));
  }
  return values;
}

std::wstring Wide(const std::string& utf8) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(count > 0 ? static_cast<std::size_t>(count) : 1u, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], count);
  wide.pop_back();
  return wide;
}

bool WriteSettings(const std::string& path) {
  Transcript out(path);
  if (!out.ok()) return false;
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                    0, KEY_READ, &uninstall) == ERROR_SUCCESS) {
    for (DWORD index = 0;; ++index) {
      wchar_t name[256];
      DWORD length = 256;
      if (RegEnumKeyExW(uninstall, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      out.Line("uninstall entry: " + Escape(Utf8(name, static_cast<int>(length))));
      HKEY entry = nullptr;
      if (RegOpenKeyExW(uninstall, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
      for (const auto& [value, text] : KeyValues(entry)) {
        out.Line("  " + Escape(value) + " = " + Escape(text));
      }
      RegCloseKey(entry);
    }
    RegCloseKey(uninstall);
  }
  HKEY desktop = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_READ, &desktop) ==
      ERROR_SUCCESS) {
    for (const auto& [value, text] : KeyValues(desktop)) {
      if (lstrcmpiA(value.c_str(), "SCRNSAVE.EXE") == 0) {
        out.Line("screen saver: " + Escape(text));
        wchar_t longPath[MAX_PATH * 4];
        const DWORD length = GetLongPathNameW(Wide(text).c_str(), longPath, MAX_PATH * 4);
        if (length > 0 && length < MAX_PATH * 4) {
          out.Line("screen saver file: " + Escape(Utf8(longPath, static_cast<int>(length))));
        }
      } else if (lstrcmpiA(value.c_str(), "ScreenSaveActive") == 0) {
        out.Line("screen saving: " + Escape(text));
      }
    }
    RegCloseKey(desktop);
  }
  return true;
}

// The path of the program that started this one, or "(unknown)" when the
// system no longer has it.
std::string ParentPath() {
  const HANDLE list = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (list == INVALID_HANDLE_VALUE) return "(unknown)";
  DWORD parent = 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(list, &entry); more; more = Process32NextW(list, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  CloseHandle(list);
  const HANDLE process =
      parent != 0 ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent) : nullptr;
  if (process == nullptr) return "(unknown)";
  const std::string path = ImagePath(process);
  CloseHandle(process);
  return path.empty() ? "(unknown)" : path;
}

// The address as the command line gave it, in UTF-8, and who started this
// program, added to the file.
bool NoteOpen(const std::string& path) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != 4) return false;
  const std::string address = Utf8(wide[3], -1);
  LocalFree(wide);
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  const bool written =
      std::fprintf(file, "%s\t%s\n", Escape(address).c_str(), Escape(ParentPath()).c_str()) > 0;
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--settings") return WriteSettings(argv[2]) ? 0 : 1;
  if (argc == 4 && std::string(argv[1]) == "--note-open") return NoteOpen(argv[2]) ? 0 : 1;
  const bool commandLineGiven = argc == 5 && std::string(argv[3]) == "--command-line";
  if (argc != 4 && !commandLineGiven) {
    std::fputs(
        "usage: wine-driver SCRIPT TRANSCRIPT PROGRAM\n"
        "       wine-driver SCRIPT TRANSCRIPT --command-line COMMAND\n"
        "       wine-driver --settings OUT\n"
        "       wine-driver --note-open FILE ADDRESS\n",
        stderr);
    return 2;
  }
  Transcript out(argv[2]);
  if (!out.ok()) {
    std::fprintf(stderr, "wine-driver: cannot write %s\n", argv[2]);
    return 2;
  }
  std::vector<Step> steps;
  std::string error;
  if (!ReadScript(argv[1], steps, error)) {
    out.Line("error: " + error);
    return 1;
  }
  out.Line("code page: " + std::to_string(GetACP()));
  out.Line("screen: " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
           std::to_string(GetSystemMetrics(SM_CYSCREEN)));

  // The program's path is taken in wide form: a test may put the program in
  // a folder whose name the ANSI code page cannot hold. A command line is
  // given to the system as it is, which finds the program in it.
  int wideCount = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  if (wide == nullptr || wideCount != argc) {
    out.Line("error: cannot read the command line in wide form");
    return 1;
  }
  const wchar_t* path = commandLineGiven ? nullptr : wide[3];
  std::wstring commandLine =
      commandLineGiven ? std::wstring(wide[4]) : std::wstring(L"\"") + wide[3] + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION program = {};
  // Started held, so that the hook is in its thread before its first window.
  const BOOL started = CreateProcessW(path, &commandLine[0], nullptr, nullptr, FALSE,
                                      CREATE_SUSPENDED, nullptr, nullptr, &startup, &program);
  LocalFree(wide);
  if (!started) {
    out.Line("error: cannot start " + std::string(argv[argc - 1]) + " (error " +
             std::to_string(GetLastError()) + ")");
    return 1;
  }
  out.Line(std::string("hook: ") + (HookProgram(program.dwThreadId) ? "in the program" : "none"));
  ResumeThread(program.hThread);
  Driver driver(out, argv[2], program);
  const bool ok = driver.Run(steps);
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  return ok ? 0 : 1;
}
