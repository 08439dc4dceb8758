// The simulated machine itself, held to what the installer's code relies on
// from the platform. A fault here would hide a fault of the installer from
// every other test, so these cases pin down the platform's answers: short
// names and the names Windows changes or refuses, the Windows directory,
// folders and handle files, the full disk, read-only files and folders, the
// modal dialog loop, the registry, media devices, initialisation files and
// the screen-saving switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "platform/crt.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/host/machine.h"
#include "platform/media.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "support/machine_fixture.h"

namespace {

using test::Bytes;
using test::BytesOf;
using Lines = std::vector<std::string>;

// Every entry of drive C by its host path below the drive, with a file's
// bytes or "(folder)".
using Tree = std::map<std::string, std::string>;

class SimulatedMachineTest : public test::MachineTest {
 protected:
  std::string Text(const std::string& windowsPath) {
    const Bytes bytes = ReadMachineFile(windowsPath);
    return std::string(bytes.begin(), bytes.end());
  }
  // What a refused call must leave as it was.
  Tree DriveC() {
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
};

// --- Files and folders -------------------------------------------------------

TEST_F(SimulatedMachineTest, ShortPathNames) {
  struct Case {
    const char* why;
    const char* file;  // made before the call; "" for none
    const char* query;
    bool shortNames;
    DWORD size;
    DWORD result;
    const char* text;  // the buffer afterwards; nullptr: left untouched
  };
  const Case cases[] = {
      {"long name", "C:\\WINDOWS\\Underwater.scr", "C:\\WINDOWS\\Underwater.scr", true, 260, 23,
       "C:\\WINDOWS\\UNDERW~1.SCR"},
      {"name with a space", "C:\\WINDOWS\\My Fish.scr", "C:\\WINDOWS\\My Fish.scr", true, 260, 23,
       "C:\\WINDOWS\\MYFISH~1.SCR"},
      {"already 8.3", "C:\\WINDOWS\\FISH.SCR", "C:\\WINDOWS\\FISH.SCR", true, 260, 19,
       "C:\\WINDOWS\\FISH.SCR"},
      {"mixed-case 8.3 name and drive kept as given", "C:\\WINDOWS\\Aquarium.scr",
       "c:\\windows\\Aquarium.scr", true, 260, 23, "c:\\windows\\Aquarium.scr"},
      {"extension longer than three", "C:\\WINDOWS\\Fish.jpeg", "C:\\WINDOWS\\Fish.jpeg", true, 260,
       21, "C:\\WINDOWS\\FISH~1.JPE"},
      {"no extension", "C:\\WINDOWS\\Underwater", "C:\\WINDOWS\\Underwater", true, 260, 19,
       "C:\\WINDOWS\\UNDERW~1"},
      {"several dots", "C:\\WINDOWS\\my.fish.tank.scr", "C:\\WINDOWS\\my.fish.tank.scr", true, 260,
       23, "C:\\WINDOWS\\MYFISH~1.SCR"},
      {"characters a short name may not hold", "C:\\WINDOWS\\a+b;c.scr", "C:\\WINDOWS\\a+b;c.scr",
       true, 260, 22, "C:\\WINDOWS\\A_B_C~1.SCR"},
      {"long folder names too", "C:\\Program Files\\Saver\\Underwater.scr",
       "C:\\Program Files\\Saver\\Underwater.scr", true, 260, 30,
       "C:\\PROGRA~1\\Saver\\UNDERW~1.SCR"},
      {"missing file", "", "C:\\WINDOWS\\Missing.scr", true, 260, 0, nullptr},
      {"trailing dot and space are no part of the name", "C:\\WINDOWS\\Underwater.scr",
       "C:\\WINDOWS\\Underwater.scr. ", true, 260, 23, "C:\\WINDOWS\\UNDERW~1.SCR"},
      {"short names off", "C:\\WINDOWS\\Underwater.scr", "C:\\WINDOWS\\Underwater.scr", false, 260,
       25, "C:\\WINDOWS\\Underwater.scr"},
      {"buffer one short", "C:\\WINDOWS\\Underwater.scr", "C:\\WINDOWS\\Underwater.scr", true, 23,
       24, nullptr},
      {"buffer just fits", "C:\\WINDOWS\\Underwater.scr", "C:\\WINDOWS\\Underwater.scr", true, 24,
       23, "C:\\WINDOWS\\UNDERW~1.SCR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FreshMachine();
    sim::SetShortNames(c.shortNames);
    if (*c.file != '\0') WriteMachineFile(c.file, BytesOf("x"));
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    EXPECT_EQ(GetShortPathNameA(c.query, buffer, c.size), c.result);
    if (c.text != nullptr) {
      EXPECT_STREQ(buffer, c.text);
    } else {
      EXPECT_EQ(buffer[0], '#') << "the buffer was written";
    }
  }
}

// Long names whose short forms agree get numbers of their own.
TEST_F(SimulatedMachineTest, ShortNamesThatWouldCollideAreNumbered) {
  WriteMachineFile("C:\\WINDOWS\\Aquarium Lite.scr", BytesOf("x"));
  WriteMachineFile("C:\\WINDOWS\\Aquarium Deluxe.scr", BytesOf("x"));
  char first[MAX_PATH];
  char second[MAX_PATH];
  ASSERT_NE(GetShortPathNameA("C:\\WINDOWS\\Aquarium Deluxe.scr", first, MAX_PATH), 0u);
  ASSERT_NE(GetShortPathNameA("C:\\WINDOWS\\Aquarium Lite.scr", second, MAX_PATH), 0u);
  EXPECT_STREQ(first, "C:\\WINDOWS\\AQUARI~1.SCR");
  EXPECT_STREQ(second, "C:\\WINDOWS\\AQUARI~2.SCR");
}

TEST_F(SimulatedMachineTest, WindowsDirectory) {
  struct Case {
    const char* why;
    const char* directory;
    UINT size;
    UINT result;
    const char* text;  // nullptr: buffer left untouched
  };
  const Case cases[] = {
      {"fits", "C:\\WINDOWS", 260, 10, "C:\\WINDOWS"},
      {"just fits", "C:\\WINDOWS", 11, 10, "C:\\WINDOWS"},
      {"no room for the terminator", "C:\\WINDOWS", 10, 11, nullptr},
      {"drive root", "C:\\", 260, 3, "C:\\"},
      {"empty text fails", "", 260, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    sim::SetWindowsDirectory(c.directory);
    char buffer[260];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, c.size), c.result);
    if (c.text != nullptr) {
      EXPECT_STREQ(buffer, c.text);
    } else {
      EXPECT_EQ(buffer[0], '#') << "the buffer was written";
    }
  }
}

TEST_F(SimulatedMachineTest, CreateDirectoryMakesOneNewLevel) {
  EXPECT_TRUE(CreateDirectoryA("C:\\WINDOWS\\Savers", nullptr));
  EXPECT_TRUE(MachineFileExists("C:\\WINDOWS\\SAVERS"));
  EXPECT_FALSE(CreateDirectoryA("C:\\WINDOWS\\SAVERS", nullptr)) << "folder exists already";
  WriteMachineFile("C:\\WINDOWS\\NOTES.TXT", BytesOf("x"));
  EXPECT_FALSE(CreateDirectoryA("C:\\WINDOWS\\NOTES.TXT", nullptr)) << "a file of that name";
  EXPECT_FALSE(CreateDirectoryA("C:\\WINDOWS\\Missing\\Child", nullptr)) << "parent missing";
  EXPECT_FALSE(MachineFileExists("C:\\WINDOWS\\Missing"));
  EXPECT_EQ(sim::Events(), Lines{"folder created C:\\WINDOWS\\Savers"});
}

// The install log's way of writing: opened with OPEN_ALWAYS, moved to its end,
// written, closed; a second opening appends.
TEST_F(SimulatedMachineTest, OpenAlwaysAtTheEndAppends) {
  const char* log = "C:\\WINDOWS\\Savers\\INSTALL.LOG";
  ASSERT_TRUE(CreateDirectoryA("C:\\WINDOWS\\Savers", nullptr));
  HANDLE file = nullptr;
  DWORD size = 0;
  for (const std::string line : {"first\r\n", "second\r\n"}) {
    file = CreateFileA(log, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(sim::OpenFileCount(), 1u);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), size);
    DWORD written = 99;
    EXPECT_TRUE(WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
    EXPECT_EQ(written, line.size());
    size += written;
    EXPECT_TRUE(CloseHandle(file));
  }
  EXPECT_EQ(Text(log), "first\r\nsecond\r\n");
  EXPECT_FALSE(CloseHandle(file)) << "closed twice";
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr)) << "closed handle";
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(CreateFileA("C:\\WINDOWS\\Savers", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE)
      << "a folder";
  EXPECT_EQ(CreateFileA("C:\\WINDOWS\\Gone\\INSTALL.LOG", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE)
      << "folder missing";
  EXPECT_EQ(sim::Events(), (Lines{"folder created C:\\WINDOWS\\Savers",
                                  "file written C:\\WINDOWS\\Savers\\INSTALL.LOG (7 bytes)",
                                  "file written C:\\WINDOWS\\Savers\\INSTALL.LOG (8 bytes)"}));
}

// The stored copy's way of writing: _lcreat empties an existing file.
TEST_F(SimulatedMachineTest, LcreatEmptiesAndLwriteWrites) {
  const char* path = "C:\\WINDOWS\\SAVER.SCR";
  WriteMachineFile(path, Bytes(100, 0xEE));
  const HFILE file = _lcreat(path, 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_TRUE(ReadMachineFile(path).empty());
  EXPECT_EQ(_lwrite(file, "abc", 3), 3u);
  EXPECT_EQ(_lwrite(file, "de", 2), 2u);
  EXPECT_EQ(_lclose(file), 0);
  EXPECT_EQ(Text(path), "abcde");
  EXPECT_EQ(_lwrite(file, "abc", 3), static_cast<UINT>(HFILE_ERROR)) << "closed handle";
  EXPECT_EQ(_lcreat("C:\\WINDOWS", 0), HFILE_ERROR) << "a folder";
  EXPECT_EQ(_lcreat("C:\\WINDOWS\\Gone\\SAVER.SCR", 0), HFILE_ERROR) << "folder missing";
  // A file that was only read leaves no record when closed. A refused move
  // leaves the file where it was; a folder does not open.
  const HFILE reader = _lopen(path, OF_READ);
  ASSERT_NE(reader, HFILE_ERROR);
  EXPECT_EQ(_llseek(reader, 3, FILE_BEGIN), 3);
  EXPECT_EQ(_llseek(reader, -10, FILE_CURRENT), HFILE_ERROR);
  EXPECT_EQ(_llseek(reader, 0, FILE_CURRENT), 3);
  EXPECT_EQ(_lclose(reader), 0);
  EXPECT_EQ(_lopen("C:\\WINDOWS", OF_READ), HFILE_ERROR);
  EXPECT_EQ(sim::Events(), Lines{"file written C:\\WINDOWS\\SAVER.SCR (5 bytes)"});
}

// Windows drops the trailing dots and spaces of every name and refuses the
// names of its devices, in every call alike. A refused name stays refused
// where the host folder holds an entry of just that name.
TEST_F(SimulatedMachineTest, NamesWindowsChangesOrRefuses) {
  struct Case {
    const char* why;
    const char* path;
    const char* names;      // the file below C:\WINDOWS it names; nullptr: refused
    const char* shortPath;  // what GetShortPathNameA gives for it
  };
  const Case cases[] = {
      {"trailing dots", "C:\\WINDOWS\\abc..", "abc", "C:\\WINDOWS\\abc"},
      {"trailing spaces", "C:\\WINDOWS\\abc  ", "abc", "C:\\WINDOWS\\abc"},
      {"dots and spaces mixed", "C:\\WINDOWS\\abc.. ", "abc", "C:\\WINDOWS\\abc"},
      {"a folder on the way loses them too", "C:\\WINDOWS. \\abc", "abc", "C:\\WINDOWS\\abc"},
      {"a device name that .. takes away again", "C:\\WINDOWS\\CON\\..\\abc", "abc",
       "C:\\WINDOWS\\CON\\..\\abc"},
      {"COM10 names no device", "C:\\WINDOWS\\COM10", "COM10", "C:\\WINDOWS\\COM10"},
      {"nor does LPT0", "C:\\WINDOWS\\lpt0.txt", "lpt0.txt", "C:\\WINDOWS\\lpt0.txt"},
      {"a longer name that starts like one", "C:\\WINDOWS\\CONSOLE.txt", "CONSOLE.txt",
       "C:\\WINDOWS\\CONSOLE.txt"},
      {"a device name", "C:\\WINDOWS\\CON", nullptr, nullptr},
      {"in any case", "C:\\WINDOWS\\nul", nullptr, nullptr},
      {"with an extension", "C:\\WINDOWS\\con.txt", nullptr, nullptr},
      {"with spaces before the extension", "C:\\WINDOWS\\Nul .wav", nullptr, nullptr},
      {"with a trailing dot", "C:\\WINDOWS\\AUX.", nullptr, nullptr},
      {"a numbered port", "C:\\WINDOWS\\LPT3", nullptr, nullptr},
      {"a numbered port with an extension", "C:\\WINDOWS\\com9.scr", nullptr, nullptr},
      {"a device name as a folder on the way", "C:\\WINDOWS\\PRN\\abc", nullptr, nullptr},
      {"a component of dots alone", "C:\\WINDOWS\\...\\abc", nullptr, nullptr},
      {"a component of spaces alone", "C:\\WINDOWS\\  \\abc", nullptr, nullptr},
      {"dots alone at the end", "C:\\WINDOWS\\...", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FreshMachine();
    const char* path = c.path;
    // The host entry that a mapping without these rules would find.
    std::string literal = c.names != nullptr ? std::string("WINDOWS\\") + c.names : path + 3;
    std::replace(literal.begin(), literal.end(), '\\', '/');
    std::filesystem::create_directories((folder_ / "c" / literal).parent_path());
    std::ofstream(folder_ / "c" / literal) << "plain";
    const auto before = DriveC();
    char text[16] = {};
    char shortPath[MAX_PATH] = "";
    struct stat info {};

    if (c.names == nullptr) {
      EXPECT_EQ(_lopen(path, OF_READ), HFILE_ERROR);
      EXPECT_EQ(_lcreat(path, 0), HFILE_ERROR);
      EXPECT_EQ(
          CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
          INVALID_HANDLE_VALUE);
      EXPECT_FALSE(CreateDirectoryA(path, nullptr));
      EXPECT_FALSE(DeleteFileA(path));
      EXPECT_EQ(crt::fopen(path, "rb"), nullptr);
      EXPECT_EQ(crt::fopen(path, "wb"), nullptr);
      EXPECT_NE(crt::stat(path, &info), 0);
      EXPECT_EQ(GetShortPathNameA(path, shortPath, MAX_PATH), 0u);
      EXPECT_EQ(DriveC(), before) << "a refused call changed the drive";
      EXPECT_TRUE(sim::Events().empty());
      continue;
    }
    const HFILE reader = _lopen(path, OF_READ);
    ASSERT_NE(reader, HFILE_ERROR);
    EXPECT_EQ(_lread(reader, text, sizeof text), 5u);
    EXPECT_STREQ(text, "plain");
    EXPECT_EQ(_lclose(reader), 0);
    std::FILE* stream = crt::fopen(path, "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(crt::fread(text, 1, sizeof text, stream), 5u);
    EXPECT_EQ(crt::fclose(stream), 0);
    EXPECT_EQ(crt::stat(path, &info), 0);
    EXPECT_EQ(info.st_size, 5);
    EXPECT_NE(GetShortPathNameA(path, shortPath, MAX_PATH), 0u);
    EXPECT_STREQ(shortPath, c.shortPath);
    EXPECT_FALSE(CreateDirectoryA(path, nullptr)) << "the file is there";
    const HFILE writer = _lcreat(path, 0);
    ASSERT_NE(writer, HFILE_ERROR);
    EXPECT_EQ(_lwrite(writer, "new", 3), 3u);
    EXPECT_EQ(_lclose(writer), 0);
    EXPECT_EQ(Text(std::string("C:\\WINDOWS\\") + c.names), "new");
    const HANDLE log =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(log));
    EXPECT_TRUE(DeleteFileA(path));
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "c" / "WINDOWS")) << "a second file was made";
  }

  // What is made under such a name gets the name Windows gives it.
  FreshMachine();
  EXPECT_TRUE(CreateDirectoryA("C:\\WINDOWS\\Savers. ", nullptr));
  const HFILE made = _lcreat("C:\\WINDOWS\\Savers\\new.txt..", 0);
  ASSERT_NE(made, HFILE_ERROR);
  EXPECT_EQ(_lclose(made), 0);
  EXPECT_EQ(DriveC(), (Tree{{"WINDOWS", "(folder)"},
                            {"WINDOWS/Savers", "(folder)"},
                            {"WINDOWS/Savers/new.txt", ""}}));
}

// DeleteFileA removes one file, by any spelling of its name, and nothing
// else.
TEST_F(SimulatedMachineTest, DeleteFileRemovesOneFile) {
  WriteMachineFile("C:\\WINDOWS\\Savers\\Aquarium.scr", BytesOf("x"));
  EXPECT_TRUE(DeleteFileA("c:\\windows\\SAVERS\\aquarium.SCR"));
  EXPECT_FALSE(MachineFileExists("C:\\WINDOWS\\Savers\\Aquarium.scr"));
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\Savers\\Aquarium.scr")) << "gone already";
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\Savers")) << "a folder";
  EXPECT_TRUE(MachineFileExists("C:\\WINDOWS\\Savers"));
  EXPECT_FALSE(DeleteFileA("Aquarium.scr")) << "no drive";
  EXPECT_EQ(sim::Events(), Lines{"file deleted c:\\windows\\SAVERS\\aquarium.SCR"});
}

// One budget for every write call: the write that crosses it moves what is
// left, and each call reports that its own way; after it the disk takes
// nothing.
TEST_F(SimulatedMachineTest, DiskFillsUpForEveryWriteCall) {
  const HFILE copy = _lcreat("C:\\WINDOWS\\COPY.BIN", 0);
  const HANDLE log = CreateFileA("C:\\WINDOWS\\INSTALL.LOG", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  std::FILE* stream = crt::fopen("C:\\WINDOWS\\DECODED.BIN", "wb");
  ASSERT_NE(copy, HFILE_ERROR);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  ASSERT_NE(stream, nullptr);
  enum class Call { Lwrite, WriteFile, Fwrite };
  struct Write {
    const char* why;
    std::optional<std::uint64_t> limit;  // set before the write
    Call call;
    std::size_t itemSize;  // fwrite's; 1 for the others
    std::size_t count;
    std::size_t moved;  // bytes that reach the file
    bool fails;         // _lwrite: HFILE_ERROR; WriteFile: FALSE
  };
  const Write writes[] = {
      {"_lwrite within the limit", 10, Call::Lwrite, 1, 4, 4, false},
      {"WriteFile within what is left", {}, Call::WriteFile, 1, 3, 3, false},
      {"fwrite crossing it: the whole items that fit", {}, Call::Fwrite, 2, 2, 2, false},
      {"fwrite: an item larger than what is left is not begun", {}, Call::Fwrite, 2, 1, 0, false},
      {"_lwrite crossing it moves what is left and fails", {}, Call::Lwrite, 1, 3, 1, true},
      {"_lwrite on the full disk", {}, Call::Lwrite, 1, 1, 0, true},
      {"WriteFile of nothing still succeeds", {}, Call::WriteFile, 1, 0, 0, false},
      {"WriteFile crossing a new limit fails with what it moved", 2, Call::WriteFile, 1, 5, 2,
       true},
      {"fwrite on the full disk", {}, Call::Fwrite, 1, 1, 0, false},
  };
  const char* bytes = "abcdefghij";
  for (const Write& w : writes) {
    SCOPED_TRACE(w.why);
    if (w.limit) sim::LimitDiskWrites(*w.limit);
    if (w.call == Call::Lwrite) {
      const UINT result = _lwrite(copy, bytes, static_cast<UINT>(w.count));
      EXPECT_EQ(result, w.fails ? static_cast<UINT>(HFILE_ERROR) : w.moved);
    } else if (w.call == Call::WriteFile) {
      DWORD written = 99;
      EXPECT_EQ(WriteFile(log, bytes, static_cast<DWORD>(w.count), &written, nullptr), !w.fails);
      EXPECT_EQ(written, w.moved);
    } else {
      EXPECT_EQ(crt::fwrite(bytes, w.itemSize, w.count, stream), w.moved / w.itemSize);
    }
  }
  EXPECT_EQ(_lclose(copy), 0);
  EXPECT_TRUE(CloseHandle(log));
  EXPECT_EQ(crt::fclose(stream), 0);
  EXPECT_EQ(Text("C:\\WINDOWS\\COPY.BIN"), "abcda");
  EXPECT_EQ(Text("C:\\WINDOWS\\INSTALL.LOG"), "abcab");
  EXPECT_EQ(Text("C:\\WINDOWS\\DECODED.BIN"), "ab");
  EXPECT_EQ(sim::Events(), (Lines{"file written C:\\WINDOWS\\COPY.BIN (5 bytes)",
                                  "file written C:\\WINDOWS\\INSTALL.LOG (5 bytes)",
                                  "file written C:\\WINDOWS\\DECODED.BIN (2 bytes)"}));
}

// Each call with a read-only mark in the way. The marked file or folder (or
// a path where nothing lies yet) cannot be written, made or deleted; a marked
// folder takes no new entry and loses none, while its files are written as
// before. A refused call changes nothing.
TEST_F(SimulatedMachineTest, ReadOnlyFilesAndFolders) {
  using Call = bool (*)(const char*);
  static const auto opens = [](const char* path, int mode) {
    const HFILE file = _lopen(path, mode);
    return file != HFILE_ERROR && _lclose(file) == 0;
  };
  static const auto creates = [](const char* path, DWORD access) {
    const HANDLE file =
        CreateFileA(path, access, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE && CloseHandle(file);
  };
  static const auto streams = [](const char* path, const char* mode) {
    std::FILE* stream = crt::fopen(path, mode);
    return stream != nullptr && crt::fclose(stream) == 0;
  };
  const Call lopenRead = [](const char* path) { return opens(path, OF_READ); };
  const Call lopenWrite = [](const char* path) { return opens(path, OF_WRITE); };
  const Call lopenBoth = [](const char* path) { return opens(path, OF_READWRITE); };
  const Call lcreat = [](const char* path) {
    const HFILE file = _lcreat(path, 0);
    return file != HFILE_ERROR && _lclose(file) == 0;
  };
  const Call createForWriting = [](const char* path) { return creates(path, GENERIC_WRITE); };
  const Call createForReading = [](const char* path) { return creates(path, GENERIC_READ); };
  const Call fopenRead = [](const char* path) { return streams(path, "rb"); };
  const Call fopenWrite = [](const char* path) { return streams(path, "wb"); };
  const Call fopenAppend = [](const char* path) { return streams(path, "ab"); };
  const Call fopenUpdate = [](const char* path) { return streams(path, "r+b"); };
  const Call remove = [](const char* path) { return DeleteFileA(path) != FALSE; };
  const Call makeFolder = [](const char* path) { return CreateDirectoryA(path, nullptr) != FALSE; };
  const Call profile = [](const char* path) {
    return WritePrivateProfileStringA("boot", "SCRNSAVE.EXE", "C:\\X.SCR", path) != FALSE;
  };
  struct Case {
    const char* why;
    const char* mark;
    Call call;
    const char* path;
    bool allowed;
  };
  const char* old = "C:\\WINDOWS\\OLD.TXT";
  const char* fresh = "C:\\WINDOWS\\NEW.TXT";
  const char* savers = "C:\\WINDOWS\\Savers";
  const char* inSavers = "C:\\WINDOWS\\Savers\\IN.TXT";
  const char* newInSavers = "C:\\WINDOWS\\Savers\\NEW.TXT";
  const Case cases[] = {
      {"a read-only file opens for reading", old, lopenRead, old, true},
      {"but not for writing", old, lopenWrite, old, false},
      {"nor for reading and writing", old, lopenBoth, old, false},
      {"it is not emptied", old, lcreat, old, false},
      {"CreateFileA does not open it for writing", old, createForWriting, old, false},
      {"CreateFileA opens it for reading", old, createForReading, old, true},
      {"fopen reads it", old, fopenRead, old, true},
      {"fopen does not empty it", old, fopenWrite, old, false},
      {"fopen does not append to it", old, fopenAppend, old, false},
      {"fopen does not update it", old, fopenUpdate, old, false},
      {"it is not deleted", old, remove, old, false},
      {"a read-only profile file is not written", "C:\\WINDOWS\\SYSTEM.INI", profile,
       "C:\\WINDOWS\\SYSTEM.INI", false},
      {"the mark holds without regard to case", "c:\\windows\\old.txt", lcreat, old, false},
      {"and for every spelling of the path", "C:\\WINDOWS\\.\\Old.txt. ", createForWriting,
       "C:\\windows\\x\\..\\OLD.TXT", false},
      {"a mark is of one whole name", "C:\\WINDOWS\\OLD", remove, old, true},
      {"nothing is made where a mark lies", fresh, lcreat, fresh, false},
      {"not even by CreateFileA for reading", fresh, createForReading, fresh, false},
      {"nor by fopen", fresh, fopenWrite, fresh, false},
      {"nor a folder", fresh, makeFolder, fresh, false},
      {"no file is made in a read-only folder", savers, lcreat, newInSavers, false},
      {"not by CreateFileA", savers, createForWriting, newInSavers, false},
      {"not by fopen", savers, fopenAppend, newInSavers, false},
      {"no folder is made in it", savers, makeFolder, "C:\\WINDOWS\\Savers\\Data", false},
      {"no file is deleted from it", savers, remove, inSavers, false},
      {"no profile file is made in it", "C:\\WINDOWS", profile, "C:\\WINDOWS\\NEW.INI", false},
      {"its files are emptied as before", savers, lcreat, inSavers, true},
      {"and opened for writing", savers, lopenWrite, inSavers, true},
      {"by CreateFileA too", savers, createForWriting, inSavers, true},
      {"and by fopen", savers, fopenWrite, inSavers, true},
      {"and its profile files are written", "C:\\WINDOWS", profile, "C:\\WINDOWS\\SYSTEM.INI",
       true},
      {"a folder below keeps its own permissions", "C:\\WINDOWS", lcreat, newInSavers, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FreshMachine();
    WriteMachineFile(old, BytesOf("old"));
    WriteMachineFile("C:\\WINDOWS\\SYSTEM.INI", BytesOf("[boot]\r\n"));
    WriteMachineFile(inSavers, BytesOf("in"));
    sim::SetReadOnly(c.mark);
    const Tree before = DriveC();
    EXPECT_EQ(c.call(c.path), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(DriveC(), before) << "a refused call changed the drive";
      EXPECT_TRUE(sim::Events().empty());
    }
  }
}

// --- Dialogs -------------------------------------------------------------------

// DialogBoxParamA takes a plain function; it hands every message to the
// procedure of the test at hand.
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> procedure;
INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure(dialog, message, wParam, lParam);
}

struct Delivered {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Delivered&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Delivered& d) {
  return out << "{" << d.message << ", " << d.wParam << ", " << d.lParam << "}";
}

INT_PTR EndsOnOkOrCancel(HWND dialog, UINT message, WPARAM wParam) {
  if (message != WM_COMMAND || (wParam != IDOK && wParam != IDCANCEL)) return FALSE;
  EndDialog(dialog, static_cast<INT_PTR>(wParam));
  return TRUE;
}

INT_PTR RunDialog(int resource, LPARAM parameter = 0) {
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(static_cast<WORD>(resource)), nullptr, Procedure,
                         parameter);
}

// Posted messages go first, oldest first; then the scripted commands in
// order, each with its control's handle; a command the procedure passes over
// leaves the dialog waiting for the next.
TEST_F(SimulatedMachineTest, DialogLoopDeliversPostedThenScripted) {
  sim::ScriptDialogCommand(103, 7);
  sim::ScriptDialogCommand(103, IDOK);
  std::vector<Delivered> got;
  HWND button = nullptr;
  procedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
    got.push_back({message, wParam, lParam});
    if (message != WM_INITDIALOG) return EndsOnOkOrCancel(dialog, message, wParam);
    button = GetDlgItem(dialog, IDOK);
    PostMessageA(dialog, WM_COMMAND, 1000, 0);
    PostMessageA(dialog, WM_COMMAND, 0x10000 | IDOK, 0);  // a notification, not the button
    return TRUE;
  };
  EXPECT_EQ(RunDialog(103, 55), IDOK);
  ASSERT_NE(button, nullptr);
  const auto buttonValue = reinterpret_cast<LPARAM>(button);
  EXPECT_EQ(got, (std::vector<Delivered>{{WM_INITDIALOG, static_cast<WPARAM>(buttonValue), 55},
                                         {WM_COMMAND, 1000, 0},
                                         {WM_COMMAND, 0x10000 | IDOK, 0},
                                         {WM_COMMAND, 7, 0},
                                         {WM_COMMAND, IDOK, buttonValue}}));
  ASSERT_EQ(sim::Dialogs().size(), 1u);
  const sim::DialogRecord& record = sim::Dialogs()[0];
  EXPECT_TRUE(record.ended);
  EXPECT_EQ(record.result, IDOK);
  EXPECT_EQ(record.focusedControl, IDOK) << "TRUE from WM_INITDIALOG gives the default focus";
  EXPECT_EQ(sim::Events(), (Lines{"dialog 103 opened", "dialog 103 ended with 1"}));
}

// Commands belong to their dialog; one that runs out of them is ended with
// IDCANCEL, and that is a problem of the test.
TEST_F(SimulatedMachineTest, UnansweredDialogEndsWithCancel) {
  sim::ScriptDialogCommand(104, 7);
  sim::ScriptDialogCommand(103, IDOK);
  std::vector<WPARAM> commands;
  std::vector<HWND> windows;
  procedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) windows.push_back(dialog);
    if (message == WM_COMMAND) commands.push_back(wParam);
    return message == WM_INITDIALOG ? FALSE : EndsOnOkOrCancel(dialog, message, wParam);
  };
  EXPECT_EQ(RunDialog(104), IDCANCEL);
  EXPECT_EQ(commands, std::vector<WPARAM>{7});
  EXPECT_EQ(sim::Problems(), Lines{"dialog 104 waited for the user with no scripted command"});
  EXPECT_EQ(sim::Dialogs().at(0).focusedControl, 0) << "FALSE from WM_INITDIALOG: no focus";
  sim::ClearProblems();

