// The numbers of the installer program's resources, in one place: the
// resource script (installer.rc) that makes them and the code that asks for
// them include this header. The simulated machine knows none of them: it
// takes the program's dialogs and icon from the program's own file.
//
// The resource compiler reads only the #defines; the code takes the typed
// names below them.
#ifndef SAVERKIT_RESOURCE_NUMBERS_H
#define SAVERKIT_RESOURCE_NUMBERS_H

#define IDI_PROGRAM 101        // the main window class's icon
#define IDD_INSTALL 103        // the installation dialog
#define IDC_INSTALL_TEXT 1001  //   its "Installing <title>" text
#define IDD_CLOSING 104        // the closing dialog
#define IDD_TEXT 106           // the dialog that shows the payload's text
#define IDC_TEXT 1009          //   its read-only edit control

#ifndef RC_INVOKED
inline constexpr int ProgramIcon = IDI_PROGRAM;
inline constexpr int InstallDialogResource = IDD_INSTALL;
inline constexpr int InstallTextControl = IDC_INSTALL_TEXT;
inline constexpr int ClosingDialogResource = IDD_CLOSING;
inline constexpr int TextDialogResource = IDD_TEXT;
inline constexpr int TextControl = IDC_TEXT;
#endif

#endif
