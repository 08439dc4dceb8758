// The calls that the simulated machine's tests share.
#include "support/simulation_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace test {

std::string SimulationTest::Text(const std::string& windowsPath) {
  const Bytes bytes = ReadMachineFile(windowsPath);
  return std::string(bytes.begin(), bytes.end());
}

SimulationTest::Tree SimulationTest::DriveC() {
  Tree entries;
  const std::filesystem::path root = folder_ / "c";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string content = "(folder)";
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    entries[entry.path().lexically_relative(root).string()] = content;
  }
  return entries;
}

MCIERROR SimulationTest::OpenMedia(MCI_OPEN_PARMSA* open, DWORD flags) {
  return mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(open));
}

LSTATUS SimulationTest::CreateKey(const char* path, HKEY* key, DWORD* disposition) {
  char keyClass[] = "";
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, keyClass, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, key, disposition);
}

INT_PTR CALLBACK SimulationTest::Procedure(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  return procedure(dialog, message, wParam, lParam);
}

INT_PTR SimulationTest::RunDialog(int resource, LPARAM parameter) {
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(static_cast<WORD>(resource)), nullptr, Procedure,
                         parameter);
}

INT_PTR SimulationTest::EndsOnOkOrCancel(HWND dialog, UINT message, WPARAM wParam) {
  if (message != WM_COMMAND || (wParam != IDOK && wParam != IDCANCEL)) return FALSE;
  EndDialog(dialog, static_cast<INT_PTR>(wParam));
  return TRUE;
}

}  // namespace test
