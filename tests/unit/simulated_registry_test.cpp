// The simulated machine's registry (platform/host/registry.cpp), where the
// installer registers its uninstaller: keys and values, the failures a test
// injects, and registry.txt, from which the next machine in the same folder
// reads the registry back; and what the uninstaller reads and deletes again,
// under both roots.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/registry.h"
#include "support/simulation_fixture.h"

namespace {

using test::Bytes;
using Lines = std::vector<std::string>;

class SimulatedRegistryTest : public test::SimulationTest {};

LSTATUS SetText(HKEY key, const char* name, const std::string& text, DWORD size) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

TEST_F(SimulatedRegistryTest, RegistryKeysAndValues) {
  HKEY first = nullptr;
  HKEY second = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(CreateKey(UninstallKey, &first, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(CreateKey("SOFTWARE\\microsoft\\Windows\\CurrentVersion\\Uninstall\\AQUARIUM", &second,
                      &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_NE(first, second);
  EXPECT_EQ(sim::OpenRegistryKeys(), 2u);

  const std::string path = "C:\\WINDOWS\\SAVERS\\Aquarium\\REMOVE.EXE";
  // Sizes with the terminator, as the installer passes them; a size without
  // it is a fault of the caller, and the machine says so.
  EXPECT_EQ(SetText(first, "DisplayName", "Old name", 9), ERROR_SUCCESS);
  EXPECT_EQ(SetText(second, "displayname", "Aquarium screen saver", 22), ERROR_SUCCESS);
  EXPECT_EQ(SetText(first, "UninstallString", path, static_cast<DWORD>(path.size())),
            ERROR_SUCCESS);
  EXPECT_EQ(sim::Problems(),
            std::vector<std::string>{
                "RegSetValueExA of a REG_SZ whose length leaves out its terminating zero"});
  sim::ClearProblems();
  EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(second), ERROR_INVALID_HANDLE) << "closed twice";

  EXPECT_EQ(sim::RegistryValue(FullUninstallKey, "DISPLAYNAME"), "Aquarium screen saver");
  EXPECT_EQ(sim::RegistryValue(FullUninstallKey, "UninstallString"), path);
  EXPECT_EQ(sim::RegistryValue(FullUninstallKey, "Other"), std::nullopt);
  EXPECT_TRUE(sim::RegistryKeyExists("hkey_local_machine\\software\\MICROSOFT"));
  EXPECT_FALSE(sim::RegistryKeyExists(FullUninstallKey + "\\Deeper"));
  // The keys directly below one, by the names they were created with, and a
  // key's values in the order they were first set.
  EXPECT_EQ(
      sim::RegistrySubKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion"),
      Lines{"Uninstall"});
  EXPECT_EQ(sim::RegistrySubKeys(FullUninstallKey), Lines{});
  EXPECT_EQ(sim::RegistryValues(FullUninstallKey),
            (std::vector<std::pair<std::string, std::string>>{
                {"DisplayName", "Aquarium screen saver"}, {"UninstallString", path}}));
  EXPECT_EQ(sim::RegistryValues(FullUninstallKey + "\\Deeper").size(), 0u);

  const Bytes saved = [&] {
    std::ifstream in(folder_ / "registry.txt", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  EXPECT_EQ(
      std::string(saved.begin(), saved.end()),
      "[HKEY_LOCAL_MACHINE\\Software]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aquarium]\n"
      "\"DisplayName\"=\"Aquarium screen saver\"\n"
      "\"UninstallString\"=\"C:\\\\WINDOWS\\\\SAVERS\\\\Aquarium\\\\REMOVE.EXE\"\n");
  EXPECT_EQ(
      sim::Events(),
      (Lines{"registry key " + FullUninstallKey, "registry key " + FullUninstallKey,
             "registry value " + FullUninstallKey + "\\DisplayName = \"Old name\"",
             "registry value " + FullUninstallKey + "\\DisplayName = \"Aquarium screen saver\"",
             "registry value " + FullUninstallKey + "\\UninstallString = \"" + path + "\""}));
}

TEST_F(SimulatedRegistryTest, InjectedRegistryFailures) {
  sim::FailRegistryCall(sim::RegistryCall::CreateKey);
  HKEY key = reinterpret_cast<HKEY>(static_cast<UINT_PTR>(1));
  EXPECT_EQ(CreateKey(UninstallKey, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr) << "a failed create gives no handle";
  EXPECT_FALSE(sim::RegistryKeyExists("HKEY_LOCAL_MACHINE\\Software"));
  EXPECT_EQ(sim::OpenRegistryKeys(), 0u);

  ASSERT_EQ(CreateKey(UninstallKey, &key), ERROR_SUCCESS) << "only the next create failed";
  sim::FailRegistryCall(sim::RegistryCall::SetValue, 1);  // the second set fails
  sim::FailRegistryCall(sim::RegistryCall::SetValue);     // and the one after it
  struct Set {
    const char* text;
    LSTATUS result;
    const char* valueAfter;
  };
  const Set sets[] = {{"one", ERROR_SUCCESS, "one"},
                      {"two", ERROR_ACCESS_DENIED, "one"},
                      {"three", ERROR_ACCESS_DENIED, "one"},
                      {"four", ERROR_SUCCESS, "four"}};
  for (const Set& set : sets) {
    SCOPED_TRACE(set.text);
    EXPECT_EQ(SetText(key, "DisplayName", set.text, static_cast<DWORD>(std::strlen(set.text) + 1)),
              set.result);
    EXPECT_EQ(sim::RegistryValue(FullUninstallKey, "DisplayName"), set.valueAfter);
  }

  sim::FailRegistryCall(sim::RegistryCall::CloseKey);
  EXPECT_EQ(RegCloseKey(key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(sim::OpenRegistryKeys(), 0u) << "a failed close still gives the handle up";

  sim::RefuseRegistryCalls(sim::RegistryCall::CreateKey);
  for (const char* path : {UninstallKey, "Software\\Other"}) {
    EXPECT_EQ(CreateKey(path, &key), ERROR_ACCESS_DENIED) << path << ": every create fails";
  }
  EXPECT_FALSE(sim::RegistryKeyExists("HKEY_LOCAL_MACHINE\\Software\\Other"));
}

// The next machine in the same folder reads registry.txt back: every key and
// value as it was, whatever characters the texts hold, and the file it writes
// in turn is the same.
TEST_F(SimulatedRegistryTest, RegistryComesBackFromItsFile) {
  const std::string awkward = "C:\\A \"quoted\" \\path\\\r\nnext line\\";
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(UninstallKey, &key), ERROR_SUCCESS);
  EXPECT_EQ(SetText(key, "UninstallString", awkward, static_cast<DWORD>(awkward.size() + 1)),
            ERROR_SUCCESS);
  EXPECT_EQ(SetText(key, nullptr, "unnamed", 8), ERROR_SUCCESS);
  EXPECT_EQ(SetText(key, "Name \"with\" quotes", "", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  const auto saved = [&] {
    std::ifstream in(folder_ / "registry.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string before = saved();

  sim::ResetMachine(folder_);
  EXPECT_TRUE(sim::RegistryKeyExists("HKEY_LOCAL_MACHINE\\Software\\Microsoft"));
  EXPECT_EQ(sim::RegistryValue(FullUninstallKey, "UninstallString"), awkward);
  EXPECT_EQ(sim::RegistryValue(FullUninstallKey, ""), "unnamed");
  EXPECT_EQ(sim::RegistryValue(FullUninstallKey, "name \"WITH\" quotes"), "");
  EXPECT_TRUE(sim::Events().empty()) << "reading the file back is no event";

  // A change after the reset writes what was read back, and the change.
  ASSERT_EQ(CreateKey("Software\\Other", &key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  const std::string after = saved();
  EXPECT_EQ(after, "[HKEY_LOCAL_MACHINE\\Software]\n\n" +
                       before.substr(before.find("[HKEY_LOCAL_MACHINE\\Software\\Microsoft]")) +
                       "\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n");
}

// Keys open only where they exist; values come back with their terminator,
// or the size they need; deleting a value or a key is recorded and saved,
// and a key with keys below it is refused.
TEST_F(SimulatedRegistryTest, ReadingAndDeletingUnderBothRoots) {
  HKEY key = nullptr;
  char noClass[] = "";
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, noClass,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(SetText(key, "SCRNSAVE.EXE", "C:\\A.SCR", 9), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(sim::RegistryValue("HKEY_CURRENT_USER\\Control Panel\\Desktop", "scrnsave.exe"),
            "C:\\A.SCR");

  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Missing", 0, KEY_QUERY_VALUE, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "CONTROL PANEL\\desktop", 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  char text[16] = "untouched";
  DWORD type = 0;
  DWORD size = 4;
  EXPECT_EQ(
      RegQueryValueExA(key, "SCRNSAVE.EXE", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
      ERROR_MORE_DATA);
  EXPECT_EQ(size, 9u);
  EXPECT_STREQ(text, "untouched");
  size = sizeof text;
  EXPECT_EQ(
      RegQueryValueExA(key, "scrnsave.exe", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 9u);
  EXPECT_STREQ(text, "C:\\A.SCR");
  EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(key, "scrnsave.EXE"), ERROR_SUCCESS);
  EXPECT_EQ(sim::Events().back(),
            "registry value deleted HKEY_CURRENT_USER\\Control Panel\\Desktop\\SCRNSAVE.EXE");
  EXPECT_EQ(RegDeleteValueA(key, "SCRNSAVE.EXE"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(sim::RegistryValue("HKEY_CURRENT_USER\\Control Panel\\Desktop", "SCRNSAVE.EXE"),
            std::nullopt);

  ASSERT_EQ(CreateKey(UninstallKey, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion"),
            ERROR_ACCESS_DENIED)
      << "keys below it";
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\aquarium"),
            ERROR_SUCCESS);
  EXPECT_EQ(sim::Events().back(), "registry key deleted " + FullUninstallKey);
  EXPECT_FALSE(sim::RegistryKeyExists(FullUninstallKey));
  EXPECT_TRUE(
      sim::RegistryKeyExists("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                             "CurrentVersion\\Uninstall"));
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey), ERROR_FILE_NOT_FOUND);
  std::ifstream in(folder_ / "registry.txt", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved.find("Aquarium"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"), std::string::npos);

  sim::FailRegistryCall(sim::RegistryCall::OpenKey);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel", 0, KEY_QUERY_VALUE, &key),
            ERROR_ACCESS_DENIED);
  sim::FailRegistryCall(sim::RegistryCall::DeleteKey);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Control Panel\\Desktop"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(sim::RegistryKeyExists("HKEY_CURRENT_USER\\Control Panel\\Desktop"));
}

}  // namespace
