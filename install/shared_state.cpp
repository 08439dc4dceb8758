// The storage of the items that the stages of a run share.
#include "install/shared_state.h"

char TitleBuffer[TitleBufferSize];
char ScreenSaverFileName[MAX_PATH];
DWORD TotalInstalledBytes;
