#!/usr/bin/env python3
"""The real installer under Wine: the display, the prefix, the driver's run
and what it wrote down.

The Wine end-to-end tests (tests/wine/run_wine_tests.py) import it, and
`saverpack try --wine` runs it, installed beside the installer stub in
share/saverkit/:

  saverkit_wine.py try --driver EXE --installer FILE --record FILE
                       --screenshots DIR [--prefix DIR] [--timeout SECONDS]
                       [--answer WORD]...

runs FILE under Wine (32-bit) on an Xvfb display of its own, in a throwaway
prefix or the one in DIR (made there when it is not one yet, and kept),
answered by the driver (EXE, saverkit-wine-driver.exe) with the WORDs in
their order. Every screen becomes DIR/NN-CAPTION.png, listed in order with
its caption and its answer in DIR/index.md. FILE (--record) gets, as JSON,
every window as `saverpack try --record` writes them, with the picture of
each, what the installation left in the prefix and how the run ended, for
saverpack to print. A run still going after the time limit is stopped with a
picture of the whole screen. Status 0 when the record is written, 1 (after a
message on stderr) when the run could not be made.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

STEP_TIMEOUT = 180  # seconds for one Wine command, far above a normal run
SCREEN = "1024x768"
WINDOWS = r"C:\windows"  # what GetWindowsDirectoryA gives in a Wine prefix
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"

# What a prefix is given on top of wineboot's:
# - no crash dialog, which would wait for a person;
# - a virtual desktop: on a bare X server every closing window waits for a
#   window manager that is not there;
# - the mapping of system.ini's [boot] section to the user's desktop settings
#   that Windows NT has, so that the active screen saver lands where Windows
#   keeps it.
PREFIX_SETTINGS = r"""REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="%s"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\IniFileMapping\system.ini\boot]
"SCRNSAVE.EXE"="USR:Control Panel\\Desktop"
""" % SCREEN

# Where the driver, as the opener of web addresses, notes what the shell was
# asked to open.
OPENED = r"C:\tools\opened.txt"

# For a person's run: web addresses the installer opens go to no browser of
# this machine; the driver notes them instead.
PERSON_SETTINGS = r"""
[HKEY_CLASSES_ROOT\http\shell\open\command]
@="\"C:\\tools\\saverkit-wine-driver.exe\" --note-open C:\\tools\\opened.txt \"%1\""

