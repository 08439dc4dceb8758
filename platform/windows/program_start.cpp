// The run-time start-up of the Windows programs: the image's entry point,
// linked in place of the toolchain's. The C library is the system's
// msvcrt.dll, which readies its heap, file handles and environment when it is
// loaded, before this runs; so what is left is the static initialisation,
// WinMain's four arguments and the exit through the C library's own exit,
// which closes its streams and runs what atexit was given. The toolchain's
// start-up brought along frame registration for unwinding, TLS callbacks,
// pseudo-relocation of imported data and an argv for main: nothing that
// these programs use (they throw nothing, keep nothing per thread and
// import no data without dllimport, which the link refuses).
#include <windows.h>

#include <cstddef>
#include <cstdlib>

// The constructors of namespace-scope objects, as the linker gathers them: a
// list that starts with -1 and ends with 0, in link order.
extern "C" void (*__CTOR_LIST__[])();
// The C library's flag for how it reports a run-time error: a message box.
extern "C" __declspec(dllimport) void __cdecl __set_app_type(int type);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

namespace {

constexpr int GuiApplication = 2;

// The command line after the program's name, as WinMain takes it: the name
// ends at its closing quote when it opens with one, else at the first blank,
// and the blanks after it are skipped.
char* ArgumentsAfterProgramName(char* line) {
  if (*line == '"') {
    ++line;
    while (*line != '\0' && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

}  // namespace

// The system calls the entry with the stack only 4-byte aligned; the code
// after it expects GCC's 16.
extern "C" __attribute__((noreturn, force_align_arg_pointer)) void ProgramStart() {
  __set_app_type(GuiApplication);
  // The last constructor in the list runs first, as the toolchain's own
  // start-up runs them.
  std::size_t count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  for (; count > 0; --count) __CTOR_LIST__[count]();

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  const int showCommand =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
  std::exit(WinMain(GetModuleHandleA(nullptr), nullptr,
                    ArgumentsAfterProgramName(GetCommandLineA()), showCommand));
}
