// The simulated machine's files and folders (platform/host/files.cpp), held to
// what the installer's code relies on from the platform: the Windows
// directory, folders and handle files, the names Windows changes or refuses,
// deleting, the full disk, and read-only files and folders; and what the
// uninstaller relies on: attributes, removing folders, copies, removals at
// the restart and the running program's own file; and the sharing that
// every open handle keeps, which the installer's hold on its own file
// relies on. The C streams
// (platform/crt.h) and profile files come in where a rule holds for every
// call that writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/files.h"
#include "platform/host/machine.h"
#include "platform/settings.h"
#include "support/simulation_fixture.h"

namespace {

using test::Bytes;
using test::BytesOf;
using Lines = std::vector<std::string>;

class SimulatedFilesTest : public test::SimulationTest {};

TEST_F(SimulatedFilesTest, WindowsDirectory) {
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

TEST_F(SimulatedFilesTest, CreateDirectoryMakesOneNewLevel) {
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
TEST_F(SimulatedFilesTest, OpenAlwaysAtTheEndAppends) {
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
TEST_F(SimulatedFilesTest, LcreatEmptiesAndLwriteWrites) {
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
  // An injected failure takes the position query it names, and only that.
  sim::FailPositionQuery(1);
  EXPECT_EQ(_llseek(reader, 1, FILE_CURRENT), 4) << "a move is no query";
  EXPECT_EQ(_llseek(reader, 0, FILE_CURRENT), 4);
  EXPECT_EQ(_llseek(reader, 0, FILE_CURRENT), HFILE_ERROR);
  EXPECT_EQ(_llseek(reader, 0, FILE_CURRENT), 4);
  EXPECT_EQ(_lclose(reader), 0);
  EXPECT_EQ(_lopen("C:\\WINDOWS", OF_READ), HFILE_ERROR);
  EXPECT_EQ(sim::Events(), Lines{"file written C:\\WINDOWS\\SAVER.SCR (5 bytes)"});
}

// Two handles on one file see each other's bytes at once, whatever the
// simple interface holds back from the host; so do the host file and a
// handle-based file, before any handle is closed. Positions stay the
// program's own through reads far past the pieces the host moves.
TEST_F(SimulatedFilesTest, SimpleHandlesSeeEachOthersBytes) {
  const char* path = "C:\\WINDOWS\\SHARED.BIN";
  const Bytes original = test::PseudoRandomBytes(200000, 5);
  WriteMachineFile(path, original);
  const HFILE reader = _lopen(path, OF_READ);
  const HFILE writer = _lopen(path, OF_READWRITE);
  ASSERT_NE(reader, HFILE_ERROR);
  ASSERT_NE(writer, HFILE_ERROR);

  Bytes got(100000);
  ASSERT_EQ(_lread(reader, got.data(), 10), 10u);
  EXPECT_EQ(_llseek(writer, 10, FILE_BEGIN), 10);
  EXPECT_EQ(_lwrite(writer, "XYZ", 3), 3u);
  ASSERT_EQ(_lread(reader, got.data(), 3), 3u);
  EXPECT_EQ(std::string(got.begin(), got.begin() + 3), "XYZ")
      << "a write the reader had read ahead";
  EXPECT_EQ(_llseek(reader, 0, FILE_CURRENT), 13);

  ASSERT_EQ(_lread(reader, got.data(), 100000), 100000u) << "a read larger than a piece";
  EXPECT_TRUE(std::equal(got.begin(), got.end(), original.begin() + 13));
  EXPECT_EQ(_llseek(reader, -5, FILE_CURRENT), 100008);
  ASSERT_EQ(_lread(reader, got.data(), 5), 5u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 5, original.begin() + 100008));

  EXPECT_EQ(_lwrite(writer, "Q", 1), 1u);
  EXPECT_EQ(ReadMachineFile(path)[13], 'Q') << "the host file before the close";
  EXPECT_EQ(_llseek(reader, 13, FILE_BEGIN), 13);
  ASSERT_EQ(_lread(reader, got.data(), 1), 1u);
  EXPECT_EQ(got[0], 'Q');
  EXPECT_EQ(_llseek(writer, 0, FILE_CURRENT), 14) << "the writer's own position";
  EXPECT_EQ(_lwrite(reader, "x", 1), static_cast<UINT>(HFILE_ERROR)) << "opened for reading";

  // The later write wins, though the handle-based one is closed first.
  EXPECT_EQ(_lwrite(writer, "R", 1), 1u);
  const HANDLE log = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_EQ(SetFilePointer(log, 14, nullptr, FILE_BEGIN), 14u);
  EXPECT_TRUE(WriteFile(log, "S", 1, &written, nullptr));
  EXPECT_TRUE(CloseHandle(log));
  EXPECT_EQ(_lclose(reader), 0);
  EXPECT_EQ(_lclose(writer), 0);
  EXPECT_EQ(ReadMachineFile(path)[14], 'S');
}

// Windows drops the trailing dots and spaces of every name and refuses the
// names of its devices, in every call alike. A refused name stays refused
// where the host folder holds an entry of just that name.
TEST_F(SimulatedFilesTest, NamesWindowsChangesOrRefuses) {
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
  EXPECT_EQ(DriveC(), (Tree{{"TEMP", "(folder)"},
                            {"WINDOWS", "(folder)"},
                            {"WINDOWS/Savers", "(folder)"},
                            {"WINDOWS/Savers/new.txt", ""}}));
}

// DeleteFileA removes one file, by any spelling of its name, and nothing
// else.
TEST_F(SimulatedFilesTest, DeleteFileRemovesOneFile) {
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
TEST_F(SimulatedFilesTest, DiskFillsUpForEveryWriteCall) {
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
TEST_F(SimulatedFilesTest, ReadOnlyFilesAndFolders) {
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

// A folder goes only when empty, never a drive's root or a read-only one; a
// missing one fails. Attributes tell a folder, a file and a read-only file.
TEST_F(SimulatedFilesTest, AttributesAndRemovingFolders) {
  WriteMachineFile("C:\\WINDOWS\\Savers\\Data\\a.dat", BytesOf("a"));
  sim::SetReadOnly("C:\\WINDOWS\\Savers\\Data\\a.dat");
  EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\savers"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\Savers\\Data\\A.DAT"), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\SYSTEM.INI"), INVALID_FILE_ATTRIBUTES);
  WriteMachineFile("C:\\WINDOWS\\b.txt", BytesOf("b"));
  EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\b.txt"), FILE_ATTRIBUTE_NORMAL);

  EXPECT_FALSE(RemoveDirectoryA("C:\\WINDOWS\\Savers\\Data")) << "not empty";
  EXPECT_FALSE(RemoveDirectoryA("C:\\WINDOWS\\Savers\\Data\\a.dat")) << "a file";
  EXPECT_FALSE(RemoveDirectoryA("C:\\WINDOWS\\Missing"));
  EXPECT_FALSE(RemoveDirectoryA("C:\\"));
  ASSERT_TRUE(CreateDirectoryA("C:\\WINDOWS\\Savers\\Empty", nullptr));
  sim::SetReadOnly("C:\\WINDOWS\\Savers\\Empty");
  EXPECT_FALSE(RemoveDirectoryA("C:\\WINDOWS\\Savers\\Empty")) << "read-only";
  ASSERT_TRUE(CreateDirectoryA("C:\\WINDOWS\\Savers\\Gone", nullptr));
  EXPECT_TRUE(RemoveDirectoryA("C:\\WINDOWS\\SAVERS\\gone"));
  EXPECT_FALSE(MachineFileExists("C:\\WINDOWS\\Savers\\Gone"));
  EXPECT_EQ(sim::Events().back(), "folder removed C:\\WINDOWS\\SAVERS\\gone");
}

TEST_F(SimulatedFilesTest, CopiesTheTemporaryFolderAndRemovalsAtRestart) {
  char temp[MAX_PATH];
  EXPECT_EQ(GetTempPathA(MAX_PATH, temp), 8u);
  EXPECT_STREQ(temp, "C:\\TEMP\\");
  EXPECT_EQ(GetTempPathA(8, temp), 9u) << "too small: the size needed";
  EXPECT_EQ(GetFileAttributesA("C:\\TEMP"), FILE_ATTRIBUTE_DIRECTORY) << "there after a reset";
  char system[MAX_PATH];
  EXPECT_EQ(GetSystemDirectoryA(system, MAX_PATH), 19u);
  EXPECT_STREQ(system, "C:\\WINDOWS\\SYSTEM32");

  WriteMachineFile("C:\\WINDOWS\\a.exe", BytesOf("program"));
  WriteMachineFile("C:\\TEMP\\old.exe", BytesOf("old"));
  EXPECT_TRUE(CopyFileA("C:\\WINDOWS\\a.exe", "C:\\TEMP\\new.exe", TRUE));
  EXPECT_EQ(ReadMachineFile("C:\\TEMP\\new.exe"), BytesOf("program"));
  EXPECT_EQ(sim::Events().back(), "file copied C:\\WINDOWS\\a.exe to C:\\TEMP\\new.exe (7 bytes)");
  EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\a.exe", "C:\\TEMP\\old.exe", TRUE)) << "there already";
  EXPECT_EQ(ReadMachineFile("C:\\TEMP\\old.exe"), BytesOf("old"));
  EXPECT_TRUE(CopyFileA("C:\\WINDOWS\\a.exe", "C:\\TEMP\\old.exe", FALSE));
  EXPECT_EQ(ReadMachineFile("C:\\TEMP\\old.exe"), BytesOf("program"));
  EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\missing.exe", "C:\\TEMP\\x.exe", FALSE));
  EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\a.exe", "C:\\NOWHERE\\x.exe", FALSE)) << "no folder";
  sim::LimitDiskWrites(6);
  EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\a.exe", "C:\\TEMP\\full.exe", FALSE));
  EXPECT_FALSE(MachineFileExists("C:\\TEMP\\full.exe")) << "nothing of a copy that did not fit";
  sim::LimitDiskWrites(1000);
  sim::SetReadOnly("C:\\TEMP");
  EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\a.exe", "C:\\TEMP\\y.exe", FALSE));

  EXPECT_TRUE(MoveFileExA("C:\\WINDOWS\\a.exe", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_TRUE(MoveFileExA("C:\\WINDOWS\\Gone", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(sim::RemovalsAtRestart(), (Lines{"C:\\WINDOWS\\a.exe", "C:\\WINDOWS\\Gone"}));
  EXPECT_EQ(sim::Events().back(), "removal at restart C:\\WINDOWS\\Gone");
  EXPECT_TRUE(MachineFileExists("C:\\WINDOWS\\a.exe")) << "until the restart";
  EXPECT_FALSE(MoveFileExA("C:\\WINDOWS\\a.exe", "C:\\WINDOWS\\b.exe", MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(sim::Problems(),
            Lines{"MoveFileExA other than a rename or a removal at the restart is not simulated"});
  sim::ClearProblems();
}

// CREATE_NEW makes a file only where nothing lies.
TEST_F(SimulatedFilesTest, CreateNewRefusesWhatIsThere) {
  WriteMachineFile("C:\\TEMP\\old.bat", BytesOf("old"));
  EXPECT_EQ(CreateFileA("C:\\TEMP\\old.bat", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadMachineFile("C:\\TEMP\\old.bat"), BytesOf("old"));
  const HANDLE made = CreateFileA("C:\\TEMP\\new.bat", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(made));
  EXPECT_TRUE(MachineFileExists("C:\\TEMP\\new.bat"));
}

}  // namespace

// Every open keeps what it does and what it lets others do, as Windows keeps
// them: a second opener must be allowed its access by the first one's
// sharing, and must itself allow what the first one does. The last error
// tells a refusal by sharing from others.
TEST_F(SimulatedFilesTest, OpensAgreeWithTheSharingOfEveryOpenHandle) {
  const char* path = "C:\\WINDOWS\\setup.exe";
  constexpr DWORD ReadShare = FILE_SHARE_READ;
  constexpr DWORD AllShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // The first handle: the installer's hold on its own file.
  struct Open {
    const char* why;
    std::function<bool()> open;  // true when it opened (and was closed again)
    bool allowed;
    bool tellsWhy = false;  // a refusal sets the last error (the handle-based call)
  };
  auto handle = [path](DWORD access, DWORD share) {
    return [=] {
      const HANDLE file =
          CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) return false;
      EXPECT_TRUE(CloseHandle(file));
      return true;
    };
  };
  auto simple = [path](int mode) {
    return [=] {
      const HFILE file = _lopen(path, mode);
      if (file == HFILE_ERROR) return false;
      EXPECT_EQ(_lclose(file), 0);
      return true;
    };
  };
  auto stream = [path](const char* mode) {
    return [=] {
      std::FILE* file = crt::fopen(path, mode);
      if (file == nullptr) return false;
      EXPECT_EQ(crt::fclose(file), 0);
      return true;
    };
  };
  const Open cases[] = {
      {"reading, sharing all", handle(GENERIC_READ, AllShare), true},
      {"reading, sharing reading only", handle(GENERIC_READ, ReadShare), true},
      {"reading, sharing nothing", handle(GENERIC_READ, 0), false, true},
      {"writing", handle(GENERIC_WRITE, AllShare), false, true},
      {"deleting", handle(DELETE, AllShare), false, true},
      {"the simple interface reading", simple(OF_READ | OF_SHARE_DENY_NONE), true},
      {"the simple interface denying writes", simple(OF_READ | OF_SHARE_DENY_WRITE), true},
      {"the simple interface exclusive", simple(OF_READ | OF_SHARE_EXCLUSIVE), false},
      {"the simple interface writing", simple(OF_WRITE | OF_SHARE_DENY_NONE), false},
      {"a C stream reading", stream("rb"), true},
      {"a C stream updating", stream("r+b"), false},
      {"a C stream writing", stream("ab"), false},
  };
  WriteMachineFile(path, BytesOf("program"));
  const HANDLE held =
      CreateFileA(path, GENERIC_READ, ReadShare, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (const Open& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.open(), c.allowed);
    if (c.tellsWhy) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
  }
  EXPECT_FALSE(DeleteFileA(path));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileExA(path, "C:\\WINDOWS\\moved.exe", 0)) << "a rename deletes the name";
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadMachineFile(path), BytesOf("program"));

  // Once the handle is closed, all of it is allowed again.
  EXPECT_TRUE(CloseHandle(held));
  for (const Open& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ", after the close");
    EXPECT_TRUE(c.open());
  }
  EXPECT_TRUE(MoveFileExA(path, "C:\\WINDOWS\\moved.exe", 0));
  EXPECT_EQ(sim::Events().back(), "file moved C:\\WINDOWS\\setup.exe to C:\\WINDOWS\\moved.exe");
  EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\moved.exe"), BytesOf("program"));
  EXPECT_FALSE(MachineFileExists(path));

  // A handle that shares deleting lets the file go, and a writer that lets
  // others read keeps readers out only when they deny it writing.
  const HANDLE shared = CreateFileA("C:\\WINDOWS\\moved.exe", GENERIC_WRITE, AllShare, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(shared, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA("C:\\WINDOWS\\moved.exe", GENERIC_READ, ReadShare, nullptr, OPEN_EXISTING,
                        0, nullptr),
            INVALID_HANDLE_VALUE)
      << "a reader that denies writing, with a writer open";
  EXPECT_TRUE(MoveFileExA("C:\\WINDOWS\\moved.exe", "C:\\WINDOWS\\again.exe", 0));
  EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\again.exe"));
  EXPECT_TRUE(CloseHandle(shared));
}

// OPEN_EXISTING opens only what is there; the last error says why not.
TEST_F(SimulatedFilesTest, OpenExistingAndTheLastError) {
  EXPECT_EQ(CreateFileA("C:\\WINDOWS\\none.exe", GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MachineFileExists("C:\\WINDOWS\\none.exe")) << "nothing made";
  WriteMachineFile("C:\\WINDOWS\\a.txt", BytesOf("a"));
  WriteMachineFile("C:\\WINDOWS\\b.txt", BytesOf("b"));
  EXPECT_FALSE(MoveFileExA("C:\\WINDOWS\\a.txt", "C:\\WINDOWS\\b.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExA("C:\\WINDOWS\\a.txt", "C:\\WINDOWS\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\b.txt"), BytesOf("a"));
}