  EXPECT_EQ(RunDialog(103), IDOK) << "103's command was kept for 103";
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(windows[0], windows[1]);
  EXPECT_EQ(sim::Events(), (Lines{"dialog 104 opened", "dialog 104 ended with 2",
                                  "dialog 103 opened", "dialog 103 ended with 1"}));
}

TEST_F(SimulatedMachineTest, RemovedDialogCannotBeCreated) {
  sim::RemoveDialog(106);
  bool called = false;
  procedure = [&](HWND, UINT, WPARAM, LPARAM) -> INT_PTR {
    called = true;
    return FALSE;
  };
  EXPECT_EQ(RunDialog(106), -1);
  EXPECT_EQ(RunDialog(999), -1) << "no such resource";
  EXPECT_FALSE(called);
  EXPECT_TRUE(sim::Dialogs().empty());
  EXPECT_EQ(sim::Events(), (Lines{"dialog 106 cannot be created", "dialog 999 cannot be created"}));
}

// What a dialog procedure does while it initialises: texts, placement, the
// screen size, controls and messages to them; none of it works once the
// dialog is gone.
TEST_F(SimulatedMachineTest, DialogWindowCalls) {
  sim::SetScreenSize(800, 600);
  sim::SetDialogSize(106, 300, 201);
  HWND window = nullptr;
  procedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message != WM_INITDIALOG) return EndsOnOkOrCancel(dialog, message, wParam);
    window = dialog;
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
              (std::vector<LONG>{0, 0, 300, 201}));
    EXPECT_TRUE(MoveWindow(dialog, 250, 200, 300, 201, FALSE));
    EXPECT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
              (std::vector<LONG>{250, 200, 550, 401}));

    const HWND edit = GetDlgItem(dialog, 1009);
    const HWND ok = GetDlgItem(dialog, IDOK);
    const HWND cancel = GetDlgItem(dialog, IDCANCEL);
    EXPECT_TRUE(edit != nullptr && ok != nullptr && cancel != nullptr);
    EXPECT_TRUE(edit != ok && edit != cancel && ok != cancel && edit != dialog);
    EXPECT_EQ(GetDlgItem(dialog, 1001), nullptr) << "1001 belongs to dialog 103";
    EXPECT_EQ(GetDlgItem(edit, 1009), nullptr) << "a control is not a dialog";

    EXPECT_TRUE(SetWindowTextA(dialog, "Read me"));
    EXPECT_TRUE(SetDlgItemTextA(dialog, 1009, "The text"));
    EXPECT_FALSE(SetDlgItemTextA(dialog, 1001, "nowhere"));
    EXPECT_TRUE(PostMessageA(edit, 0x00B1, static_cast<WPARAM>(-1), 0));
    EXPECT_TRUE(PostMessageA(edit, 0x0100, 5, -2));
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return TRUE;
  };
  EXPECT_EQ(RunDialog(106), IDOK);

  const sim::DialogRecord& record = sim::Dialogs().at(0);
  EXPECT_EQ(record.caption, "Read me");
  EXPECT_EQ(record.controlTexts, (std::vector<std::pair<int, std::string>>{{1009, "The text"}}));
  EXPECT_EQ((std::vector<int>{record.x, record.y, record.width, record.height, record.moves}),
            (std::vector<int>{250, 200, 300, 201, 1}));
  EXPECT_FALSE(record.repainted);
  EXPECT_EQ(record.postedToControls, (Lines{"1009 EM_SETSEL -1 0", "1009 0x0100 5 -2"}));
  EXPECT_EQ(sim::Events(),
            (Lines{"dialog 106 opened", "dialog 106 moved to 250,200 size 300x201",
                   "dialog 106 caption \"Read me\"", "dialog 106 control 1009 text \"The text\"",
                   "dialog 106 ended with 1"}));

  RECT rect{};
  EXPECT_FALSE(GetWindowRect(window, &rect)) << "the dialog is gone";
  EXPECT_FALSE(SetWindowTextA(window, "late"));
  EXPECT_FALSE(PostMessageA(window, WM_COMMAND, IDOK, 0));
  EXPECT_FALSE(EndDialog(window, IDOK));
}

