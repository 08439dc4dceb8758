// Where the program's libraries may come from. An installer is often run from
// a downloads folder, where a planted library of a system name must not be
// picked up: the first thing WinMain does is narrow the library search to the
// system directory, before anything can load a library.
#pragma once

// Narrows the search for libraries loaded from now on to the system
// directory; on systems without that choice, the current folder at least
// leaves the search. On the host the simulated machine records it:
//   library search narrowed to the system directory
void NarrowLibrarySearch();
