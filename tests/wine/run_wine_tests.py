#!/usr/bin/env python3
"""The Windows end-to-end tests: the real installer under Wine.

The installer stub, the driver and the recorder are built for Windows with
mingw-w64 (a nested CMake configuration with the toolchain file); saverpack
packs installers from the stub and files made here; each case runs one or
more installers in its own copy of a Wine prefix, answered by wine-driver.exe,
and is then checked from Linux: the driver's transcript (every window, its
texts and buttons, what was pressed, the exit code), the files in the Windows
directory and DataFolder byte for byte, INSTALL.LOG, the uninstall key
(`wine reg query`), the active screen saver setting, the screen saving switch,
and what was started (the recorder's notes). Runs that must install nothing
(Cancel, an installer file cut short, the bare stub) are checked against the
template prefix's state, and so is the machine after the project's
uninstaller has run: its registered command is started as the system starts
it, and the driver follows the programs it starts (its copy in the temporary
folder, which removes the rest, and the command that removes that copy).
One installer is signed as an author signs it (osslsigncode, with a
certificate made for the run and removed with it): the screen saver and the
uninstaller before packing, the installer after; its signature must verify,
saverpack test must find it sound and it must install whole.

One Xvfb serves the whole run; one template prefix is made per run (wineboot,
then the settings below) and every case gets a copy of it. Without Wine,
32-bit Wine or Xvfb the run fails: a machine that cannot run these tests must
not pass them.

  run_wine_tests.py --source DIR --windows-build DIR --saverpack FILE
                    --work DIR [--keep] [CASE...]

--keep leaves every case's prefix in the
work folder; a failed case's prefix is always left there.
"""

import argparse
import concurrent.futures
import fcntl
import json
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The display, the prefixes and the driver's transcripts, shared with
# saverpack try --wine.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "wine"))
import media_samples  # noqa: E402
from saverkit_wine import (DESKTOP_KEY, HOOK, PREFIX_SETTINGS, STEP_TIMEOUT,  # noqa: E402
                           UNINSTALL_KEY, WINDOWS, Display, Failure, Prefix, block_field,
                           escape, log, make_prefix, parse_transcript, run_checked)

# Seconds for the programs a program started to end after it, and for the
# wineserver to follow: what cleans up after the uninstaller.
PROCESSES_SETTLE = 30
TOOLS = r"C:\tools"
RECORDS = "recorder"  # C:\recorder, where recorder.exe writes its notes

# The installer's fixed texts, as a person sees them.
CAPTION = "{title} Setup"
CONFIRMATION = (
    'Install the screen saver "{title}" into C:\\WINDOWS?\\n\\n'
    "It takes {size} bytes of disk space."
)
COMPLETION = "Installed into C:\\windows\\"
UNPLAYABLE_CAPTION = "Missing media support"
UNPLAYABLE = (
    "This computer cannot play these kinds of media files yet:\\r\\n\\r\\n"
    "{extensions}\\r\\nThe screen saver is installed but not made active, as it could not "
    "show them. Choose OK to open a page where you can get what plays them."
)
DOWNLOAD_PAGE = "https://support.microsoft.com/windows"
EXISTING_CAPTION = "Screen saver found"
EXISTING = "A screen saver named {title}.scr is already installed.\\n\\nDo you want to replace it?"
DAMAGED_CAPTION = "Screen Saver Setup"
DAMAGED = ("This installer file is damaged or incomplete, so nothing has been installed.\\n\\n"
           "Please download it again.")
# The uninstaller's texts.
UNINSTALL_CAPTION = "{title} Uninstall"
UNINSTALL_QUESTION = 'Remove the screen saver "{title}" and all of its files?'
UNINSTALL_REPORT = 'The screen saver "{title}" has been removed.\\r\\n\\r\\nRemoved:\\r\\n{files}'

# The ANSI code page of the installers' texts, and of Wine's prefixes here.
CODE_PAGE = "cp1252"

SW_SHOWMAXIMIZED = "3"
SW_SHOW = "5"
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7

# What the template prefix is given on top of a person's prefix: the
# recorder as the opener of web addresses.
TEMPLATE_SETTINGS = PREFIX_SETTINGS + r"""
[HKEY_CLASSES_ROOT\http\shell\open\command]
@="\"C:\\tools\\recorder.exe\" \"%1\""

[HKEY_CLASSES_ROOT\https\shell\open\command]
@="\"C:\\tools\\recorder.exe\" \"%1\""
"""


# ---------------------------------------------------------------------------
# The machine: tools, the Windows build, the display.


def require_tools():
    missing = [tool for tool in ("wine", "wineserver", "Xvfb", "osslsigncode", "openssl")
               if shutil.which(tool) is None]
    if missing:
        raise Failure(
            "missing: %s (Debian: dpkg --add-architecture i386; apt-get install wine "
            "wine32:i386 xvfb osslsigncode openssl; scripts/test.sh installs them)"
            % ", ".join(missing)
        )


def windows_programs(build):
    """The Windows programs by name, where the Windows build in `build` makes
    them."""
    return {
        "stub": build / "shell" / "saverkit-setup-stub.exe",
        "uninstaller": build / "uninstall" / "saverkit-uninstall.exe",
        "driver": build / "wine" / "wine-driver.exe",
        "hook": build / "wine" / HOOK,
        "recorder": build / "tests" / "wine" / "recorder" / "recorder.exe",
        "meddler": build / "tests" / "wine" / "meddler" / "meddler.exe",
        "late dialog": build / "tests" / "wine" / "late_dialog" / "late-dialog.exe",
        "sample saver": build / "saver" / "saverkit-sample.scr",
    }


def build_windows_programs(source, build):
    """Configures (once) and builds the Windows programs; returns their paths."""
    toolchain = source / "cmake" / "mingw-i686.cmake"
    if not (build / "CMakeCache.txt").exists():
        command = ["cmake", "-S", str(source), "-B", str(build),
                   "-DCMAKE_TOOLCHAIN_FILE=%s" % toolchain, "-DCMAKE_BUILD_TYPE=MinSizeRel"]
        if shutil.which("ninja"):
            command += ["-G", "Ninja"]
        run_checked(command, "configuring the Windows build")
    run_checked(["cmake", "--build", str(build), "--target", "saver-setup-stub", "saver-uninstall",
                 "wine-driver", "recorder", "meddler", "late-dialog", "sample-saver"],
                "building the Windows programs")
    programs = windows_programs(build)
    for name, path in programs.items():
        if not path.is_file():
            raise Failure("the Windows build made no %s (%s)" % (name, path))
    return programs


# The only libraries the installer stub and the uninstaller may import:
# system libraries that every Windows has, found in the system directory
# whatever lies beside the program. The media control interface (WINMM) is
# loaded at run time by its full path, never imported.
SYSTEM_IMPORTS = {"ADVAPI32.DLL", "GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "SHELL32.DLL",
                  "USER32.DLL"}


def check_imports(program):
    """Fails unless the program's import table names system libraries only."""
    result = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(program)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise Failure("cannot read the import table of %s:\n%s"
                      % (program.name, result.stdout[-2000:]))
    imported = {line.split(":", 1)[1].strip().upper()
                for line in result.stdout.splitlines() if "DLL Name:" in line}
    if not imported or not imported <= SYSTEM_IMPORTS:
        raise Failure("%s imports %s; only %s may be imported"
                      % (program.name, ", ".join(sorted(imported)) or "nothing",
                         ", ".join(sorted(SYSTEM_IMPORTS))))
    log("%s imports %s" % (program.name, ", ".join(sorted(imported))))


def records(prefix):
    """The recorder's notes, in the order they were written."""
    folder = prefix.drive / RECORDS
    notes = []
    if folder.is_dir():
        for path in sorted(folder.glob("*.txt"), key=lambda p: int(p.stem)):
            note = {}
            for line in path.read_bytes().decode("latin-1").split("\r\n"):
                if ": " in line:
                    name, value = line.split(": ", 1)
                    note[name] = value
                elif line.endswith(":"):
                    note[line[:-1]] = ""
            notes.append(note)
    return notes


# The programs of windows_programs' that the template holds, by the names
# they have there.
TEMPLATE_PROGRAMS = {"driver": "wine-driver.exe", "hook": HOOK, "recorder": "recorder.exe",
                     "meddler": "meddler.exe", "late dialog": "late-dialog.exe"}


def make_template(path, display, home, programs):
    """Makes the template prefix; returns its installation_state and its
    temporary folder (%TEMP%, a C: path)."""
    prefix = make_prefix(path, display, home,
                         {there: programs[name] for name, there in TEMPLATE_PROGRAMS.items()},
                         TEMPLATE_SETTINGS)
    # Read while its wineserver still runs, which saves starting it again.
    state = installation_state(prefix)
    temp_code, temp = prefix.wine("cmd", "/c", "echo %TEMP%")
    prefix.stop()
    temp = temp.strip()
    if (temp_code != 0 or not temp.upper().startswith("C:\\")
            or not prefix.host_path(temp).is_dir()):
        raise Failure("the template prefix has no temporary folder: %r" % temp)
    return state, temp


