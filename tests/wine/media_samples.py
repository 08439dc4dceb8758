"""Small, real media files of the formats a media device may open, made from
nothing: a tone, a tune, one frame of video, a picture. The Wine tests pack
them to learn which of them the real installer finds playable under Wine.
"""

import math
import struct
import subprocess


def tone(count=800, rate=8000):
    """16-bit mono samples of a 440 Hz tone, little-endian."""
    return b"".join(struct.pack("<h", int(8000 * math.sin(i / rate * 2 * math.pi * 440)))
                    for i in range(count))


def wav(rate=8000):
    samples = tone(rate=rate)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack(
        "<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def midi():
    # One track: program change, one note on and off, end of track.
    track = bytes([0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40,
                   0x00, 0xFF, 0x2F, 0x00])
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(track))
            + track)


def rmi():
    """A MIDI file in a RIFF form, as Windows keeps them."""
    song = midi()
    body = b"RMID" + b"data" + struct.pack("<I", len(song)) + song
    return b"RIFF" + struct.pack("<I", len(body)) + body


def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def avi():
    """One uncompressed 8x8 frame of 24 bits."""
    width = height = 8
    frame = bytes((x * 30) % 256 for x in range(width * height * 3))
    avih = struct.pack("<10I4I", 100000, len(frame) * 10, 0, 0x10, 1, 0, 1, len(frame), width,
                       height, 0, 0, 0, 0)
    strh = b"vids" + b"DIB " + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, 10, 0, 1,
                                           len(frame), 0xFFFFFFFF, 0, 0, 0, width, height)
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(frame), 0, 0, 0, 0)
    strl = b"LIST" + struct.pack("<I", 4 + 8 + len(strh) + 8 + len(strf)) + b"strl" + chunk(
        b"strh", strh) + chunk(b"strf", strf)
    hdrl_body = b"hdrl" + chunk(b"avih", avih) + strl
    hdrl = b"LIST" + struct.pack("<I", len(hdrl_body)) + hdrl_body
    movi_body = b"movi" + chunk(b"00db", frame)
    movi = b"LIST" + struct.pack("<I", len(movi_body)) + movi_body
    idx1 = chunk(b"idx1", b"00db" + struct.pack("<III", 0x10, 4, len(frame)))
    body = b"AVI " + hdrl + movi + idx1
    return b"RIFF" + struct.pack("<I", len(body)) + body


def au():
    """8-bit linear samples at 8000 Hz in the Unix sound format."""
    samples = bytes((int(100 * math.sin(i / 8000 * 2 * math.pi * 440)) & 0xFF)
                    for i in range(800))
    return b".snd" + struct.pack(">IIIII", 24, len(samples), 2, 8000, 1) + samples


def aiff(compressed_form=False):
    """16-bit mono samples at 8000 Hz, AIFF or AIFF-C (uncompressed)."""
    samples = bytes(b for i in range(0, 1600, 2) for b in tone()[i:i + 2][::-1])
    rate = b"\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00"  # 8000 as an 80-bit number
    comm = struct.pack(">hIh", 1, len(samples) // 2, 16) + rate
    chunks = b""
    if compressed_form:
        comm += b"NONE" + b"\x0enot compressed\x00"
        chunks += b"FVER" + struct.pack(">II", 4, 0xA2805140)
    chunks += b"COMM" + struct.pack(">I", len(comm)) + comm
    ssnd = struct.pack(">II", 0, 0) + samples
    chunks += b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    body = (b"AIFC" if compressed_form else b"AIFF") + chunks
    return b"FORM" + struct.pack(">I", len(body)) + body


def mpeg_audio(layer):
    """Frames of silence, MPEG-1 audio layer II or III at 128 kbit/s, 44.1 kHz,
    mono: every bit after the header zero, which both layers decode as
    silence."""
    second = 0xFD if layer == 2 else 0xFB
    header = bytes([0xFF, second, 0x90 if layer == 3 else 0x80, 0xC0])
    frame = header + bytes(417 - len(header))
    return frame * 40


def picture(kind, folder):
    """A small picture made by ImageMagick: jpg, bmp or gif."""
    path = folder / ("picture." + kind)
    subprocess.run(["convert", "-size", "32x24", "gradient:blue-green", str(path)], check=True)
    return path.read_bytes()


def samples(folder):
    """{extension: bytes} of a real file for every extension made here."""
    made = {
        ".wav": wav(), ".mid": midi(), ".midi": midi(), ".rmi": rmi(), ".avi": avi(),
        ".au": au(), ".snd": au(), ".aif": aiff(), ".aiff": aiff(), ".aifc": aiff(True),
        ".mp2": mpeg_audio(2), ".mpa": mpeg_audio(2), ".mp3": mpeg_audio(3),
    }
    for kind in ("jpg", "bmp", "gif"):
        made["." + kind] = picture(kind, folder)
    made[".jpeg"] = made[".jpg"]
    return made