[HKEY_CLASSES_ROOT\https\shell\open\command]
@="\"C:\\tools\\saverkit-wine-driver.exe\" --note-open C:\\tools\\opened.txt \"%1\""
"""


# The driver's hook in the program it runs, beside the driver wherever it
# lies; the driver loads it from its own folder.
HOOK = "saverkit-wine-hook.dll"


class Failure(Exception):
    """A problem of the run itself (missing tools, a build that fails)."""


def log(text):
    print(text, flush=True)


def run_checked(command, what):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise Failure("%s failed:\n%s" % (what, result.stdout[-4000:]))
    return result.stdout


class Display:
    """An Xvfb on a free display number."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN + "x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.close()
            raise Failure("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def picture(self, path):
        """The whole screen as a PNG; False when it cannot be taken."""
        result = subprocess.run(["import", "-display", self.name, "-window", "root", str(path)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return result.returncode == 0

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class Prefix:
    def __init__(self, path, display, home):
        self.path = path
        self.drive = path / "drive_c"
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": str(path),
            "WINEARCH": "win32",
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            "HOME": str(home),
            "DISPLAY": display.name,
            # Sound goes nowhere, but the devices exist, so that media files
            # open as they would on a machine with a sound card.
            "ALSA_CONFIG_PATH": str(home / "alsa.conf"),
            # Paths outside ASCII pass between Linux and Wine as UTF-8.
            "LC_ALL": "C.UTF-8",
        })

    def wine(self, *args, timeout=STEP_TIMEOUT, at_timeout=None):
        """Runs a Wine command; returns (exit code, output), the code None
        when it was stopped after `timeout` seconds (having called
        `at_timeout` first, while everything still runs)."""
        # The output goes into a file, not a pipe: a program the command
        # started may hold it open long after the command has ended.
        with tempfile.TemporaryFile() as output:
            try:
                # Started in drive C: a folder outside the prefix has no
                # Windows path, and Wine would say so.
                result = subprocess.run(["wine", *args], env=self.env, stdout=output,
                                        stderr=subprocess.STDOUT, timeout=timeout,
                                        cwd=self.drive if self.drive.is_dir() else None)
            except subprocess.TimeoutExpired:
                if at_timeout is not None:
                    at_timeout()
                self.stop()
                return None, "timed out after %d s" % timeout
            output.seek(0)
            return result.returncode, output.read().decode("utf-8", "replace")

    def wait(self, timeout=STEP_TIMEOUT):
        """Waits until every program of the prefix and its wineserver have ended;
        False when they are still running after `timeout` seconds (they are
        stopped then)."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            return False
        return True

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)

    def host_path(self, windows_path):
        """The Linux path of a C: path of this prefix."""
        assert windows_path[:3].upper() == "C:\\", windows_path
        return self.drive.joinpath(*windows_path[3:].split("\\"))

    def registry_values(self, key):
        """The values of a registry key by name (type, data), or None without the key."""
        found = self.registry_key(key)
        return None if found is None else found[0]

    def registry_key(self, key):
        """(the values of a registry key by name (type, data), the names of its
        subkeys), or None without the key."""
        code, output = self.wine("reg", "query", key)
        if code != 0:
            return None
        values, subkeys = {}, []
        for line in output.splitlines():
            line = line.strip("\r\n")
            if line.startswith("    "):
                parts = line.strip().split("    ", 2)
                if len(parts) == 3:
                    values[parts[0]] = (parts[1], parts[2])
                elif len(parts) == 2:
                    values[parts[0]] = (parts[1], "")
            elif line.startswith("HKEY_") and line.count("\\") == key.count("\\") + 1:
                subkeys.append(line.rsplit("\\", 1)[1])
        return values, sorted(subkeys)


def make_home(home):
    """The home folder Wine runs in, with its sound settings."""
    home.mkdir(parents=True, exist_ok=True)
    (home / "alsa.conf").write_text(
        "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n")


def host_mappings(path):
    """What of this computer the prefix in `path` reaches by a Windows path:
    its drives but C: (Z: is the whole file system in a prefix as wineboot
    makes it), and the links below drive C that lead out of the prefix (the
    shell folders, which wineboot links to the home folder); [(link, what it
    leads to)]."""
    inside = path.resolve()
    found = []
    devices = path / "dosdevices"
    for entry in sorted(devices.iterdir()) if devices.is_dir() else []:
        if re.fullmatch(r"[a-z]::?", entry.name) and not (
                entry.name == "c:" and entry.resolve().is_relative_to(inside)):
            found.append((entry, os.readlink(entry) if entry.is_symlink() else str(entry)))
    for folder, folders, files in os.walk(path / "drive_c"):
        for name in folders + files:
            link = Path(folder) / name
            if link.is_symlink() and not link.resolve().is_relative_to(inside):
                found.append((link, os.readlink(link)))
    return found


def confine(path):
    """Takes from the prefix in `path` everything host_mappings finds: the
    drives go, and each link out of it becomes an empty folder of its own."""
    for link, _ in host_mappings(path):
        below_drive = link.parent.name != "dosdevices"
        link.unlink()
        if below_drive:
            link.mkdir()


def make_prefix(path, display, home, tools, settings):
    """Makes a 32-bit prefix in `path` (wineboot) that maps nothing of this
    computer (confine), with the `tools` ({name: file}) in C:\\tools and the
    registry `settings` (a REGEDIT4 text) on top; returns it with its
    wineserver still running."""
    make_home(home)
    if path.exists():
        shutil.rmtree(path)
    prefix = Prefix(path, display, home)
    code, output = prefix.wine("wineboot", "-i")
    prefix.wait()
    if code != 0 or not (path / "system.reg").exists():
        raise Failure("wineboot could not make a 32-bit prefix (is wine32:i386 installed?):\n"
                      + output[-2000:])
    confine(path)
    folder = prefix.drive / "tools"
    folder.mkdir()
    for name, program in tools.items():
        shutil.copy(program, folder / name)
    (folder / "settings.reg").write_text(settings.replace("\n", "\r\n"), "latin-1")
    code, output = prefix.wine("regedit", "/S", r"C:\tools\settings.reg")
    if code != 0:
        prefix.stop()
        raise Failure("regedit could not set up the prefix:\n" + output[-2000:])
    return prefix


# ---------------------------------------------------------------------------
# Transcripts.


def escape(text):
    return text.replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")


def unescape(text):
    """A text as the window holds it, from the driver's escaped form."""
    return re.sub(r"\\([rnt])", lambda m: {"r": "\r", "n": "\n", "t": "\t"}[m.group(1)], text)


def parse_transcript(text):
    """(screen size, window blocks, exit code or None, error lines, the
    programs the started program started: {number: {"path": ..., "exit code":
    ...}}, from 2)."""
    screen, blocks, exit_code, errors, processes = None, [], None, [], {}
    for line in text.splitlines():
        process = re.fullmatch(r"process (\d+)( exit code)?: (.*)", line)
        if line.startswith("screen: "):
            screen = tuple(int(n) for n in line[8:].split("x"))
        elif line.startswith("window "):
            blocks.append([line])
        elif line.startswith("exit code: "):
            exit_code = int(line[11:])
        elif line.startswith("error: "):
            errors.append(line)
        elif process and process.group(1) != "1":
            fields = processes.setdefault(int(process.group(1)), {})
            if process.group(2):
                fields["exit code"] = int(process.group(3))
            else:
                fields["path"] = process.group(3)
        elif line.startswith("  ") and blocks:
            blocks[-1].append(line)
    return screen, blocks, exit_code, errors, processes


def block_field(block, name):
    for line in block:
        if line.startswith("  %s: " % name):
            return line.split(": ", 1)[1]
    return None


def block_children(block):
    """The children of a window's block as (class, identifier, shown), shown
    being the text between its quotes or the icon's parenthesis."""
    children = []
    for line in block[1:]:
        child = re.fullmatch(r'  (\w+) (-?\d+): (".*"|\(.*\))( \(disabled\))?', line)
        if child:
            kind, number, shown = child.group(1), int(child.group(2)), child.group(3)
            children.append((kind, number, shown))
    return children


def recorded_window(block):
    """A window's block as `saverpack try --record` writes a window: a message
    box (the platform's, with its text in static control 65535) or a dialog,
    with the answer or result, or None where nothing was pressed."""
    header = re.match(r'window \d+: "(.*)" \(', block[0])
    if header is None:
        # A window the driver found but could not read before it went.
        return {"kind": "dialog", "caption": "", "controls": [], "buttons": [], "result": None,
                "unread": True}
    caption = unescape(header.group(1))
    pressed = block_field(block, "pressed")
    answer = int(pressed.split(" ", 1)[0]) if pressed else None
    children = block_children(block)
    buttons = [(number, shown[1:-1].replace("&", "")) for kind, number, shown in children
               if kind == "Button"]
    if any(kind == "Static" and number == 65535 for kind, number, _ in children):
        icon = next((shown[7:-1] for _, _, shown in children if shown.startswith("(icon: ")), "")
        text = next(shown[1:-1] for kind, number, shown in children if number == 65535)
        return {"kind": "message box", "caption": caption, "icon": icon, "text": unescape(text),
                "buttons": [label for _, label in buttons], "answer": answer}
    controls = []
    for kind, number, shown in children:
        if kind == "Button":
            continue
        if shown.startswith("("):
            controls.append({"class": kind, "id": number, "icon": True})
        else:
            controls.append({"class": kind, "id": number, "text": unescape(shown[1:-1])})
    return {"kind": "dialog", "caption": caption, "controls": controls,
            "buttons": [{"id": number, "label": label} for number, label in buttons],
            "result": answer}


# ---------------------------------------------------------------------------
# saverpack try --wine.


def picture_name(number, caption):
    """NN-caption.png, the caption in lower case letters and digits."""
    words = re.findall(r"[a-z0-9]+", caption.lower())
    return "%02d-%s.png" % (number, "-".join(words) or "window")


def to_png(bmp, png):
    run_checked(["convert", str(bmp), "-strip", "-define", "png:exclude-chunks=date,time",
                 str(png)], "converting " + bmp.name)


def windows_files(prefix):
    """Every file under the prefix's Windows directory: {C: path: (size,
    modification time)}."""
    root = prefix.host_path(WINDOWS)
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = Path(folder) / name
            if path.is_symlink() or not path.is_file():
                continue
            stat = path.stat()
            relative = path.relative_to(root)
            files["\\".join((WINDOWS,) + relative.parts)] = (stat.st_size, stat.st_mtime_ns)
    return files


def file_crc32(path):
    crc = 0
    with open(path, "rb") as data:
        for chunk in iter(lambda: data.read(1 << 16), b""):
            crc = zlib.crc32(chunk, crc)
    return crc


def read_settings(prefix, driver):
    """What an installation changes in the registry, as the driver (a C: path
    in the prefix) reads it: {"uninstall entries": {name: {value: data}},
    "screen saver": the setting, "screen saver file": the long path of the
    file it names, "screen saving": the switch's value}."""
    out = prefix.drive / "tools" / "settings.txt"
    out.unlink(missing_ok=True)
    code, output = prefix.wine(driver, "--settings", r"C:\tools\settings.txt")
    if code != 0 or not out.is_file():
        raise Failure("the driver could not read the prefix's settings:\n" + output[-2000:])
    settings = {"uninstall entries": {}, "screen saver": None, "screen saver file": None,
                "screen saving": None}
    entry = None
    for line in out.read_text("utf-8", "replace").splitlines():
        if line.startswith("uninstall entry: "):
            entry = settings["uninstall entries"].setdefault(unescape(line[17:]), {})
        elif line.startswith("  ") and " = " in line and entry is not None:
            name, data = line[2:].split(" = ", 1)
            entry[unescape(name)] = unescape(data)
        else:
            for field in ("screen saver file", "screen saver", "screen saving"):
                if line.startswith(field + ": "):
                    settings[field] = unescape(line[len(field) + 2:])
                    break
    return settings


def try_under_wine(args):
    screenshots = args.screenshots.resolve()
    screenshots.mkdir(parents=True, exist_ok=True)
    last = screenshots / "time-limit-screen.png"
    for old in list(screenshots.glob("[0-9][0-9]-*.png")) + [screenshots / "index.md", last]:
        old.unlink(missing_ok=True)
    scratch = Path(tempfile.mkdtemp(prefix="saverkit-wine-"))
    display = None
    driver = r"C:\tools\saverkit-wine-driver.exe"
    hook = args.driver.parent / HOOK
    try:
        display = Display()
        home = scratch / "home"
        path = args.prefix.resolve() if args.prefix else scratch / "prefix"
        if (path / "system.reg").is_file():
            mapped = host_mappings(path)
            if mapped:
                print("saverpack: warning: the prefix %s maps folders of this computer (%s): the "
                      "installer can read and change what they hold. A prefix that try --wine "
                      "makes maps none; an installer you do not trust is for try without --wine."
                      % (path, ", ".join("%s -> %s" % (link.relative_to(path), target)
                                         for link, target in mapped)),
                      file=sys.stderr, flush=True)
            make_home(home)
            prefix = Prefix(path, display, home)
            tools = prefix.drive / "tools"
            tools.mkdir(exist_ok=True)
            shutil.copy(args.driver, tools / "saverkit-wine-driver.exe")
            shutil.copy(hook, tools / HOOK)
            # A prefix made before the driver noted the pages opened.
            (tools / "person.reg").write_text(("REGEDIT4\n" + PERSON_SETTINGS).replace(
                "\n", "\r\n"), "latin-1")
            code, output = prefix.wine("regedit", "/S", r"C:\tools\person.reg")
            if code != 0:
                raise Failure("regedit could not set up the prefix:\n" + output[-2000:])
        else:
            print("saverpack: making a Wine prefix in %s" % path, file=sys.stderr, flush=True)
            prefix = make_prefix(path, display, home, {"saverkit-wine-driver.exe": args.driver,
                                                       HOOK: hook},
                                 PREFIX_SETTINGS + PERSON_SETTINGS)
        opened = prefix.host_path(OPENED)
        opened.unlink(missing_ok=True)
        files_before = windows_files(prefix)
        before = read_settings(prefix, driver)
        prefix.stop()

        run = prefix.drive / "saverkit-try"
        shutil.rmtree(run, ignore_errors=True)
        (prefix.drive / "SETUP").mkdir(exist_ok=True)
        program = "C:\\SETUP\\" + args.installer.name
        shutil.copy(args.installer, prefix.host_path(program))
        run.mkdir()
        (run / "script.txt").write_text("".join("answer %s\r\n" % a for a in args.answer))
        record = {"installer": str(args.installer), "screen": None}

        def picture_of_the_screen():
            if display.picture(last):
                record["screen"] = str(last)

        code, output = prefix.wine(driver, r"C:\saverkit-try\script.txt",
                                   r"C:\saverkit-try\transcript.txt", program,
                                   timeout=args.timeout, at_timeout=picture_of_the_screen)
        record["timed out"] = timed_out = code is None
        prefix.stop()
        transcript_path = run / "transcript.txt"
        transcript = (transcript_path.read_text("utf-8", "replace")
                      if transcript_path.exists() else "")
        _, blocks, exit_code, errors, processes = parse_transcript(transcript)
        record["code page"] = next((int(line[11:]) for line in transcript.splitlines()
                                    if line.startswith("code page: ")), None)
        record["exit status"] = exit_code
        record["errors"] = [e[7:] for e in errors]
        if code not in (0, None) and not errors:
            record["errors"].append("the driver ended with %s: %s" % (code, output.strip()[-500:]))
        record["unused answers"] = int(next(
            (line[16:] for line in transcript.splitlines() if line.startswith("unused answers: ")),
            0))

        windows, index = [], ["# Screens of %s under Wine" % args.installer.name, ""]
        for number, block in enumerate(blocks, 1):
            window = recorded_window(block)
            shot = block_field(block, "screenshot") or "(none)"
            window["picture"] = None
            if not shot.startswith("("):
                png = screenshots / picture_name(number, window["caption"])
                to_png(run / shot, png)
                window["picture"] = str(png)
            # What the driver said of a picture all of one colour.
            window["picture_note"] = block_field(block, "screenshot note")
            window["waiting"] = block_field(block, "waiting")
            # The label of the button pressed, as the driver wrote it.
            pressed = block_field(block, "pressed")
            window["pressed"] = pressed.split(" ", 1)[1].strip('"').replace("&", "") \
                if pressed else None
            windows.append(window)
            given = (("answered %s" % window["pressed"]) if pressed else
                     "waiting: " + window["waiting"] if window["waiting"] else
                     "closed by itself")
            index.append("%d. %s: %s (%s)%s" % (
                number, "[%s](%s)" % (Path(window["picture"]).name, Path(window["picture"]).name)
                if window["picture"] else "no picture (never shown)", window["caption"], given,
                "; the picture is " + window["picture_note"] if window["picture_note"] else ""))
        if timed_out and record.get("screen"):
            index.append("")
            index.append("The screen when the time limit of %d s was up: [%s](%s)"
                         % (args.timeout, Path(record["screen"]).name,
                            Path(record["screen"]).name))
        (screenshots / "index.md").write_text("\n".join(index) + "\n", "utf-8")
        record["windows"] = windows
        record["index"] = str(screenshots / "index.md")

        files_after = windows_files(prefix)
        record["files"] = [{"path": path, "size": files_after[path][0],
                            "crc32": file_crc32(prefix.host_path(path))}
                           for path in sorted(files_after)
                           if files_before.get(path) != files_after[path]]
        record["removed files"] = sorted(set(files_before) - set(files_after))
        after = read_settings(prefix, driver)
        prefix.stop()
        record["uninstall entries"] = after["uninstall entries"]
        record["screen saver"] = {"setting": after["screen saver"],
                                  "file": after["screen saver file"],
                                  "changed": after["screen saver"] != before["screen saver"]}
        # What the run set: a switch already on that the run switched on
        # again changes nothing to see but that the active screen saver is
        # one the run wrote.
        written = {f["path"].lower() for f in record["files"]}
        reactivated = (after["screen saving"] == "1" and after["screen saver file"] is not None
                       and after["screen saver file"].lower() in written)
        record["screen saving"] = (True if reactivated else
                                   None if after["screen saving"] == before["screen saving"]
                                   else after["screen saving"] == "1")
        # The driver, started as the opener of a page, is no program of the
        # installer's own. What the installer or a program it started starts
        # runs with the installer's rights; what the shell's own process
        # starts for it (found by no look at the installer's programs), with
        # the shell's user's.
        record["started"] = [{"path": p.get("path", ""), "exit code": p.get("exit code"),
                              "as the shell's user": False}
                             for _, p in sorted(processes.items())
                             if p.get("path", "").lower() != driver.lower()]
        family = {program.lower()} | {p.get("path", "").lower() for p in processes.values()}
        record["opened"] = []
        for line in opened.read_text("utf-8").splitlines() if opened.is_file() else []:
            address, _, opener = line.partition("\t")
            record["opened"].append({"file": unescape(address), "by": unescape(opener),
                                     "as the shell's user": unescape(opener).lower() not in family})
        args.record.write_text(json.dumps(record, indent=2, ensure_ascii=False) + "\n", "utf-8")
        return 0
    finally:
        if display is not None:
            display.close()
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    run = commands.add_parser("try", help="an installer run whole under Wine")
    run.add_argument("--driver", type=Path, required=True)
    run.add_argument("--installer", type=Path, required=True)
    run.add_argument("--record", type=Path, required=True)
    run.add_argument("--screenshots", type=Path, required=True)
    run.add_argument("--prefix", type=Path)
    run.add_argument("--timeout", type=int, default=60)
    run.add_argument("--answer", action="append", default=[])
    args = parser.parse_args()
    try:
        return try_under_wine(args)
    except Failure as error:
        print("saverpack: under Wine: %s" % error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