// --- Registry ------------------------------------------------------------------

constexpr const char* UninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aquarium";
const std::string FullUninstallKey = std::string("HKEY_LOCAL_MACHINE\\") + UninstallKey;

LSTATUS CreateKey(const char* path, HKEY* key, DWORD* disposition = nullptr) {
  char keyClass[] = "";
  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, keyClass, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, key, disposition);
}

LSTATUS SetText(HKEY key, const char* name, const std::string& text, DWORD size) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

TEST_F(SimulatedMachineTest, RegistryKeysAndValues) {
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

TEST_F(SimulatedMachineTest, InjectedRegistryFailures) {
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
TEST_F(SimulatedMachineTest, RegistryComesBackFromItsFile) {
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

// --- Media ---------------------------------------------------------------------

MCIERROR OpenMedia(MCI_OPEN_PARMSA* open, DWORD flags) {
  return mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(open));
}

MCIERROR CloseMedia(MCIDEVICEID device) {
  MCI_GENERIC_PARMS generic{};
  return mciSendCommandA(device, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&generic));
}

TEST_F(SimulatedMachineTest, MediaRuleDecidesEachAttempt) {
  const char* movie = "C:\\WINDOWS\\SAVERS\\FISH0001.MPG";
  const char* sound = "C:\\WINDOWS\\SAVERS\\FISH0002.WAV";
  WriteMachineFile(movie, BytesOf("movie bytes"));
  WriteMachineFile(sound, BytesOf("sound bytes"));
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "mpegvideo";
  open.lpstrElementName = movie;
  EXPECT_NE(OpenMedia(&open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), 0u) << "no rule refuses all";

  std::vector<sim::MediaRequest> asked;
  sim::SetMediaRule([&](const sim::MediaRequest& request) {
    asked.push_back(request);
    return request.typed;
  });
  EXPECT_NE(OpenMedia(&open, MCI_OPEN_ELEMENT), 0u);
  EXPECT_EQ(OpenMedia(&open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), 0u);
  EXPECT_EQ(open.wDeviceID, 1u);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].path, movie);
  EXPECT_FALSE(asked[0].typed);
  EXPECT_EQ(asked[0].bytes, BytesOf("movie bytes"));
  EXPECT_TRUE(asked[1].typed);
  EXPECT_EQ(asked[1].deviceType, "mpegvideo");

  open.lpstrElementName = sound;
  EXPECT_EQ(OpenMedia(&open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), 0u);
  EXPECT_EQ(open.wDeviceID, 2u);
  EXPECT_EQ(sim::OpenMediaDevices(), 2u);
  EXPECT_EQ(CloseMedia(1), 0u);
  EXPECT_NE(CloseMedia(1), 0u) << "closed twice";
  EXPECT_EQ(CloseMedia(2), 0u);
  EXPECT_EQ(sim::OpenMediaDevices(), 0u);

  open.lpstrElementName = "C:\\WINDOWS\\SAVERS\\GONE.MPG";
  EXPECT_NE(OpenMedia(&open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), 0u);
  EXPECT_EQ(asked.size(), 3u) << "a missing file is not put to the rule";

  const std::string m = std::string("media open \"") + movie + "\"";
  const std::string s = std::string("media open \"") + sound + "\"";
  EXPECT_EQ(sim::Events(),
            (Lines{m + " type \"mpegvideo\" element: refused", m + " element: refused",
                   m + " type \"mpegvideo\" element: opened as device 1",
                   s + " type \"mpegvideo\" element: opened as device 2", "media close device 1",
                   "media close device 2",
                   "media open \"C:\\WINDOWS\\SAVERS\\GONE.MPG\" type \"mpegvideo\" element: file "
                   "not found"}));
}

