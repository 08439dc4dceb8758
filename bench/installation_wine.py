#!/usr/bin/env python3
"""The installation benchmark's run under Wine: one whole installation of an
installer file, answered by the Wine tests' driver (OK to every question),
split into its parts.

Wine's relay trace, with time stamps, is kept for a few calls only: the
installer's message boxes and dialogs, and the media control calls with the
loading of their library. From it:

  start-up            from the installer's first traced line (Wine reading its
                      settings as the process starts) to its first message box
  dialogs             every message box and dialog but the installation dialog,
                      from call to return: the driver's answers included (it
                      looks every few milliseconds, and waits for a window to
                      paint before its screenshot)
  decoding, writing   the installation dialog, less the media probe
  media probe         every media control call, both attempts for each file,
                      and the loading of the media library

  installation_wine.py --windows-build DIR --installer FILE --work DIR

It uses the Wine tests' display, prefix and template (tests/wine); the
installer must show the confirmation, the text, the installation dialog, the
outcome message and the closing dialog.
"""

import argparse
import re
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "wine"))
import run_wine_tests as wine_tests  # noqa: E402

RELAYED = ["user32.MessageBoxA", "user32.DialogBoxParamA", "winmm.mciSendCommandA",
           "kernelbase.LoadLibraryA"]
# OK (1) to the confirmation, the text, the outcome message and the closing
# dialog; the installation dialog closes by itself.
SCRIPT = ["press 1", "press 1", "passes", "press 1", "press 1"]
INSTALLATION_DIALOG = 103
# 1234.567:0028:Call user32.MessageBoxA(00000000,...) ret=00401234, the
# number after the time being the thread's; every line of a thread starts so.
RELAY_LINE = re.compile(r"^\s*(\d+)\.(\d+):([0-9a-f]+):(Call|Ret)\s+([\w.]+)\((.*)")
THREAD_LINE = re.compile(r"^\s*(\d+)\.(\d+):([0-9a-f]+):")


def relay_calls(trace):
    """Every relayed call as (thread, name, second argument, call ms, return
    ms), in the order of the calls, and the ms of each thread's first line."""
    calls, open_calls, first = [], {}, {}
    for line in trace.splitlines():
        thread = THREAD_LINE.match(line)
        if thread:
            first.setdefault(thread.group(3), int(thread.group(1)) * 1000 + int(thread.group(2)))
        match = RELAY_LINE.match(line)
        if not match:
            continue
        ms = int(match.group(1)) * 1000 + int(match.group(2))
        process, kind, name = match.group(3), match.group(4), match.group(5).lower()
        if kind == "Call":
            arguments = match.group(6).split(",")
            second = arguments[1] if len(arguments) > 1 else ""
            open_calls.setdefault((process, name), []).append(len(calls))
            calls.append([process, name, second, ms, None])
        elif open_calls.get((process, name)):
            calls[open_calls[(process, name)].pop()][4] = ms
    return [tuple(call) for call in calls if call[4] is not None], first


def split(calls, first):
    """The parts of the run in milliseconds, or None when the trace lacks one."""
    boxes = [c for c in calls if c[1] in ("user32.messageboxa", "user32.dialogboxparama")]
    if not boxes:
        return None
    installer = boxes[0][0]
    installation = [c for c in boxes if c[0] == installer and c[1] == "user32.dialogboxparama"
                    and int(c[2], 16) == INSTALLATION_DIALOG]
    if len(installation) != 1:
        return None
    dialog = installation[0]
    probe = sum(c[4] - c[3] for c in calls
                if c[0] == installer and c[1] in ("winmm.mcisendcommanda",
                                                  "kernelbase.loadlibrarya")
                and dialog[3] <= c[3] and c[4] <= dialog[4])
    return {
        "start-up": boxes[0][3] - first[installer],
        "dialogs": sum(c[4] - c[3] for c in boxes if c[0] == installer and c is not dialog),
        "decoding, writing": dialog[4] - dialog[3] - probe,
        "media probe": probe,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--windows-build", type=Path, required=True)
    parser.add_argument("--installer", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    args = parser.parse_args()
    build = args.windows_build.resolve()
    # The programs the Wine tests' template holds, as the Wine tests name them.
    programs = wine_tests.windows_programs(build)
    for program in (programs[name] for name in wine_tests.TEMPLATE_PROGRAMS):
        if not program.is_file():
            print("installation_wine: %s is missing (build the Windows programs)" % program,
                  file=sys.stderr)
            return 1
    work = args.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    display = None
    try:
        wine_tests.require_tools()
        display = wine_tests.Display()
        wine_tests.make_template(work / "prefix", display, work / "home", programs)
        prefix = wine_tests.Prefix(work / "prefix", display, work / "home")
        prefix.wine("reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayInclude", "/t",
                    "REG_SZ", "/d", ";".join(RELAYED), "/f")
        prefix.stop()
        run = prefix.drive / "bench"
        run.mkdir()
        shutil.copy(args.installer, run / "installer.exe")
        (run / "script.txt").write_text("".join(step + "\r\n" for step in SCRIPT))
        prefix.env["WINEDEBUG"] = "+timestamp,+relay"
        started = time.monotonic()
        code, trace = prefix.wine(wine_tests.TOOLS + r"\wine-driver.exe",
                                  r"C:\bench\script.txt", r"C:\bench\transcript.txt",
                                  r"C:\bench\installer.exe")
        prefix.wait()
        whole = (time.monotonic() - started) * 1000
        prefix.stop()
    except wine_tests.Failure as error:
        print("installation_wine: Wine cannot run: %s" % error, file=sys.stderr)
        return 1
    finally:
        if display is not None:
            display.close()
    parts = split(*relay_calls(trace)) if code == 0 else None
    if parts is None:
        print("installation_wine: the driver's run failed or its trace lacks a part "
              "(exit code %s); the driver's transcript is in %s" % (code, run), file=sys.stderr)
        return 1
    print("A whole installation under Wine (%s, %d bytes), answered by the driver"
          % (args.installer.name, args.installer.stat().st_size))
    print("  %-34s %10s" % ("", "ms"))
    for name, ms in parts.items():
        print("  %-34s %10d" % (name, ms))
    print("  %-34s %10d" % ("the driver's whole run, from Linux", whole))
    return 0


if __name__ == "__main__":
    sys.exit(main())
