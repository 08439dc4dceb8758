// The library search on the simulated machine: nothing is loaded from a
// folder here, so the narrowing is only recorded, for the tests that check it
// comes first.
#include "platform/library_search.h"

#include "platform/host/machine_state.h"

void NarrowLibrarySearch() {
  sim::RecordEvent("library search narrowed to the system directory");
}
