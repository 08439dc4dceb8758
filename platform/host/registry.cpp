// The registry of the simulated machine: keys under HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER with REG_SZ values, held in memory and written after every change to
// registry.txt in the machine folder, for a person to read:
//
//   [HKEY_LOCAL_MACHINE\Software\Example]
//   "DisplayName"="Example screen saver"
//   "UninstallString"="C:\\WINDOWS\\EXAMPLE\\REMOVE.EXE"
//
// Keys come in the order of their names, values in the order they were first
// set; the unnamed value is written @. Inside a quoted name or value a
// backslash or quote is written with a backslash before it, and a CR or LF as
// \r or \n, so that each value stays on its line. A reset reads the file
// back (LoadRegistry): what one machine wrote, the next one in the same folder
// finds. A key path is written as it is; one that holds a line break (the
// installer's never do) would not come back whole. Names are matched without
// regard to case and keep the case they were created with.
#include "platform/registry.h"

#include <cstring>
#include <fstream>

#include "platform/host/machine_state.h"

namespace {

constexpr const char* MachineRootName = "HKEY_LOCAL_MACHINE";
constexpr const char* UserRootName = "HKEY_CURRENT_USER";

// Takes one call of that kind: true when an injected failure hits it.
bool InjectedFailure(sim::RegistryCall call) {
  sim::RegistryFailures& failures = sim::Machine().registryFailures[static_cast<std::size_t>(call)];
  const std::size_t number = failures.callsMade++;
  return failures.failAt.erase(number) != 0 || failures.every;
}

bool IsRoot(HKEY key) {
  return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER;
}

// The upper-cased path of the key a handle stands for.
std::optional<std::string> KeyOf(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return std::string(MachineRootName);
  if (key == HKEY_CURRENT_USER) return std::string(UserRootName);
  const auto& open = sim::Machine().openKeys;
  const auto found = open.find(reinterpret_cast<UINT_PTR>(key));
  if (found == open.end()) return std::nullopt;
  return found->second;
}

// The root that an upper-cased key path starts with.
std::string RootOf(const std::string& upperPath) {
  return upperPath.substr(0, upperPath.find('\\'));
}

// The path of a key as created; a root always exists.
std::string DisplayPath(const std::string& upperPath) {
  const auto& registry = sim::Machine().registry;
  const auto found = registry.find(upperPath);
  return found == registry.end() ? RootOf(upperPath) : found->second.path;
}

bool KeyExists(const std::string& upperPath) {
  return upperPath == MachineRootName || upperPath == UserRootName ||
         sim::Machine().registry.count(upperPath) != 0;
}

// The upper-cased path of `subKey` below the key `key` stands for: nothing
// for a bad handle or a path that starts with a backslash. Empty levels (a
// trailing backslash) name nothing.
std::optional<std::string> SubKeyOf(HKEY key, LPCSTR subKey) {
  auto path = KeyOf(key);
  const std::string_view levels = subKey == nullptr ? "" : subKey;
  if (!path || (!levels.empty() && levels.front() == '\\')) return std::nullopt;
  std::size_t start = 0;
  while (start <= levels.size()) {
    const std::size_t end = std::min(levels.find('\\', start), levels.size());
    if (end > start) *path += '\\' + sim::UpperCase(levels.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

// The value of that name in a key, or nothing.
std::pair<std::string, std::string>* FindValue(const std::string& upperPath, LPCSTR valueName) {
  auto& registry = sim::Machine().registry;
  const auto key = registry.find(upperPath);
  if (key == registry.end()) return nullptr;
  const std::string name = valueName == nullptr ? "" : valueName;
  for (auto& value : key->second.values) {
    if (sim::SameNameIgnoringCase(value.first, name)) return &value;
  }
  return nullptr;
}

HKEY OpenHandle(const std::string& upperPath) {
  sim::MachineState& machine = sim::Machine();
  const UINT_PTR handle = machine.nextKeyHandle;
  machine.nextKeyHandle += 4;
  machine.openKeys[handle] = upperPath;
  return reinterpret_cast<HKEY>(handle);
}

std::string Quoted(const std::string& text) {
  return '"' + sim::OnOneLine(text, "\\\"") + '"';
}

// Reads a text written by Quoted from the front of `line`, leaving `line`
// after its closing quote; nothing when the line holds no such text.
std::optional<std::string> Unquoted(std::string_view& line) {
  if (line.empty() || line.front() != '"') return std::nullopt;
  std::string text;
  for (std::size_t i = 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      line.remove_prefix(i + 1);
      return text;
    }
    if (c == '\\') {
      if (++i == line.size()) return std::nullopt;
      c = line[i] == 'r' ? '\r' : line[i] == 'n' ? '\n' : line[i];
    }
    text += c;
  }
  return std::nullopt;
}

void SaveRegistry() {
  const sim::MachineState& machine = sim::Machine();
  std::ofstream out(machine.folder / "registry.txt", std::ios::binary | std::ios::trunc);
  bool first = true;
  for (const auto& [upperPath, key] : machine.registry) {
    if (!first) out << "\n";
    first = false;
    out << "[" << key.path << "]\n";
    for (const auto& [name, value] : key.values) {
      out << (name.empty() ? "@" : Quoted(name)) << "=" << Quoted(value) << "\n";
    }
  }
}

}  // namespace

namespace sim {

void LoadRegistry() {
  MachineState& machine = Machine();
  std::ifstream in(machine.folder / "registry.txt", std::ios::binary);
  RegistryKey* key = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string path = line.substr(1, line.size() - 2);
      key = &machine.registry[UpperCase(path)];
      key->path = path;
      continue;
    }
    std::string_view rest = line;
    std::optional<std::string> name;
    if (!rest.empty() && rest.front() == '@') {
      name = "";
      rest.remove_prefix(1);
    } else {
      name = Unquoted(rest);
    }
    if (key == nullptr || !name || rest.empty() || rest.front() != '=') continue;
    rest.remove_prefix(1);
    std::optional<std::string> value = Unquoted(rest);
    if (value) key->values.emplace_back(std::move(*name), std::move(*value));
  }
}

std::optional<std::string> RegistryValue(std::string_view key, std::string_view name) {
  const auto& registry = Machine().registry;
  const auto found = registry.find(UpperCase(key));
  if (found == registry.end()) return std::nullopt;
  for (const auto& [valueName, value] : found->second.values) {
    if (SameNameIgnoringCase(valueName, name)) return value;
  }
  return std::nullopt;
}

bool RegistryKeyExists(std::string_view key) {
  return KeyExists(UpperCase(key));
}

std::vector<std::string> RegistrySubKeys(std::string_view key) {
  const std::string below = UpperCase(key) + "\\";
  std::vector<std::string> names;
  for (const auto& [upperPath, found] : Machine().registry) {
    if (upperPath.starts_with(below) && upperPath.find('\\', below.size()) == std::string::npos) {
      names.push_back(found.path.substr(below.size()));
    }
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> RegistryValues(std::string_view key) {
  const auto& registry = Machine().registry;
  const auto found = registry.find(UpperCase(key));
  if (found == registry.end()) return {};
  return found->second.values;
}

void FailRegistryCall(RegistryCall call, int callsToSkipFirst) {
  RegistryFailures& failures = Machine().registryFailures[static_cast<std::size_t>(call)];
  // A further failure comes after those already planned.
  std::size_t next = failures.callsMade;
  if (!failures.failAt.empty()) next = std::max(next, *failures.failAt.rbegin() + 1);
  failures.failAt.insert(next + static_cast<std::size_t>(std::max(callsToSkipFirst, 0)));
}

void RefuseRegistryCalls(RegistryCall call) {
  Machine().registryFailures[static_cast<std::size_t>(call)].every = true;
}

std::size_t OpenRegistryKeys() {
  return Machine().openKeys.size();
}

}  // namespace sim

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
  if (InjectedFailure(sim::RegistryCall::CreateKey)) {
    if (result != nullptr) *result = nullptr;
    return ERROR_ACCESS_DENIED;
  }
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  const auto parent = KeyOf(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  const std::string_view path = subKey == nullptr ? "" : subKey;
  if (!path.empty() && path.front() == '\\') return ERROR_BAD_PATHNAME;

  // Every missing level is created; an empty level (a trailing backslash)
  // names nothing.
  sim::MachineState& machine = sim::Machine();
  std::string upperPath = *parent;
  std::string displayPath = DisplayPath(*parent);
  bool created = false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('\\', start), path.size());
    const std::string_view level = path.substr(start, end - start);
    start = end + 1;
    if (level.empty()) continue;
    upperPath += '\\';
    upperPath += sim::UpperCase(level);
    const auto found = machine.registry.find(upperPath);
    if (found != machine.registry.end()) {
      displayPath = found->second.path;
      created = false;
    } else {
      displayPath += '\\';
      displayPath += level;
      machine.registry[upperPath] = {displayPath, {}};
      created = true;
    }
  }