# ---------------------------------------------------------------------------
# Inputs and installers.


def make_inputs(folder):
    """Small media files of real formats, and one that nothing plays."""
    folder.mkdir(parents=True, exist_ok=True)
    files = {}
    for name, data in (("chime.wav", media_samples.wav()), ("tune.mid", media_samples.midi()),
                       ("sky.avi", media_samples.avi())):
        files[name] = folder / name
        files[name].write_bytes(data)
    # Bytes of no format, under extensions that no media device knows.
    for name, seed in (("odd.xyz", 1), ("more.xyz", 2), ("strange.qqq", 3)):
        path = folder / name
        path.write_bytes(bytes((i * 7 + seed) % 256 for i in range(1024)))
        files[name] = path
    text = folder / "text.txt"
    text.write_bytes(b"Northern Lights draws slow curtains of light.\r\n\r\n"
                     b"It is free to share.\r\n")
    files["text"] = text
    for name, body in (("companion.dat", b"companion data\r\n" * 10),
                       ("companion2.dat", b"the second companion\r\n" * 3)):
        path = folder / name
        path.write_bytes(body)
        files[name] = path
    return files


class Installer:
    """An installer file and what it carries, in catalogue order."""

    def __init__(self, path, title, text, entries, numbering_base):
        self.path = path
        self.title = title
        self.text = text
        self.entries = entries  # (role, source file, media name, kind)
        self.numbering_base = numbering_base

    def installed_bytes(self):
        return sum(source.stat().st_size for _, source, _, _ in self.entries)

    def targets(self):
        """(Windows path, source file) of every entry, as the installer names them."""
        data = self.data_folder()
        targets = []
        for index, (role, source, name, kind) in enumerate(self.entries):
            if role == "saver":
                path = "%s\\%s.scr" % (WINDOWS, self.title)
            elif role == "companion":
                path = "%s\\%s.dat" % (data, self.title)
            elif role == "uninstaller":
                path = data + "\\UNINSTAL.EXE"
            else:
                prefix = {"_": "\\Media_", "0": "\\Media"}.get(kind, "\\Extra")
                path = "%s%s%04d%s" % (data, prefix, self.numbering_base + index - 3, name)
            targets.append((path, source))
        return targets

    def data_folder(self):
        return "%s\\Savers\\Data\\%s" % (WINDOWS, self.title)

    def log_lines(self):
        return b"".join(path.encode(CODE_PAGE) + b"\r\n" for path, _ in self.targets())


def pack(saverpack, stub, out, title, text, saver, companion, uninstaller, media,
         numbering_base=1, storage=None):
    """Packs an installer with saverpack build; media: (file, kind or None)."""
    command = [str(saverpack), "build", "--stub", str(stub), "--title", title, "--text",
               str(text), "--saver", str(saver), "--companion", str(companion),
               "--uninstaller", str(uninstaller), "--numbering-base", str(numbering_base)]
    entries = [("saver", saver, "", "_"), ("companion", companion, "", "_"),
               ("uninstaller", uninstaller, "", "_")]
    for path, kind in media:
        command += ["--media", str(path) + ("," + kind if kind else "")]
        entries.append(("media", path, path.name, kind or "_"))
    if storage:
        command.append("--" + storage)
    command += ["-o", str(out)]
    run_checked(command, "saverpack build of " + out.name)
    return Installer(out, title, text.read_bytes(), entries, numbering_base)


def check_program_check(saverpack, programs, work):
    """saverpack build takes the build's GUI programs for the screen saver and
    refuses its console one, naming what it is."""
    for name, accepted in (("recorder", True), ("uninstaller", True), ("driver", False)):
        out = work / ("as-saver-%s.exe" % name)
        command = [str(saverpack), "build", "--stub", str(programs["stub"]), "--title", "T",
                   "--saver", str(programs[name]), "--uninstaller", str(programs["uninstaller"]),
                   "-o", str(out)]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)
        if accepted and result.returncode != 0:
            raise Failure("saverpack build refused %s as the screen saver:\n%s"
                          % (name, result.stderr))
        if not accepted and (result.returncode != 1 or "a console program" not in result.stderr
                             or out.exists()):
            raise Failure("saverpack build took the console program %s as the screen saver "
                          "(status %d):\n%s" % (name, result.returncode, result.stderr))


