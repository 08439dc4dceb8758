// How much the commands say, from the global -q and -v: quiet leaves on
// stdout only what was asked for (list's listing), verbose names every step
// of the work on stderr.
#pragma once

#include <cstdio>
#include <string>

namespace pack {

enum class Verbosity { Quiet, Normal, Verbose };

inline Verbosity verbosity = Verbosity::Normal;

// A step of the work, told with -v.
inline void Step(const std::string& what) {
  if (verbosity == Verbosity::Verbose) std::fprintf(stderr, "saverpack: %s\n", what.c_str());
}

}  // namespace pack
