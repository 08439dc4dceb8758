// The driver's script: one step a line, in the order the program's windows
// must come (the steps and what each does are listed at the top of
// driver.cpp). It is read whole before the program starts; the loop
// (driver_loop.cpp) follows it.
#pragma once

#include <string>
#include <vector>

struct Step {
  enum class Kind { Press, Passes, Answer } kind;
  std::string button;  // Press: an identifier in decimal, or a button text;
                       // Answer: an identifier in decimal
  int line;
  bool checksCaption = false;
  std::string caption;  // with checksCaption: the caption the window must have
  std::string word;     // Answer: the word as written
};

// Reads the script at `path` into `steps`; false, with `error` saying why,
// when the file cannot be opened or a line is not a step.
bool ReadScript(const std::string& path, std::vector<Step>& steps, std::string& error);
