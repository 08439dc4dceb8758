// The payload's text shown for acceptance: the text read into global memory
// and the dialog that shows it.
#include "shell/text_dialog.h"

#include "payload/payload.h"
#include "payload/payload_locator.h"
#include "platform/global_memory.h"
#include "shell/dialog_placement.h"

int ShowPayloadText(HINSTANCE instance) {
  int result = 1;
  const HFILE payload = OpenPayload();
  if (payload == HFILE_ERROR) return 1;
  WORD textLength = 0;
  if (ReadTextLength(payload, &textLength) && textLength != 0) {
    // One byte more than the text, zero-filled: the text stays terminated.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, textLength + 1u);
    if (block != nullptr) {
      char* text = static_cast<char*>(GlobalLock(block));
      if (text != nullptr) {
        if (_lread(payload, text, textLength) == textLength) {
          result = DialogBoxParamA(instance, MAKEINTRESOURCEA(TextDialogResource), nullptr,
                                   TextDialogProc, reinterpret_cast<LPARAM>(text)) == IDOK
                       ? 1
                       : 0;
        }
        GlobalUnlock(block);
      }
      GlobalFree(block);
    }
  }
  _lclose(payload);
  return result;
}

INT_PTR CALLBACK TextDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetDlgItemTextA(dialog, TextControl, reinterpret_cast<LPCSTR>(lParam));
      CentreDialog(dialog);
      const HWND text = GetDlgItem(dialog, TextControl);
      SetFocus(text);
      // Once initialisation is over, nothing of the text is selected.
      PostMessageA(text, EM_SETSEL, static_cast<WPARAM>(-1), 0);
      return FALSE;
    }
    case WM_COMMAND:
      return EndOnClosingCommand(dialog, wParam);
    default:
      return FALSE;
  }
}