  *result = OpenHandle(upperPath);
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  sim::RecordEvent("registry key " + displayPath);
  if (created) SaveRegistry();
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD size) {
  if (InjectedFailure(sim::RegistryCall::SetValue)) return ERROR_ACCESS_DENIED;
  const auto path = KeyOf(key);
  if (!path) return ERROR_INVALID_HANDLE;
  if (type != REG_SZ) {
    sim::RecordProblem("RegSetValueExA of type " + std::to_string(type) + " is not simulated");
    return ERROR_INVALID_PARAMETER;
  }
  // The text is the data given, without the one terminating zero it must
  // carry: a length that leaves the zero out is a fault of the caller.
  std::string text;
  if (data != nullptr) text.assign(reinterpret_cast<const char*>(data), size);
  if (!text.empty() && text.back() == '\0') {
    text.pop_back();
  } else {
    sim::RecordProblem("RegSetValueExA of a REG_SZ whose length leaves out its terminating zero");
  }
  const std::string name = valueName == nullptr ? "" : valueName;

  sim::MachineState& machine = sim::Machine();
  sim::RegistryKey& stored = machine.registry[*path];
  if (stored.path.empty()) stored.path = RootOf(*path);  // a value on a root itself
  auto existing = std::find_if(stored.values.begin(), stored.values.end(), [&](const auto& value) {
    return sim::SameNameIgnoringCase(value.first, name);
  });
  // A value set again keeps the name it was first given.
  if (existing == stored.values.end()) {
    stored.values.emplace_back(name, text);
    existing = stored.values.end() - 1;
  }
  existing->second = text;
  sim::RecordEvent("registry value " + stored.path + "\\" + existing->first + " = \"" + text +
                   "\"");
  SaveRegistry();
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (InjectedFailure(sim::RegistryCall::OpenKey)) return ERROR_ACCESS_DENIED;
  if (!KeyOf(key)) return ERROR_INVALID_HANDLE;
  const auto path = SubKeyOf(key, subKey);
  if (!path) return ERROR_BAD_PATHNAME;
  if (!KeyExists(*path)) return ERROR_FILE_NOT_FOUND;
  *result = OpenHandle(*path);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
  if (InjectedFailure(sim::RegistryCall::QueryValue)) return ERROR_ACCESS_DENIED;
  const auto path = KeyOf(key);
  if (!path) return ERROR_INVALID_HANDLE;
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  const auto* value = FindValue(*path, valueName);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = REG_SZ;
  const auto needed = static_cast<DWORD>(value->second.size() + 1);
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr) std::memcpy(data, value->second.c_str(), needed);
  if (size != nullptr) *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
  if (InjectedFailure(sim::RegistryCall::DeleteValue)) return ERROR_ACCESS_DENIED;
  const auto path = KeyOf(key);
  if (!path) return ERROR_INVALID_HANDLE;
  const auto* value = FindValue(*path, valueName);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  sim::RegistryKey& stored = sim::Machine().registry[*path];
  sim::RecordEvent("registry value deleted " + stored.path + "\\" + value->first);
  stored.values.erase(stored.values.begin() + (value - stored.values.data()));
  SaveRegistry();
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  if (InjectedFailure(sim::RegistryCall::DeleteKey)) return ERROR_ACCESS_DENIED;
  if (!KeyOf(key)) return ERROR_INVALID_HANDLE;
  const auto path = SubKeyOf(key, subKey);
  if (!path) return ERROR_BAD_PATHNAME;
  auto& registry = sim::Machine().registry;
  const auto found = registry.find(*path);
  // A root cannot be deleted, nor a key with keys below it.
  if (found == registry.end()) return KeyExists(*path) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  const auto below = registry.lower_bound(*path + '\\');
  if (below != registry.end() && below->first.starts_with(*path + '\\')) {
    return ERROR_ACCESS_DENIED;
  }
  sim::RecordEvent("registry key deleted " + found->second.path);
  registry.erase(found);
  SaveRegistry();
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  const bool failed = InjectedFailure(sim::RegistryCall::CloseKey);
  auto& open = sim::Machine().openKeys;
  const auto found = open.find(reinterpret_cast<UINT_PTR>(key));
  if (found != open.end()) {
    // Even a failed close gives the handle up: the caller has no way to retry.
    open.erase(found);
  } else if (!IsRoot(key) && !failed) {
    return ERROR_INVALID_HANDLE;
  }
  return failed ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}
