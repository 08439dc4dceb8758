// The transcript the driver writes, and the form its texts take there: UTF-8,
// as the system holds and draws them, with the characters that would break a
// line written as escapes. Every part of the driver writes through it, and
// the settings and the notes of opened pages (settings_report.cpp,
// open_note.cpp) use the same forms.
#pragma once

#include <cstdio>
#include <string>

// A file written line by line: a transcript, or the settings.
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

// The text with carriage return, line feed and tab written as \r, \n and \t,
// so that one control stays on one line.
std::string Escape(const std::string& text);

// `count` wide characters (-1: up to the terminator) in UTF-8.
std::string Utf8(const wchar_t* wide, int count);
