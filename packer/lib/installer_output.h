// Where an installer file is written while it is made: in memory, for the
// tests, the fuzz corpus and the benchmark, or into a file of the host's,
// which the build command uses, so that no installer need be held whole.
//
// The installer writer (installer_writer.h) appends the image and the
// entries' stored bytes, cuts back an entry it stores another way after all,
// reads back what it wrote (to find stored bytes another entry shares, and
// for the checksum) and writes the image and the checksum over their places
// once the records are known.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "packer/lib/bytes.h"

namespace pack {

class InstallerOutput {
 public:
  virtual ~InstallerOutput() = default;

  virtual std::uint64_t Size() const = 0;
  // Adds `bytes` at the end.
  virtual void Append(std::span<const std::uint8_t> bytes) = 0;
  // Writes over bytes that are there already, from `at` on.
  virtual void Overwrite(std::uint64_t at, std::span<const std::uint8_t> bytes) = 0;
  // Fills `into` with the bytes from `at` on, which are there.
  virtual void Read(std::uint64_t at, std::span<std::uint8_t> into) = 0;
  // Drops everything from `size` on.
  virtual void Cut(std::uint64_t size) = 0;
};

class MemoryOutput : public InstallerOutput {
 public:
  std::uint64_t Size() const override { return bytes_.size(); }
  void Append(std::span<const std::uint8_t> bytes) override;
  void Overwrite(std::uint64_t at, std::span<const std::uint8_t> bytes) override;
  void Read(std::uint64_t at, std::span<std::uint8_t> into) override;
  void Cut(std::uint64_t size) override;

  // What was written, taken out.
  Bytes Take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

// A file opened for writing from its start (emptied), its appends gathered
// into pieces of a few hundred KiB before they are written. Throws
// std::runtime_error, naming the file, when it cannot be opened, written or
// read back (a full disk).
class FileOutput : public InstallerOutput {
 public:
  explicit FileOutput(std::filesystem::path path);
  ~FileOutput() override;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  std::uint64_t Size() const override { return written_ + pending_.size(); }
  void Append(std::span<const std::uint8_t> bytes) override;
  void Overwrite(std::uint64_t at, std::span<const std::uint8_t> bytes) override;
  void Read(std::uint64_t at, std::span<std::uint8_t> into) override;
  void Cut(std::uint64_t size) override;

  // Writes what is gathered and closes the file; throws as above when that
  // fails. Nothing may be written after it.
  void Close();

 private:
  void Flush();
  [[noreturn]] void Failed(const char* doing) const;

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t written_ = 0;  // bytes in the file itself
  Bytes pending_;              // appended, not written yet
};

}  // namespace pack
