// The registry's settings that an installation leaves, read with the
// registry functions and written down as the transcript's texts are.
#include "wine/settings_report.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "wine/transcript.h"

namespace {

// The registry's texts in UTF-8, others as numbers or bytes in hexadecimal.
std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // The registry keeps the bytes as they were stored, with no terminator, one or several, so the
    // text is taken by its size and trailing zeros are cut off.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Utf8(text.data(), static_cast<int>(text.size()));
  }
  if (type == REG_DWORD && data.size() == 4) {
    // Lowest byte first: 2c 01 00 00 gives 300. The cast makes the whole sum unsigned, so ff ff ff
    // ff is written as 4294967295, not -1.
    return std::to_string(data[0] | (data[1] << 8) | (data[2] << 16) |
                          (static_cast<DWORD>(data[3]) << 24));
  }
  // Every other type comes here, and a REG_DWORD that is not four bytes long; the byte 0x3c
  // becomes "3c".
  static const char Digits[] = "0123456789abcdef";
  std::string hex;
  for (const BYTE b : data) hex += std::string{Digits[b >> 4], Digits[b & 15]};
  return hex;
}

// Every value of an open key: (name, text).
std::vector<std::pair<std::string, std::string>> KeyValues(HKEY key) {
  std::vector<std::pair<std::string, std::string>> values;
  for (DWORD index = 0;; ++index) {
    // Room for the longest value name the registry allows, 16383 characters, and its terminator.
    wchar_t name[16384];
    DWORD nameLength = 16384;
    DWORD type = 0;
    DWORD size = 0;
    // Asked without a data buffer, the call gives the size to allocate. Any failure ends the list,
    // the end of the values among them.
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::vector<BYTE> data(size);
    // The first call left the name's length here; the second needs the buffer's size again.
    nameLength = 16384;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
      break;
    }
    // The second call sets `size` to the bytes it really gave.
    data.resize(size);
    values.emplace_back(Utf8(name, static_cast<int>(nameLength)), ValueText(type, data));
  }
  return values;
}

std::wstring Wide(const std::string& utf8) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  // The count takes in the terminator, which pop_back removes: "abc" counts 4 and leaves 3. A
  // failed conversion counts 0, and the one character made here keeps pop_back valid and leaves an
  // empty string.
  std::wstring wide(count > 0 ? static_cast<std::size_t>(count) : 1u, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], count);
  wide.pop_back();
  return wide;
}

}  // namespace

// Only a file that cannot be made counts as failure; a registry key that cannot be opened just
// leaves its lines out.
bool WriteSettings(const std::string& path) {
  Transcript out(path);
  if (!out.ok()) return false;
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                    0, KEY_READ, &uninstall) == ERROR_SUCCESS) {
    for (DWORD index = 0;; ++index) {
      wchar_t name[256];
      // Set anew for each key, as the call replaces the buffer's size with the name's length.
      DWORD length = 256;
      if (RegEnumKeyExW(uninstall, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      // Written before the key is opened, so an entry that cannot be read is still listed, without
      // values.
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
      // Value names in the registry ignore case, so the comparison does too.
      if (lstrcmpiA(value.c_str(), "SCRNSAVE.EXE") == 0) {
        out.Line("screen saver: " + Escape(text));
        wchar_t longPath[MAX_PATH * 4];
        const DWORD length = GetLongPathNameW(Wide(text).c_str(), longPath, MAX_PATH * 4);
        // The result is 0 when the path cannot be resolved, such as for a file that does not
        // exist, and the size needed when the buffer is too small; either way only the stored text
        // is written.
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
