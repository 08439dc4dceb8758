// What the runner's programs share: the queue of answers for the message
// boxes and dialogs, and the machine's Windows directory.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace run {

std::string Lower(std::string_view text);

// ok, cancel, yes, no, or a dialog's command number, in decimal or (for a
// notification code in the high word) in hexadecimal after 0x, as the
// terminal takes it.
bool IsAnswerWord(std::string_view word);

// A Windows path from the root of a drive: a drive letter, a colon and a
// backslash, then any folders and files.
bool IsDrivePath(std::string_view path);

// Where the answers come from: the file, else the words given (kept in
// `words`, which must outlive the stream), else the terminal. Null when the
// file cannot be opened.
std::FILE* OpenAnswers(const std::optional<std::filesystem::path>& file,
                       const std::vector<std::string>& answers, std::string& words);

// Gives the machine in `machineFolder` its Windows directory, on a drive of
// its own (the folder's <letter>) when it is not on C, and makes the folder
// with its own temporary folder (Temp), as every Windows has them.
// False, after a message on stderr from `program`, when the path names no
// folder the machine can have (a device name such as CON, a folder of dots).
bool UseWindowsDirectory(const char* program, const std::filesystem::path& machineFolder,
                         const std::string& windowsDirectory);

}  // namespace run