def cut_in_last_entry(saverpack, installer, out):
    """A copy of the installer file that ends halfway through its last entry's
    bytes: the catalogue and every other entry are whole."""
    listing = run_checked([str(saverpack), "list", str(installer.path)],
                          "saverpack list of " + installer.path.name)
    rows = re.findall(r"^\s*\d+\s+\w+\s+(\d+)\s+(\d+)\s", listing, re.MULTILINE)
    data = installer.path.read_bytes()
    if not rows or int(rows[-1][1]) < 2 or sum(map(int, rows[-1])) > len(data):
        raise Failure("cannot find the last entry of %s in:\n%s" % (installer.path, listing))
    offset, stored = (int(n) for n in rows[-1])
    out.write_bytes(data[:offset + stored // 2])
    return out


def under_numeric_type(installer, out):
    """A copy of the installer file made sound in a way the packer does not
    make it: its payload's resource type is the number 1 rather than the
    packer's name (still the first resource, now the first of the numbered
    ones) and its CheckSum is 0."""
    data = bytearray(installer.path.read_bytes())
    (pe_header,) = struct.unpack_from("<I", data, 0x3C)
    (sections,) = struct.unpack_from("<H", data, pe_header + 6)
    table = pe_header + 24 + 224
    raw = None
    for at in range(table, table + 40 * sections, 40):
        if data[at:at + 8].rstrip(b"\0") == b".rsrc":
            (raw,) = struct.unpack_from("<I", data, at + 20)
    if raw is None:
        raise Failure("%s has no .rsrc section" % installer.path)
    named, numbered = struct.unpack_from("<HH", data, raw + 12)
    (first_type,) = struct.unpack_from("<I", data, raw + 16)
    if named != 1 or not first_type & 0x80000000:
        raise Failure("the payload of %s is not the one named resource type" % installer.path)
    struct.pack_into("<HHI", data, raw + 12, named - 1, numbered + 1, 1)
    struct.pack_into("<I", data, pe_header + 24 + 64, 0)
    out.write_bytes(bytes(data))
    return Installer(out, installer.title, installer.text, installer.entries,
                     installer.numbering_base)


class Signer:
    """A throwaway code-signing certificate and its key, made for this run in
    `folder` (a temporary folder of the run's own), and what signs and
    verifies with them as an author would: osslsigncode."""

    def __init__(self, folder):
        self.key = folder / "signer-key.pem"
        self.certificate = folder / "signer-certificate.pem"
        run_checked(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                     "-subj", "/CN=saverkit test signer", "-keyout", str(self.key),
                     "-out", str(self.certificate)], "making a test certificate")

    def sign(self, program, out):
        # The work folder is kept from run to run, and osslsigncode will not
        # write over a file.
        out.unlink(missing_ok=True)
        run_checked(["osslsigncode", "sign", "-certs", str(self.certificate), "-key",
                     str(self.key), "-n", "saverkit test", "-h", "sha256", "-in", str(program),
                     "-out", str(out)], "signing " + program.name)
        return out

    def verify(self, program):
        """osslsigncode's status and report on `program`'s signature, trusting
        only the test certificate."""
        result = subprocess.run(["osslsigncode", "verify", "-CAfile", str(self.certificate),
                                 "-in", str(program)], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        return result.returncode, result.stdout


def pe_checksum_field(path):
    """The CheckSum of the PE optional header of the file at `path`."""
    data = path.read_bytes()
    (pe_header,) = struct.unpack_from("<I", data, 0x3C)
    return struct.unpack_from("<I", data, pe_header + 24 + 64)[0]


# ---------------------------------------------------------------------------
# Transcripts.


class Window:
    """A window the driver is expected to meet, and what it does there."""

    def __init__(self, caption, children, press=None, focus=None, centred=False,
                 selection=False, picture_note=None):
        self.caption = caption
        self.children = children
        self.press = press  # a button identifier; None: the window closes by itself
        self.focus = focus
        self.centred = centred  # placed by the installer's own centring rule
        self.selection = selection  # report the focused edit control's selection
        self.picture_note = picture_note  # what the driver says of its picture

    def script_line(self):
        """The driver's step; a press only in a window of this caption, so that
        an unexpected window stops the program unanswered."""
        return "passes" if self.press is None else 'press %d "%s"' % (self.press, self.caption)

    def lines(self):
        """The block as the driver writes it, normalised (see normalise_block)."""
        lines = ['window: "%s" (#32770)' % self.caption]
        lines += sorted("  " + child for child in self.children)
        if self.press is not None:
            lines.append("  focus: %s" % self.focus)
            if self.selection:
                lines.append("  selection: none")
        if self.picture_note:
            lines.append("  screenshot note: " + self.picture_note)
        if self.press is not None:
            button = [c for c in self.children if c.startswith("Button %d:" % self.press)]
            label = button[0].split(": ", 1)[1].strip('"').replace("&", "") if button else "?"
            lines.append("  pressed: %d %s" % (self.press, label))
        else:
            lines.append("  closed by itself")
        return lines


def message_box(caption, text, buttons, icon, press=IDOK):
    """icon: the system icon's name as the driver writes it, or None."""
    children = ['Static 65535: "%s"' % text,
                "Static *: (%s)" % ("icon: " + icon if icon else "no icon")]
    names = {IDOK: "OK", IDCANCEL: "Cancel", IDYES: "&Yes", IDNO: "&No"}
    children += ['Button %d: "%s"' % (b, names[b]) for b in buttons]
    return Window(caption, children, press=press, focus=buttons[0])


def confirmation(installer, press=IDOK):
    text = CONFIRMATION.format(title=installer.title,
                               size="{:,}".format(installer.installed_bytes()))
    return message_box(CAPTION.format(title=installer.title), text, [IDOK, IDCANCEL],
                       "information", press=press)


def text_dialog(installer, press=IDOK):
    return Window("Before You Install", [
        'Static -1: "Please read the following text. Choose Accept to install the screen '
        'saver, or Cancel to stop Setup."',
        'Edit 1009: "%s"' % escape(installer.text.decode(CODE_PAGE)),
        'Button 1: "&Accept"', 'Button 2: "Cancel"'],
        press=press, focus=1009, centred=True, selection=True)


def installation_dialog(installer):
    return Window(CAPTION.format(title=installer.title), [
        "Static -1: (icon)", 'Static 1001: "Installing %s"' % installer.title,
        'Static -1: "Please wait while the files are copied."'], centred=True)


def completion(installer):
    return message_box(CAPTION.format(title=installer.title), COMPLETION, [IDOK], "warning")


def closing_dialog():
    return Window("Setup Finished", [
        "Static -1: (icon)", 'Static -1: "Setup has finished."',
        'Static -1: "Thank you for installing this screen saver."',
        'Button 1: "OK"', 'Button 2: "Close"'], press=IDOK, focus=1, centred=True)


def uninstall_question(installer):
    return message_box(UNINSTALL_CAPTION.format(title=installer.title),
                       UNINSTALL_QUESTION.format(title=installer.title), [IDYES, IDNO],
                       "question", press=IDYES)


def uninstall_report(installer):
    """The final message of a removal that took everything: the names of the
    files removed, the original uninstaller first (its copy deletes it as
    soon as it has ended), then those of the log in its order, then the log."""
    names = [path.rsplit("\\", 1)[1] for path, _ in installer.targets()]
    names = ["UNINSTAL.EXE"] + [n for n in names if n != "UNINSTAL.EXE"] + ["INSTALL.LOG"]
    text = UNINSTALL_REPORT.format(title=installer.title,
                                   files="".join(n + "\\r\\n" for n in names))
    return message_box(UNINSTALL_CAPTION.format(title=installer.title), text, [IDOK],
                       "information")


def existing_question(installer, press):
    return message_box(EXISTING_CAPTION, EXISTING.format(title=installer.title),
                       [IDYES, IDNO], "question", press=press)


def damaged_file_box():
    return message_box(DAMAGED_CAPTION, DAMAGED, [IDOK], "error")


def full_run_windows(installer):
    return [confirmation(installer), text_dialog(installer), installation_dialog(installer),
            completion(installer), closing_dialog()]


def normalise_block(block):
    """A block without what varies: the number, the place, the screenshot name,
    the number of its process, a message box's icon identifier (the
    platform's own), the order of the children (the platform's for a message
    box) and a selection that is empty."""
    head = re.sub(r"^window \d+: ", "window: ", block[0])
    children, tail = [], []
    for line in block[1:]:
        if line.startswith(("  place: ", "  screenshot: ", "  not shown", "  gone before the",
                            "  process: ")):
            continue
        if line.startswith("  selection: "):
            start, end = line[13:].split("-")
            tail.append("  selection: none" if start == end else line)
        elif line.startswith(("  focus: ", "  screenshot note: ", "  pressed: ",
                              "  closed by itself")):
            tail.append(line.replace('"', "") if line.startswith("  pressed: ") else line)
        else:
            children.append(re.sub(r"^  Static \d+: \((no icon|icon: \w+)\)$",
                                   r"  Static *: (\1)", line))
    return [head] + sorted(children) + tail


# ---------------------------------------------------------------------------
# Checks.


class Checks:
    """The failures of one case; every check names what it looked at."""

    def __init__(self):
        self.failures = []

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition

    def equal(self, got, expected, what):
        return self.expect(got == expected, "%s:\n      got      %r\n      expected %r"
                           % (what, got, expected))


def run_installer(prefix, installer_file, windows, name, checks, program_folder="."):
    """Runs a copy of `installer_file` under the driver and checks the
    transcript against `windows`; returns the run's folder and the parsed
    window blocks. The copy lies in `program_folder` below the run's folder."""
    run = prefix.drive / "runs" / name
    (run / program_folder).mkdir(parents=True)
    shutil.copy(installer_file, run / program_folder / "installer.exe")
    program = "C:\\runs\\%s\\%s\\installer.exe" % (name, program_folder.replace("/", "\\"))
    blocks, _ = drive(prefix, [program], windows, name, checks)
    return run, blocks


def run_command(prefix, command, windows, name, checks):
    """Runs a whole command line under the driver, as the system starts one,
    and checks the transcript against `windows`, which may come from programs
    it starts; returns the window blocks and those programs (see
    parse_transcript). Their ends are awaited too, with a short limit."""
    (prefix.drive / "runs" / name).mkdir(parents=True)
    return drive(prefix, ["--command-line", command], windows, name, checks,
                 settle=PROCESSES_SETTLE)


def drive(prefix, target, windows, name, checks, settle=STEP_TIMEOUT):
    """Runs the driver in C:\\runs\\<name> on `target` (its arguments after the
    transcript), waits until the prefix has settled and checks the transcript
    against `windows`; returns the window blocks and the programs started by
    the driver's program."""
    run = prefix.drive / "runs" / name
    (run / "script.txt").write_text("".join(w.script_line() + "\r\n" for w in windows))
    folder = "C:\\runs\\" + name
    code, output = prefix.wine(TOOLS + r"\wine-driver.exe", folder + r"\script.txt",
                               folder + r"\transcript.txt", *target)
    checks.expect(prefix.wait(settle),
                  "%s: the programs were still running %d s after the driver" % (name, settle))
    transcript_path = run / "transcript.txt"
    transcript = transcript_path.read_text("utf-8") if transcript_path.exists() else ""
    screen, blocks, exit_code, errors, processes = parse_transcript(transcript)
    what = "%s: transcript %s" % (name, transcript_path)
    checks.equal(errors, [], what + ": driver errors")
    checks.equal(code, 0, what + ": driver exit code (output: %s)" % output.strip()[-300:])
    checks.equal(len(blocks), len(windows), what + ": number of windows")
    for number, (block, window) in enumerate(zip(blocks, windows), 1):
        checks.equal(normalise_block(block), window.lines(), "%s: window %d" % (what, number))
        if window.centred and screen is not None:
            checks.expect(is_centred(block_field(block, "place"), screen),
                          "%s: window %d is not centred by the rule x = screen/2 - width/2: %s"
                          % (what, number, block_field(block, "place")))
    checks.equal(exit_code, 0, what + ": the program's exit code")
    return blocks, processes


def is_centred(place, screen):
    match = re.fullmatch(r"(-?\d+),(-?\d+) (\d+)x(\d+)", place or "")
    if not match:
        return False
    x, y, width, height = (int(n) for n in match.groups())
    return x == screen[0] // 2 - width // 2 and y == screen[1] // 2 - height // 2


def check_installed(prefix, installers, checks):
    """Every file of the last installer byte for byte, every earlier file
    still there, nothing else in DataFolder, and the log of all runs."""
    last = installers[-1]
    expected = {}
    for installer in installers:
        for path, source in installer.targets():
            expected[path] = source
    for path, source in expected.items():
        host = prefix.host_path(path)
        if checks.expect(host.is_file(), "missing: " + path):
            checks.expect(host.read_bytes() == source.read_bytes(),
                          "%s differs from %s" % (path, source))
    data = prefix.host_path(last.data_folder())
    names = sorted(p.name for p in data.iterdir()) if data.is_dir() else []
    wanted = sorted({prefix.host_path(p).name for p in expected if p.startswith(
        last.data_folder() + "\\")} | {"INSTALL.LOG"})
    checks.equal(names, wanted, "the files in DataFolder")
    log_path = prefix.host_path(last.data_folder() + "\\INSTALL.LOG")
    log_bytes = log_path.read_bytes() if log_path.is_file() else b""
    checks.equal(log_bytes, b"".join(i.log_lines() for i in installers), "INSTALL.LOG")


def check_registration(prefix, installer, checks):
    values = prefix.registry_values(UNINSTALL_KEY + "\\" + installer.title)
    if not checks.expect(values is not None, "no uninstall key for " + installer.title):
        return
    checks.equal(values.get("DisplayName"), ("REG_SZ", installer.title + " screen saver"),
                 "DisplayName")
    checks.equal(values.get("UninstallString"),
                 ("REG_SZ", '"%s\\UNINSTAL.EXE"' % installer.data_folder()), "UninstallString")


def installation_state(prefix):
    """What an installation changes outside DataFolder: the screen savers in
    the Windows directory, the uninstall entries, the desktop settings (the
    active screen saver, the switch) and system.ini."""
    windows = prefix.host_path(WINDOWS)
    uninstall = prefix.registry_key(UNINSTALL_KEY)
    return {
        "screen savers in the Windows directory":
            sorted(p.name for p in windows.iterdir() if p.suffix.lower() == ".scr"),
        "uninstall entries": uninstall[1] if uninstall else None,
        "the desktop settings": prefix.registry_values(DESKTOP_KEY),
        "system.ini": (windows / "system.ini").read_bytes(),
    }


def check_nothing_installed(prefix, pristine, checks):
    """The state of a fresh prefix (`pristine`, installation_state of the
    template), no Savers folder, nothing started."""
    state = installation_state(prefix)
    for what, before in pristine.items():
        checks.equal(state[what], before, what)
    checks.expect(not prefix.host_path(WINDOWS + "\\Savers").exists(),
                  "a Savers folder was made")
    checks.equal(records(prefix), [], "programs started")


def check_activation(prefix, installer, checks):
    """The active screen saver is the installed one by its short path, screen
    saving is on, and returns that short path."""
    desktop = prefix.registry_values(DESKTOP_KEY) or {}
    checks.equal(desktop.get("ScreenSaveActive"), ("REG_SZ", "1"), "ScreenSaveActive")
    setting = desktop.get("SCRNSAVE.EXE", ("", ""))[1]
    checks.expect(re.fullmatch(r"C:\\windows\\[^\\ .]{1,8}\.scr", setting, re.IGNORECASE),
                  "SCRNSAVE.EXE is not a short path in C:\\windows: %r" % setting)
    checks.expect(setting.lower() != ("%s\\%s.scr" % (WINDOWS, installer.title)).lower(),
                  "SCRNSAVE.EXE is the long path: %r" % setting)
    ini = (prefix.drive / "windows" / "system.ini").read_text("latin-1")
    written = re.findall(r"^SCRNSAVE\.EXE=(.*?)\r?$", ini, re.MULTILINE | re.IGNORECASE)
    checks.expect(all(value == setting for value in written),
                  "system.ini names another screen saver: %r" % written)
    return setting


def check_saver_started(note, installer, setting, checks):
    """One start of the installed screen saver: by the short path of the
    active-saver setting, with no arguments, shown normally."""
    long_path = "%s\\%s.scr" % (WINDOWS, installer.title)
    checks.equal(note.get("long program", "").lower(), long_path.lower(),
                 "the started program (long form)")
    checks.equal(note.get("command line"), setting, "the screen saver's command line")
    checks.equal(note.get("arguments"), "", "the screen saver's arguments")
    checks.equal(note.get("show command"), SW_SHOW, "the screen saver's show command")


# ---------------------------------------------------------------------------
# Cases.


class Case:
    def __init__(self, name, what, run):
        self.name = name
        self.what = what
        self.run = run


def shown_by_driver(block):
    """What the user saw of a window in the driver's block: its caption, and
    its children as (class, identifier, text) with "(icon...)" for an icon
    and each button's label without its '&' marker."""
    caption = re.match(r'window \d+: "(.*)" \(', block[0]).group(1)
    children = []
    for line in block[1:]:
        child = re.fullmatch(r'  (\w+) (-?\d+|\*): (.*)', line)
        if child is None:
            continue
        kind, number, text = child.groups()
        if text.startswith("(icon: ") or text == "(no icon)":
            number = "*"  # a message box's icon: the platform's identifier
        if kind == "Button":
            text = text.replace("&", "")
        children.append((kind, number, text))
    return caption, sorted(children)


def shown_by_try(window):
    """The same from a window of `saverpack try --record`: a message box's
    text is the platform's static control 65535, its icon the one beside it
    (whose identifier is the platform's own), its buttons the platform's."""
    if window["kind"] == "message box":
        icon = "(icon: %s)" % window["icon"] if window["icon"] else "(no icon)"
        children = [("Static", "65535", '"%s"' % escape(window["text"])), ("Static", "*", icon)]
        ids = {"OK": IDOK, "Cancel": IDCANCEL, "Yes": IDYES, "No": IDNO}
        children += [("Button", str(ids[label]), '"%s"' % label) for label in window["buttons"]]
    else:
        children = [(c["class"], str(c["id"]), "(icon)" if c.get("icon") else
                     '"%s"' % escape(c["text"])) for c in window["controls"]]
        children += [("Button", str(b["id"]), '"%s"' % b["label"]) for b in window["buttons"]]
    return window["caption"], sorted(children)


def check_try_shows_the_same(context, installer, blocks, checks):
    """`saverpack try` on the same installer file, with the same answers and
    the Windows directory Wine has, must show what the driver saw under Wine,
    window by window: caption, texts, button labels and icons. The driver
    names a message box's icon by comparing pixels, and a dialog's icon only
    as "(icon)", which is what try says of it too."""
    record = context["work"] / "full-try.json"
    command = [str(context["saverpack"]), "try", str(installer.path), "--machine",
               str(context["work"] / "full-try-machine"), "--windows-dir", WINDOWS,
               "--record", str(record)] + ["--answer=ok"] * 4
    shutil.rmtree(context["work"] / "full-try-machine", ignore_errors=True)
    run_checked(command, "saverpack try of " + installer.path.name)
    windows = json.loads(record.read_text("utf-8"))["windows"]
    checks.equal(len(windows), len(blocks), "saverpack try: number of windows")
    for number, (block, window) in enumerate(zip(blocks, windows), 1):
        checks.equal(shown_by_try(window), shown_by_driver(block),
                     "saverpack try: window %d as Wine showed it" % number)


def case_full_run(context, prefix, checks):
    installer = context["full"]
    _, blocks = run_installer(prefix, installer.path, full_run_windows(installer), "full", checks)
    check_try_shows_the_same(context, installer, blocks, checks)
    check_installed(prefix, [installer], checks)
    check_registration(prefix, installer, checks)
    setting = check_activation(prefix, installer, checks)
    notes = records(prefix)
    if checks.equal(len(notes), 1, "programs started"):
        check_saver_started(notes[0], installer, setting, checks)


def case_non_ansi_path(context, prefix, checks):
    """An installer in a folder whose name the ANSI code page cannot hold (the
    path in ANSI form would hold '?' there) still finds its payload and
    installs everything."""
    installer = context["full"]
    run_installer(prefix, installer.path, full_run_windows(installer), "unicode", checks,
                  program_folder="Ωμέγα 下载")
    check_installed(prefix, [installer], checks)
    check_registration(prefix, installer, checks)


def stop_case(where):
    def run(context, prefix, checks):
        installer = context["full"]
        windows = [confirmation(installer, press=IDCANCEL if where == "confirmation" else IDOK)]
        if where == "text":
            windows.append(text_dialog(installer, press=IDCANCEL))
        run_installer(prefix, installer.path, windows, "stop", checks)
        check_nothing_installed(prefix, context["pristine"], checks)
    return run


def damaged_case(program):
    """The installer file context[program] is not whole: one box says so, OK
    ends the program, and nothing was installed."""
    def run(context, prefix, checks):
        run_installer(prefix, context[program], [damaged_file_box()], "damaged", checks)
        check_nothing_installed(prefix, context["pristine"], checks)
    return run


def case_signed(context, prefix, checks):
    """An installer signed after packing, from a screen saver and an
    uninstaller signed before it: the signature holds, saverpack test finds
    the file sound (the CheckSum that signing rewrote included), and it
    installs whole, the signed programs byte for byte."""
    installer, signer = context["signed"], context["signer"]
    code, report = signer.verify(installer.path)
    checks.equal(code, 0, "osslsigncode verify of the signed installer: " + report[-2000:])
    checks.expect(pe_checksum_field(installer.path) != 0,
                  "the signed installer has no CheckSum, so its check was not made")
    result = subprocess.run([str(context["saverpack"]), "test", str(installer.path)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    checks.equal(result.returncode, 0, "saverpack test of the signed installer: " + result.stdout)
    run_installer(prefix, installer.path, full_run_windows(installer), "signed", checks)
    check_installed(prefix, [installer], checks)
    check_registration(prefix, installer, checks)


def case_numeric_type(context, prefix, checks):
    """An installer whose payload is under a numeric resource type, with no
    CheckSum: the installer takes its first resource whatever its type, and
    installs it whole; saverpack test finds it sound."""
    installer = context["numeric"]
    checks.equal(pe_checksum_field(installer.path), 0, "the CheckSum of the numeric-type installer")
    result = subprocess.run([str(context["saverpack"]), "test", str(installer.path)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    checks.equal(result.returncode, 0, "saverpack test of the numeric-type installer: "
                 + result.stdout)
    run_installer(prefix, installer.path, full_run_windows(installer), "numeric", checks)
    check_installed(prefix, [installer], checks)
    check_registration(prefix, installer, checks)


def case_unplayable(context, prefix, checks):
    installer = context["unplayable"]
    before = context["pristine"]["the desktop settings"]
    windows = full_run_windows(installer)
    windows[3] = message_box(UNPLAYABLE_CAPTION,
                             UNPLAYABLE.format(extensions=".xyz\\r\\n.qqq\\r\\n"),
                             [IDOK, IDCANCEL], None)
    run_installer(prefix, installer.path, windows, "unplayable", checks)
    check_installed(prefix, [installer], checks)
    check_registration(prefix, installer, checks)
    checks.equal(prefix.registry_values(DESKTOP_KEY), before,
                 "the desktop settings (no active saver, no switch)")
    notes = records(prefix)
    if checks.equal(len(notes), 1, "programs started (the page only)"):
        note = notes[0]
        checks.equal(note.get("long program", "").lower(), (TOOLS + r"\recorder.exe").lower(),
                     "the opener of the page")
        checks.equal(note.get("arguments"), '"%s"' % DOWNLOAD_PAGE, "the page's address")
        checks.equal(note.get("show command"), SW_SHOWMAXIMIZED, "the page's show command")


def case_over_earlier(context, prefix, checks):
    first, second = context["full"], context["second"]
    run_installer(prefix, first.path, full_run_windows(first), "first", checks)
    run_installer(prefix, second.path, [existing_question(second, IDYES)]
                  + full_run_windows(second), "second", checks)
    check_installed(prefix, [first, second], checks)
    check_registration(prefix, second, checks)
    setting = check_activation(prefix, second, checks)
    notes = records(prefix)
    if checks.equal(len(notes), 2, "programs started (one per installation)"):
        for note in notes:
            check_saver_started(note, second, setting, checks)

    # A third start answered No changes nothing.
    log_path = prefix.host_path(second.data_folder() + "\\INSTALL.LOG")
    log_before = log_path.read_bytes() if log_path.is_file() else b""
    run_installer(prefix, second.path, [existing_question(second, IDNO)], "third", checks)
    checks.equal(log_path.read_bytes() if log_path.is_file() else b"", log_before,
                 "INSTALL.LOG after No")
    checks.equal(len(records(prefix)), 2, "programs started after No")


def case_held_file(context, prefix, checks):
    """The installer holds its own file for the whole run: while it waits at
    its confirmation, another program of the user (the meddler) can read the
    file, but opening it for writing and renaming it both fail, and the run
    then installs what the file held when it was checked."""
    installer = context["full"]
    name = "held_file"
    result = prefix.drive / "runs" / (name + "-meddler.txt")
    (prefix.drive / "runs").mkdir(exist_ok=True)
    # Started first, it waits for the confirmation to come.
    meddler = subprocess.Popen(
        ["wine", TOOLS + r"\meddler.exe", CAPTION.format(title=installer.title),
         "C:\\runs\\%s\\installer.exe" % name, "C:\\runs\\%s-meddler.txt" % name],
        env=prefix.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run, _ = run_installer(prefix, installer.path, full_run_windows(installer), name, checks)
    try:
        meddler.wait(STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        meddler.kill()
    lines = result.read_text().splitlines() if result.exists() else []
    checks.equal([line.split(" (")[0] for line in lines],
                 ["open for writing: refused", "rename: refused", "open for reading: allowed"],
                 "what another program could do with the installer file (%s)" % lines)
    checks.expect((run / "installer.exe").read_bytes() == installer.path.read_bytes(),
                  "the installer file changed")
    check_installed(prefix, [installer], checks)


def case_uninstall(context, prefix, checks):
    """A whole installation, then the registered uninstall command run as the
    system runs it, answered Yes and OK: the question comes from the installed
    UNINSTAL.EXE, the report from its copy, which the elevated uninstaller
    started from a new folder of its own in the Windows directory's temporary
    folder, and afterwards the machine is as it was before, but for screen
    saving, which is off, and nothing of the uninstaller is left in either
    temporary folder, its own folder gone too."""
    installer, pristine = context["uninstall"], context["pristine"]
    run_installer(prefix, installer.path, full_run_windows(installer), "install", checks)
    check_installed(prefix, [installer], checks)
    check_activation(prefix, installer, checks)
    # The command as the system finds it (full_run checks what it holds).
    command = (prefix.registry_values(UNINSTALL_KEY + "\\" + installer.title) or {}).get(
        "UninstallString", ("", ""))[1]
    temp = prefix.host_path(context["temp"])
    temp_before = sorted(p.name for p in temp.iterdir())
    windows_temp = prefix.host_path(WINDOWS + "\\temp")
    windows_temp_before = sorted(p.name for p in windows_temp.iterdir())

    blocks, processes = run_command(prefix, command, [uninstall_question(installer),
                                                      uninstall_report(installer)],
                                    "uninstall", checks)
    # The question comes from the installed program (process 1), the report
    # from a program it started, UNSxxxxx.EXE in a folder UNSxxxxx of the
    # Windows directory's temporary folder.
    shown_by = [block_field(block, "process") for block in blocks]
    checks.equal(shown_by[:1], ["1"], "the process of the question")
    reporter = processes.get(int(shown_by[-1] or 0), {}) if len(shown_by) == 2 else {}
    copy = reporter.get("path", "")
    copy_folder = WINDOWS.lower() + "\\temp\\uns"
    checks.expect(re.fullmatch(re.escape(copy_folder) + r"([0-9a-f]{5})\\uns\1\.exe", copy.lower())
                  is not None, "the report is not from a copy in a folder of its own in %s: %r "
                  "of %r" % (WINDOWS + "\\temp", shown_by, processes))
    for number, process in sorted(processes.items()):
        checks.equal(process.get("exit code"), 0, "the exit code of process %d (%s)"
                     % (number, process.get("path")))

    state = installation_state(prefix)
    for what in ("screen savers in the Windows directory", "uninstall entries", "system.ini"):
        checks.equal(state[what], pristine[what], what)
    desktop = dict(state["the desktop settings"] or {})
    checks.equal(desktop.pop("ScreenSaveActive", None), ("REG_SZ", "0"), "ScreenSaveActive")
    before = {name: value for name, value in (pristine["the desktop settings"] or {}).items()
              if name != "ScreenSaveActive"}
    checks.equal(desktop, before, "the desktop settings (no SCRNSAVE.EXE)")
    checks.expect(not prefix.host_path(WINDOWS + "\\Savers").exists(),
                  "the Savers folder is still there")
    checks.equal(sorted(p.name for p in temp.iterdir()), temp_before,
                 "the temporary folder " + context["temp"])
    checks.equal(sorted(p.name for p in windows_temp.iterdir()), windows_temp_before,
                 "the Windows directory's temporary folder (the copy's folder is gone)")
    checks.equal(len(records(prefix)), 1, "programs started (the screen saver, by the installer)")


def try_wine(context, prefix, name, answers, timeout=None):
    """saverpack try --wine on the full installer in the case's prefix, its
    pictures into <work>/<name>-screens; returns the completed process, the
    pictures' folder and the record."""
    screens = context["work"] / (name + "-screens")
    record = context["work"] / (name + ".json")
    record.unlink(missing_ok=True)
    command = [str(context["saverpack"]), "try", "--wine", str(context["full"].path),
               "--prefix", str(prefix.path), "--screenshots", str(screens),
               "--record", str(record)] + ["--answer=" + word for word in answers]
    if timeout is not None:
        command += ["--timeout", str(timeout)]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            timeout=STEP_TIMEOUT)
    shown = json.loads(record.read_text("utf-8")) if record.is_file() else {"windows": []}
    return result, screens, shown


def index_entries(screens):
    """The pictures and captions index.md lists, in its order."""
    index = screens / "index.md"
    text = index.read_text("utf-8") if index.is_file() else ""
    return re.findall(r"^\d+\. \[([^]]+)\]\([^)]+\): (.*) \(", text, re.MULTILINE)


def case_try_wine(context, prefix, checks):
    """The pictures of a whole installation, made by saverpack try --wine:
    one per screen, in order, named by their captions in index.md; what it
    shows is what the simulated try shows of the same installer, and its
    report names what the installation left."""
    installer = context["full"]
    result, screens, shown = try_wine(context, prefix, "try-wine", ["ok"] * 4)
    checks.equal(result.returncode, 0, "try --wine's status: " + result.stderr)
    captions = [window.caption for window in full_run_windows(installer)]
    pictures = sorted(p.name for p in screens.glob("*.png"))
    checks.equal(index_entries(screens), list(zip(pictures, captions)),
                 "the pictures index.md lists, and their captions")
    checks.equal([int(name[:2]) for name in pictures], list(range(1, len(captions) + 1)),
                 "one picture per screen, in order")
    for name in pictures:
        if checks.expect((screens / name).read_bytes().startswith(b"\x89PNG"),
                         name + " is no PNG"):
            colours = run_checked(["identify", "-format", "%k", str(screens / name)],
                                  "counting the colours of " + name)
            checks.expect(int(colours) > 1, name + " is all of one colour: not drawn")
    checks.equal([w["picture_note"] for w in shown["windows"]], [None] * len(shown["windows"]),
                 "what try --wine says of its pictures")
    simulated = context["work"] / "full-try.json"
    if checks.expect(simulated.is_file(), "no record of the simulated try (full_run makes it)"):
        expected = json.loads(simulated.read_text("utf-8"))["windows"]
        checks.equal([shown_by_try(w) for w in shown["windows"]],
                     [shown_by_try(w) for w in expected], "try --wine's windows against try's")
    for what in ("Northern Lights.scr", "Savers\\Data\\Northern Lights\\INSTALL.LOG",
                 "DisplayName = Northern Lights screen saver", "== dialog: Before You Install =="):
        checks.expect(what in result.stdout, "try --wine's output lacks %r:\n%s"
                      % (what, result.stdout))


def pixel(picture, x, y):
    """The colour of a pixel of a picture file, as RRGGBB."""
    return run_checked(["convert", str(picture), "-format", "%%[hex:p{%d,%d}]" % (x, y), "info:"],
                       "reading " + picture.name).strip()[:6].upper()


def case_late_dialog(context, prefix, checks):
    """A dialog that closes by itself after a long set-up and is drawn late
    (the late dialog): the driver writes what it showed once it was set up,
    not what it showed for longest while it was being built, as a busy
    machine gives it, and its picture once it was drawn (green); drawn all
    in one colour, its picture is kept and said to be so. One that comes and
    goes at once, between two looks, is read by the driver's hook as it
    goes."""
    for mode, window in (("drawn", Window("Ready", ['Static 100: "Working"'], centred=True)),
                         ("blank", Window("Ready", [], centred=True,
                                          picture_note="all of one colour (#008000)"))):
        blocks, _ = run_command(prefix, TOOLS + r"\late-dialog.exe " + mode, [window],
                                "late-" + mode, checks)
        shot = block_field(blocks[0], "screenshot") if blocks else None
        if checks.expect(shot and not shot.startswith("("), "%s: no picture: %r" % (mode, shot)):
            picture = prefix.drive / "runs" / ("late-" + mode) / shot
            width, height = (int(n) for n in block_field(blocks[0], "place").split()[1].split("x"))
            checks.equal(pixel(picture, width // 2, height * 3 // 4), "008000",
                         "%s: the picture's colour below its middle (drawn green)" % mode)
    for run in range(3):
        blocks, _ = run_command(prefix, TOOLS + r"\late-dialog.exe fleeting",
                                [Window("Ready", ['Static 100: "Working"'], centred=True)],
                                "fleeting-%d" % run, checks)
        transcript = prefix.drive / "runs" / ("fleeting-%d" % run) / "transcript.txt"
        checks.expect("hook: in the program" in transcript.read_text("utf-8"),
                      "fleeting: the driver's hook is not in the program")


def case_try_wine_timeout(context, prefix, checks):
    """Too few answers: the text dialog waits, and the run ends at the time
    limit with its picture, one of the whole screen and a message."""
    result, screens, shown = try_wine(context, prefix, "try-wine-timeout", ["ok"], timeout=15)
    checks.equal(result.returncode, 1, "try --wine's status when the time is up")
    checks.expect("time limit of 15 s" in result.stderr and "Before You Install" in result.stderr
                  and "no answer is left" in result.stderr,
                  "the message when the time is up: " + result.stderr)
    checks.equal([caption for _, caption in index_entries(screens)],
                 [CAPTION.format(title=context["full"].title), "Before You Install"],
                 "the screens index.md lists")
    checks.expect((screens / "time-limit-screen.png").is_file(), "no picture of the screen")
    checks.equal([w.get("waiting") for w in shown["windows"]],
                 [None, "no answer is left for this window"], "the window that waits")


# ---------------------------------------------------------------------------
# Previews against the real run: each row's installer is run with saverpack
# try on a fresh simulated machine and with saverpack try --wine in a fresh
# copy of the template prefix, with the same answers, and the two records are
# compared point by point.


class Row:
    """An installer and the answers it is given. `before`: answers for a first
    run of the same installer on the same machine and in the same prefix.
    `differs`: why the two must differ, and the point where they first do."""

    def __init__(self, name, installer, answers, status, before=None, differs=None):
        self.name = name
        self.installer = installer
        self.answers = answers
        self.status = status  # try's exit status: one for both machines, or (try, try --wine)
        self.before = before
        self.differs = differs  # (why, the point that differs first) or None


def shown_window(window):
    """What the user saw of a window of a record, and the answer it took."""
    if window["kind"] == "message box":
        return {"kind": "message box", "caption": window["caption"], "icon": window["icon"],
                "text": window["text"], "buttons": window["buttons"], "answer": window["answer"]}
    controls = [(c["class"], c["id"], "(icon)" if c.get("icon") else c["text"])
                for c in window["controls"]]
    # A dialog that shows no button closes by itself: what it ended with is
    # no answer of the user's.
    answer = window["result"] if window["buttons"] else None
    return {"kind": "dialog", "caption": window["caption"], "controls": controls,
            "buttons": [(b["id"], b["label"]) for b in window["buttons"]], "answer": answer}


def record_points(record):
    """A try record as the points the two machines must agree on, in order."""
    points = [("exit status", record["exit_status"]),
              ("number of windows", len(record["windows"]))]
    for number, window in enumerate(record["windows"], 1):
        for name, value in shown_window(window).items():
            points.append(("window %d %s" % (number, name), value))
    # SYSTEM.INI's [boot] section is the user's desktop settings on Windows
    # NT, as Wine keeps it: the simulated machine writes the file. The active
    # screen saver is its own point below.
    points.append(("files written", sorted(
        (f["path"].lower(), f["size"], f["crc32"]) for f in record["files"]
        if not f["path"].lower().endswith("\\system.ini"))))
    points.append(("uninstall entries", record["uninstall_entries"]))
    saver = record["screen_saver"]["file"]
    points.append(("active screen saver", saver.lower() if saver else None))
    points.append(("screen saving", record["screen_saving"]))
    # How the screen saver was started is checked on its own (check_row):
    # the two machines differ there.
    points.append(("started", [p["path"].lower() for p in record["started"]]))
    points.append(("opened", [(o["file"], o["as_shell_user"]) for o in record["opened"]]))
    points.append(("installation", record["installation"]))
    return points


def first_difference(simulated, wine):
    """The first point where the two records differ, as (point, simulated,
    Wine), or None."""
    for (name, one), (_, other) in zip(record_points(simulated), record_points(wine)):
        if one != other:
            return name, one, other
    return None


def try_both(context, row, work):
    """Runs the row on both machines; returns (simulated record, Wine record,
    Wine's stderr) after checking each run's exit status."""
    folder = work / row.name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    machine, prefix = folder / "machine", folder / "prefix"
    subprocess.run(["cp", "-a", "--reflink=auto", str(context["work"] / "template"),
                    str(prefix)], check=True)
    if row.differs and row.differs[1] == "prefix":
        # A prefix that maps the host, as wineboot makes one.
        (prefix / "dosdevices" / "z:").symlink_to("/")
    runs = []
    for answers, last in ([(row.before, False)] if row.before else []) + [(row.answers, True)]:
        simulated = folder / ("simulated.json" if last else "simulated-before.json")
        wine = folder / ("wine.json" if last else "wine-before.json")
        sim_run = subprocess.run(
            [str(context["saverpack"]), "try", str(row.installer), "--machine", str(machine),
             "--windows-dir", WINDOWS, "--record", str(simulated)]
            + ["--answer=" + a for a in answers], stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, timeout=STEP_TIMEOUT)
        wine_run = subprocess.run(
            [str(context["saverpack"]), "try", "--wine", str(row.installer), "--prefix",
             str(prefix), "--screenshots", str(folder / "screens"), "--record", str(wine)]
            + ["--answer=" + a for a in answers], stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, timeout=STEP_TIMEOUT)
        runs.append((sim_run, wine_run, simulated, wine))
    sim_run, wine_run, simulated, wine = runs[-1]
    return sim_run, wine_run, simulated, wine


def check_row(context, row, work, checks):
    sim_run, wine_run, simulated, wine = try_both(context, row, work)
    what = "row %s" % row.name
    if row.differs and row.differs[1] == "not started":
        # Nothing is installed either way. A file whose headers lead to no
        # payload both kinds of try refuse alike, before anything runs; one
        # that holds its payload but is cut inside its image, try runs to the
        # damaged-file message, and Windows does not start.
        checks.expect(sim_run.returncode in (1, 3), "%s: try's status %d: %s"
                      % (what, sim_run.returncode, sim_run.stderr))
        checks.equal(wine_run.returncode, 1, what + ": try --wine's status")
        if sim_run.returncode == 1:
            checks.equal(wine_run.stderr, sim_run.stderr, what + ": the refusal")
        else:
            checks.expect("error 193" in wine_run.stderr, what + ": " + wine_run.stderr)
        return
    status = row.status if isinstance(row.status, tuple) else (row.status, row.status)
    checks.equal(sim_run.returncode, status[0], what + ": try's status: " + sim_run.stderr)
    checks.equal(wine_run.returncode, status[1], what + ": try --wine's status: "
                 + wine_run.stderr)
    if not checks.expect(simulated.is_file() and wine.is_file(), what + ": a record is missing"):
        return
    one = json.loads(simulated.read_text("utf-8"))
    other = json.loads(wine.read_text("utf-8"))
    # The simulated machine has a shell window, as Windows has: the screen
    # saver starts there with the token of the shell's process. Wine's
    # desktop is no shell window, so there it starts with the installer's
    # own rights.
    for record, machine, expected in ((one, "try", True), (other, "try --wine", False)):
        checks.equal([p["as_shell_user"] for p in record["started"]],
                     [expected] * len(record["started"]),
                     "%s: %s's programs started as the shell's user" % (what, machine))
    difference = first_difference(one, other)
    if row.differs and row.differs[1] == "prefix":
        checks.expect("maps folders of this computer (dosdevices/z: -> /)" in wine_run.stderr,
                      what + ": no warning about the prefix's Z: drive: " + wine_run.stderr)
        checks.equal(difference, None, what + ": the first difference")
    elif row.differs:
        checks.expect(difference is not None and difference[0] == row.differs[1],
                      "%s: %s, so they must first differ at %s; they differ at %r"
                      % (what, row.differs[0], row.differs[1], difference))
    else:
        checks.equal(difference, None, what + ": the first difference (point, try, try --wine)")
    return sim_run, wine_run


def window_lines(output):
    """The lines try prints of the windows, without try --wine's lines of
    what was pressed and its pictures."""
    shown = output.split("\nThe installer ended with exit status", 1)[0].splitlines()
    return [line for line in shown[1:]
            if not line.startswith(("answer ", "(answered ", "(closed by itself"))]


def case_previews_agree(context, prefix, checks):
    """Every row of installers, made by the packer and taken apart, run on
    both machines (in parallel, each in a folder and a prefix of its own)."""
    rows = context["rows"]
    work = context["work"] / "previews"
    def checked(row):
        row_checks = Checks()
        result = check_row(context, row, work, row_checks)
        # A prefix is a copy of the template, some 600 MB: one whose row
        # passed goes at once, one whose row failed is kept to look into.
        if not row_checks.failures:
            shutil.rmtree(work / row.name / "prefix", ignore_errors=True)
        checks.failures.extend(row_checks.failures)
        return result

    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        results = list(pool.map(checked, rows))
    for row, result in zip(rows, results):
        if row.name == "non_ascii" and result:
            sim_run, wine_run = result
            # Every window line by line as try shows it, in UTF-8, and the
            # names in the report.
            checks.equal(window_lines(wine_run.stdout), window_lines(sim_run.stdout),
                         "row non_ascii: the windows try --wine prints against try's")
            for what in ("C:\\windows\\Glacier Café.scr", "DisplayName = Glacier Café screen saver",
                         "Media_0001Été—€.wav"):
                checks.expect(what in wine_run.stdout, "row non_ascii: try --wine's report "
                              "lacks %r:\n%s" % (what, wine_run.stdout))
    # The prefixes (copies of the template, made as try --wine makes one) map
    # no folder of this computer, and a program there cannot reach a host
    # file by a drive of its own.
    checks.equal(sorted(p.name for p in (prefix.path / "dosdevices").iterdir()
                        if p.name.endswith(":")), ["c:"], "the drives of a prefix")
    secret = context["work"] / "host-secret.txt"
    secret.write_text("only on the host\n")
    code, output = prefix.wine("cmd", "/c", "type", "Z:" + str(secret).replace("/", "\\"))
    checks.expect("only on the host" not in output, "a host file read through Z: " + output)


def make_rows(context, programs, inputs, work):
    """The installers of the previews' rows."""
    stub, saverpack = programs["stub"], context["saverpack"]
    folder = work / "rows"
    folder.mkdir(exist_ok=True)
    run_checked(["bash", str(context["source"] / "scripts" / "demo_files.sh"),
                 str(folder / "demo")], "making the demo's files")
    demo = folder / "demo"
    run_checked([str(saverpack), "build", "--stub", str(stub), "--title", "Aquarium", "--text",
                 str(demo / "licence.txt"), "--saver", str(programs["sample saver"]),
                 "--companion", str(demo / "Aquarium.dat"), "--uninstaller",
                 str(programs["uninstaller"]), "--media", str(demo / "reef.wav"), "--media",
                 str(demo / "shark.mid"), "-o", str(folder / "demo.exe")], "packing the demo")

    def packed(name, title, media, text=inputs["text"]):
        return pack(saverpack, stub, folder / (name + ".exe"), title, text, programs["recorder"],
                    inputs["companion.dat"], programs["uninstaller"],
                    [(path, None) for path in media]).path

    made = media_samples.samples(folder)
    samples = {}
    for extension, data in made.items():
        samples[extension] = folder / ("s" + extension)
        samples[extension].write_bytes(data)
    junk = []
    for extension in (".wav", ".mid", ".avi", ".mpg", ".mp3", ".wma", ".au", ".aiff", ".xyz"):
        junk.append(folder / ("j" + extension))
        junk[-1].write_bytes(bytes((i * 7 + 3) % 256 for i in range(1024)))
    text = folder / "glacier.txt"
    text.write_text("Glacier Café — a saver of ice.\n€ 0, “free” … for all.\n", "utf-8")
    accented = folder / "Été—€.wav"
    accented.write_bytes(made[".wav"])
    full = context["full"].path
    ok = ["ok"] * 4
    return [
        Row("demo", folder / "demo.exe", ok, 0),
        Row("non_ascii", packed("non-ascii", "Glacier Café", [accented], text), ok, 0),
        Row("media_playable", packed("playable", "Media Plays", [
            samples[e] for e in (".wav", ".mid", ".midi", ".avi", ".au", ".snd", ".mp2", ".mpa",
                                 ".mp3")]), ok, 0),
        Row("media_not_playable", packed("junk", "Media Junk", junk),
            ["ok", "ok", "cancel", "ok"], 4),
        Row("media_wine_lacks", packed("lacks", "Media Lacks", [
            samples[e] for e in (".rmi", ".aif", ".aifc", ".aiff")]), ["ok", "ok", "cancel", "ok"],
            (0, 4), differs=("a stock Windows plays RIFF MIDI and AIFF files, Wine with the test's "
                        "GStreamer plugins does not", "window 4 caption")),
        Row("media_pictures", packed("pictures", "Media Pictures", [
            samples[e] for e in (".jpg", ".bmp", ".gif")]), ["ok", "ok", "cancel", "ok"], 4,
            differs=("no media device of a stock Windows shows a picture, Wine's GStreamer "
                     "shows a JPEG", "window 4 text")),
        Row("cancel_at_confirmation", full, ["cancel"], 3),
        Row("cancel_at_text", full, ["ok", "cancel"], 3),
        Row("close_at_the_end", full, ["ok", "ok", "ok", "cancel"], 0),
        Row("existing_yes", full, ["yes"] + ok, 0, before=ok),
        Row("existing_no", full, ["no"], 3, before=ok),
        Row("damaged", context["cut"], ["ok"], 3),
        Row("bare_stub", stub, ["ok"], 3),
        Row("numeric_type", context["numeric"].path, ok, 0),
        Row("mapped_prefix", full, ok, 0,
            differs=("a prefix with a Z: drive is warned of", "prefix")),
    ] + written_rows(context, programs, work)


UNLOADABLE = ("Windows does not start a program cut inside its image (error 193, not a valid "
              "application); try runs the installer's code whatever the file holds, and both "
              "kinds of try refuse one whose headers lead to no payload")


def written_rows(context, programs, work):
    """Rows of the host tests' own installer files (the fixture writer's), in
    the real stub: the sound ones install, their media play on neither
    machine, and the question is answered OK, so the shell opens the download
    page; the damaged ones show the damaged-file message and install nothing;
    the system does not start one cut inside its image at all."""
    folder = work / "written"
    shutil.rmtree(folder, ignore_errors=True)
    run_checked([str(context["fixture writer"]), str(programs["stub"]), str(folder)],
                "writing the tests' own installer files")
    rows = []
    for line in (folder / "rows.txt").read_text().splitlines():
        name, state = line.split("\t")
        differs = (UNLOADABLE, "not started") if state == "unloadable" else None
        rows.append(Row("written_" + name, folder / (name + ".exe"), ["ok"] * 4,
                        {"sound": 4, "damaged": 3, "unloadable": None}[state], differs=differs))
    return rows


CASES = [
    Case("full_run", "a whole installation, every screen answered OK", case_full_run),
    Case("stop_at_confirmation", "Cancel at the confirmation installs nothing",
         stop_case("confirmation")),
    Case("stop_at_text", "Cancel at the text dialog installs nothing", stop_case("text")),
    Case("unplayable_media", "media that nothing plays: the list, the page, no activation",
         case_unplayable),
    Case("non_ansi_path", "an installer in a folder named outside the ANSI code page",
         case_non_ansi_path),
    Case("over_earlier_installation",
         "a second installation over the first (Yes), then a third declined (No)",
         case_over_earlier),
    Case("held_file", "while the installer waits, its file can be read but not written or "
         "renamed", case_held_file),
    Case("uninstall", "an installation, then the registered uninstall command: everything goes",
         case_uninstall),
    Case("signed", "an installer signed after packing, of signed programs, installs whole",
         case_signed),
    Case("numeric_type", "a payload under a numeric resource type, CheckSum 0, installs whole",
         case_numeric_type),
    Case("damaged_cut", "an installer cut short in its last entry's bytes installs nothing",
         damaged_case("cut")),
    Case("bare_stub", "the installer stub without a payload installs nothing",
         damaged_case("stub")),
    Case("try_wine", "saverpack try --wine: a picture of every screen, in order, and the report",
         case_try_wine),
    Case("late_dialog", "a dialog that closes by itself after a long set-up and drawn late is "
         "written as it was once set up, its picture as drawn", case_late_dialog),
    Case("try_wine_timeout", "saverpack try --wine with too few answers ends at the time limit",
         case_try_wine_timeout),
    Case("previews_agree", "saverpack try and try --wine of a table of installers: the same "
         "windows, answers, files, registration, activation and status", case_previews_agree),
]


# ---------------------------------------------------------------------------


def hold_work_folder(work):
    """Keeps a second run in the same build (another person's ctest) from
    rebuilding the template or the Windows programs under this one: it waits
    until this run has ended. The lock goes with the process."""
    lock = open(work.parent / (work.name + ".lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        log("waiting for another run of these tests in %s" % work)
        fcntl.flock(lock, fcntl.LOCK_EX)
    hold_work_folder.lock = lock


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--windows-build", type=Path, required=True)
    parser.add_argument("--saverpack", type=Path, required=True)
    parser.add_argument("--fixture-writer", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("cases", nargs="*", help="names of cases to run (default: all)")
    args = parser.parse_args()
    cases = [c for c in CASES if not args.cases or c.name in args.cases]
    if not cases:
        parser.error("no such case; the cases are: " + ", ".join(c.name for c in CASES))

    started = time.time()
    display = None
    # The signing key is made for the run and goes with it.
    signing = tempfile.TemporaryDirectory(prefix="saverkit-signing-")
    try:
        require_tools()
        work = args.work.resolve()
        work.mkdir(parents=True, exist_ok=True)
        hold_work_folder(work)
        log("building the Windows programs in %s" % args.windows_build)
        programs = build_windows_programs(args.source.resolve(), args.windows_build.resolve())
        for program in ("stub", "uninstaller"):
            check_imports(programs[program])
        inputs = make_inputs(work / "inputs")
        stub = programs["stub"]
        recorder = programs["recorder"]
        context = {"saverpack": args.saverpack, "work": work,
                   "fixture writer": args.fixture_writer}
        context["full"] = pack(
            args.saverpack, stub, work / "full.exe", "Northern Lights", inputs["text"], recorder,
            inputs["companion.dat"], recorder,
            [(inputs["chime.wav"], None), (inputs["tune.mid"], "0"), (inputs["sky.avi"], "x")])
        context["unplayable"] = pack(
            args.saverpack, stub, work / "unplayable.exe", "Odd Formats", inputs["text"],
            recorder, inputs["companion.dat"], recorder,
            [(inputs["chime.wav"], None), (inputs["odd.xyz"], None), (inputs["more.xyz"], None),
             (inputs["strange.qqq"], None)])
        # The same title again: every entry stored, another companion, one
        # media file under another number.
        context["second"] = pack(
            args.saverpack, stub, work / "second.exe", "Northern Lights", inputs["text"],
            recorder, inputs["companion2.dat"], recorder, [(inputs["tune.mid"], None)],
            numbering_base=7, storage="store")
        # The project's own uninstaller, under a title with a space, which its
        # registered command must quote.
        context["uninstall"] = pack(
            args.saverpack, stub, work / "uninstall.exe", "Northern Lights", inputs["text"],
            recorder, inputs["companion.dat"], programs["uninstaller"],
            [(inputs["chime.wav"], None)])
        # Signed as an author signs: the programs before packing, the
        # installer after.
        signer = context["signer"] = Signer(Path(signing.name))
        context["saverpack"] = args.saverpack
        unsigned = pack(
            args.saverpack, stub, work / "signed-unsigned.exe", "Signed Lights", inputs["text"],
            signer.sign(recorder, work / "signed-saver.scr"), inputs["companion.dat"],
            signer.sign(programs["uninstaller"], work / "signed-uninstall.exe"),
            [(inputs["chime.wav"], None)])
        context["signed"] = Installer(signer.sign(unsigned.path, work / "signed.exe"),
                                      unsigned.title, unsigned.text, unsigned.entries,
                                      unsigned.numbering_base)
        check_program_check(args.saverpack, programs, work)
        context["cut"] = cut_in_last_entry(args.saverpack, context["full"], work / "cut.exe")
        context["numeric"] = under_numeric_type(context["full"], work / "numeric.exe")
        context["stub"] = stub
        context["source"] = args.source.resolve()
        context["rows"] = make_rows(context, programs, inputs, work)

        display = Display()
        log("display %s; making the template prefix" % display.name)
        template_started = time.time()
        context["pristine"], context["temp"] = make_template(work / "template", display,
                                                             work / "home", programs)
        log("template prefix made in %.1f s" % (time.time() - template_started))

        passed, failed = 0, 0
        for case in cases:
            case_started = time.time()
            path = work / case.name
            if path.exists():
                shutil.rmtree(path)
            subprocess.run(["cp", "-a", "--reflink=auto", str(work / "template"), str(path)],
                           check=True)
            prefix = Prefix(path, display, work / "home")
            checks = Checks()
            try:
                case.run(context, prefix, checks)
            finally:
                prefix.stop()
            seconds = time.time() - case_started
            if checks.failures:
                failed += 1
                log("FAIL %s (%.1f s): %s; prefix kept in %s" % (case.name, seconds, case.what,
                                                                 path))
                for failure in checks.failures:
                    log("    " + failure)
            else:
                passed += 1
                log("PASS %s (%.1f s): %s" % (case.name, seconds, case.what))
                if not args.keep:
                    shutil.rmtree(path)
        log("Wine end-to-end tests took %.1f s" % (time.time() - started))
        log("%d passed, %d failed" % (passed, failed))
        return 0 if failed == 0 else 1
    except Failure as error:
        log("FAILED: the Wine end-to-end tests cannot run: %s" % error)
        return 1
    finally:
        if display is not None:
            display.close()
        signing.cleanup()


if __name__ == "__main__":
    sys.exit(main())
