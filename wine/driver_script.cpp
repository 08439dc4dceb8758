// Reading the driver's script: comments and blank lines left out, every other
// line one step, and the words of answers turned into the identifiers of the
// buttons they name.
#include "wine/driver_script.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The identifier of the button an answer word names, or "" for no answer.
std::string AnswerButton(const std::string& word) {
  static const struct {
    const char* word;
    const char* button;
  } Words[] = {{"ok", "1"}, {"cancel", "2"}, {"yes", "6"}, {"no", "7"}};
  for (const auto& known : Words) {
    if (lstrcmpiA(word.c_str(), known.word) == 0) return known.button;
  }
  const bool number =
      !word.empty() && word.size() <= 5 && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      });
  return number ? word : "";
}

}  // namespace

bool ReadScript(const std::string& path, std::vector<Step>& steps, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open the script " + path;
    return false;
  }
  char buffer[1024];
  int number = 0;
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    ++number;
    std::string line = buffer;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    if (line == "passes") {
      steps.push_back({Step::Kind::Passes, "", number, false, "", ""});
    } else if (line.rfind("answer ", 0) == 0 && !AnswerButton(Trim(line.substr(7))).empty()) {
      const std::string word = Trim(line.substr(7));
      steps.push_back({Step::Kind::Answer, AnswerButton(word), number, false, "", word});
    } else if (line.rfind("press ", 0) == 0 && !Trim(line.substr(6)).empty()) {
      Step step{Step::Kind::Press, Trim(line.substr(6)), number, false, "", ""};
      const auto quote = step.button.find('"');
      if (quote != std::string::npos) {
        if (quote == 0 || step.button.size() - quote < 2 || step.button.back() != '"') {
          error = "script line " + std::to_string(number) + " is not a step: " + line;
          std::fclose(file);
          return false;
        }
        step.checksCaption = true;
        step.caption = step.button.substr(quote + 1, step.button.size() - quote - 2);
        step.button = Trim(step.button.substr(0, quote));
      }
      steps.push_back(step);
    } else {
      error = "script line " + std::to_string(number) + " is not a step: " + line;
      std::fclose(file);
      return false;
    }
  }
  std::fclose(file);
  return true;
}