// --- Settings ------------------------------------------------------------------

TEST_F(SimulatedMachineTest, ProfileWritesKeepTheRestOfTheFile) {
  struct Write {
    const char* section;
    const char* key;
    const char* value;
  };
  struct Case {
    const char* why;
    const char* windowsDirectory;
    const char* fileName;
    const char* path;    // where the file lies
    const char* before;  // nullptr: no file yet
    std::vector<Write> writes;
    const char* after;
  };
  const Case cases[] = {
      {"new file, then a second section",
       "C:\\WINDOWS",
       "SYSTEM.INI",
       "C:\\WINDOWS\\SYSTEM.INI",
       nullptr,
       {{"boot", "SCRNSAVE.EXE", "C:\\WINDOWS\\AQUARI~1.SCR"}, {"desktop", "Pattern", "none"}},
       "[boot]\r\nSCRNSAVE.EXE=C:\\WINDOWS\\AQUARI~1.SCR\r\n\r\n[desktop]\r\nPattern=none\r\n"},
      {"key added at its section's end, then replaced",
       "C:\\",
       "SYSTEM.INI",
       "C:\\SYSTEM.INI",
       "[display]\r\ncolours=256\r\n\r\n[Boot]\r\nshell=shell.exe\r\n\r\n[drivers]\r\nwave=w\r\n",
       {{"boot", "SCRNSAVE.EXE", "C:\\OLD.SCR"}, {"BOOT", "scrnsave.exe", "C:\\AQUARI~1.SCR"}},
       "[display]\r\ncolours=256\r\n\r\n[Boot]\r\nshell=shell.exe\r\nSCRNSAVE.EXE=C:\\AQUARI~1.SCR"
       "\r\n\r\n[drivers]\r\nwave=w\r\n"},
      {"a path is used as given",
       "C:\\WINDOWS",
       "C:\\SETUP\\SAVER.INI",
       "C:\\SETUP\\SAVER.INI",
       "[boot]\nshell=shell.exe\n",
       {{"boot", "SCRNSAVE.EXE", "A"}, {"boot", "SCRNSAVE.EXE", "B"}},
       "[boot]\r\nshell=shell.exe\r\nSCRNSAVE.EXE=B\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    sim::SetWindowsDirectory(c.windowsDirectory);
    if (c.before != nullptr) WriteMachineFile(c.path, BytesOf(c.before));
    for (const Write& w : c.writes) {
      EXPECT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, c.fileName));
      EXPECT_EQ(sim::Events().back(), std::string("profile ") + c.path + " [" + w.section + "] " +
                                          w.key + " = \"" + w.value + "\"");
    }
    EXPECT_EQ(Text(c.path), c.after);
  }
  sim::SetWindowsDirectory("C:\\GONE");
  EXPECT_FALSE(WritePrivateProfileStringA("boot", "SCRNSAVE.EXE", "x", "SYSTEM.INI"));
  EXPECT_FALSE(MachineFileExists("C:\\GONE\\SYSTEM.INI"));
}

TEST_F(SimulatedMachineTest, ScreenSavingSwitch) {
  EXPECT_EQ(sim::ScreenSaveActive(), std::nullopt);
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_UPDATEINIFILE));
  EXPECT_EQ(sim::ScreenSaveActive(), true);
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0));
  EXPECT_EQ(sim::ScreenSaveActive(), false);
  EXPECT_FALSE(SystemParametersInfoA(0x0010, 0, nullptr, 0)) << "another action";
  EXPECT_EQ(sim::ScreenSaveActive(), false);
  EXPECT_EQ(sim::Events(), (Lines{"system parameter SPI_SETSCREENSAVEACTIVE 1 (update ini file)",
                                  "system parameter SPI_SETSCREENSAVEACTIVE 0"}));
}

// --- Reset ---------------------------------------------------------------------

// Whatever one test leaves behind is gone for the next.
TEST_F(SimulatedMachineTest, ResetClosesAndForgetsEverything) {
  WriteMachineFile("C:\\WINDOWS\\MOVIE.MPG", BytesOf("m"));
  sim::SetMediaRule([](const sim::MediaRequest&) { return true; });
  MCI_OPEN_PARMSA open{};
  open.lpstrElementName = "C:\\WINDOWS\\MOVIE.MPG";
  ASSERT_EQ(OpenMedia(&open, MCI_OPEN_ELEMENT), 0u);
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(UninstallKey, &key), ERROR_SUCCESS);
  ASSERT_NE(_lcreat("C:\\WINDOWS\\A.BIN", 0), HFILE_ERROR);
  ASSERT_NE(CreateFileA("C:\\WINDOWS\\B.BIN", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
  sim::SetWindowsDirectory("D:\\");
  sim::SetScreenSize(640, 480);
  sim::RemoveDialog(104);
  sim::ScriptDialogCommand(104, IDOK);
  sim::LimitDiskWrites(0);
  sim::SetReadOnly("C:\\WINDOWS");

  sim::ResetMachine(folder_);
  EXPECT_EQ(sim::OpenFileCount(), 0u);
  EXPECT_EQ(sim::OpenMediaDevices(), 0u);
  EXPECT_EQ(sim::OpenRegistryKeys(), 0u);
  // The registry is the folder's: it comes back from registry.txt, and only
  // a folder without one gives an empty registry.
  EXPECT_TRUE(sim::RegistryKeyExists(FullUninstallKey));
  std::filesystem::remove(folder_ / "registry.txt");
  sim::ResetMachine(folder_);
  EXPECT_FALSE(sim::RegistryKeyExists(FullUninstallKey));
  EXPECT_EQ(sim::ScreenSaveActive(), std::nullopt);
  EXPECT_TRUE(sim::Events().empty());
  char directory[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryA(directory, MAX_PATH), 10u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  EXPECT_NE(OpenMedia(&open, MCI_OPEN_ELEMENT), 0u) << "the rule is gone";
  // The disk takes bytes again, in a folder that is no longer read-only.
  const HFILE file = _lcreat("C:\\WINDOWS\\C.BIN", 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_lwrite(file, "c", 1), 1u);
  EXPECT_EQ(_lclose(file), 0);

  // Dialog 104 is back at its own size, and the old command is gone.
  RECT rect{};
  procedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) GetWindowRect(dialog, &rect);
    return EndsOnOkOrCancel(dialog, message, wParam);
  };
  EXPECT_EQ(RunDialog(104), IDCANCEL);
  EXPECT_EQ(rect.right, 281);
  EXPECT_EQ(rect.bottom, 141);
  EXPECT_EQ(sim::Problems(), Lines{"dialog 104 waited for the user with no scripted command"});
  sim::ClearProblems();
}

}  // namespace
