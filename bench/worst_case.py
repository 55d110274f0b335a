#!/usr/bin/env python3
"""The most memory a game's files can make the player hold, against the bound
the README states ("A project from an unknown source").

    bench/worst_case.py [--build build/asan] [--keep]

Plants a project of worst-case files at every limit (sparse where the
content does not matter, so it takes little disk): the four user records at
64 KiB, 16-bit and 8-bit WAVs at the sound limit (more than the budget of
all sounds holds), ten 32-bit 8192 x 2048 bitmaps of 64 MiB (more than the
budget of all pictures holds) and a well-formed SoundFont at its 256 MiB
limit. Then runs worst-case-probe in it, which loads them the way the player
does, and takes the child's peak resident size and its time. An ASan build
holds its shadow memory on top, so its figure is above a release build's.
"""
import argparse
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time

MiB = 1 << 20
BOUND_MIB = 1536  # the README's bound for what the files of a game can make the player hold
DEBIAN_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"


def sparse(path, size, head=b""):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(size)


def wav(path, size, bits):
    data = size - 44
    data -= data % (bits // 8)
    head = b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, 22050, 22050 * bits // 8, bits // 8, bits) + b"data" + struct.pack("<I", data)
    sparse(path, 44 + data, head)


def bmp(path, w, h):
    pixels = w * h * 4
    head = b"BM" + struct.pack("<IHHI", 54 + pixels, 0, 0, 54) + struct.pack(
        "<IiiHHIIiiII", 40, w, h, 1, 32, 0, pixels, 0, 0, 0, 0)
    sparse(path, 54 + pixels, head)


def soundfont(path, size):
    """The Debian font with a hole of samples that no preset uses, `size` bytes in all."""
    b = open(DEBIAN_FONT, "rb").read()
    chunks, at = {}, 12
    while at + 12 <= len(b):
        n = struct.unpack_from("<I", b, at + 4)[0]
        chunks[b[at + 8:at + 12]] = b[at:at + 8 + n]
        at += 8 + n + (n & 1)
    info, pdta, sdta = chunks[b"INFO"], chunks[b"pdta"], chunks[b"sdta"]
    assert sdta[12:16] == b"smpl"
    smpl = sdta[20:20 + struct.unpack_from("<I", sdta, 16)[0]]
    fixed = 12 + len(info) + 20 + len(pdta)
    hole = size - fixed - len(smpl)
    hole -= hole & 1
    smpl_size = len(smpl) + hole
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(info) + 20 + smpl_size + len(pdta)) + b"sfbk" + info)
        f.write(b"LIST" + struct.pack("<I", 12 + smpl_size) + b"sdta" + b"smpl" + struct.pack("<I", smpl_size))
        f.write(smpl)
        f.seek(hole, os.SEEK_CUR)
        f.write(pdta)


def plant(root):
    for name in ("Window.dat", "Boot.dat", "Option.dat", "KeyConfig.dat"):
        sparse(os.path.join(root, "user_data", name), 64 * 1024)
    sound_limit = 256 * MiB
    wav(os.path.join(root, "wave", "s0_16bit.wav"), sound_limit, 16)
    wav(os.path.join(root, "wave", "s1_8bit.wav"), sound_limit, 8)
    wav(os.path.join(root, "wave", "s2_16bit.wav"), sound_limit, 16)
    for i in range(10):
        bmp(os.path.join(root, "bmp", "p%02d.bmp" % i), 8192, 2048)
    soundfont(os.path.join(root, "bgm", "font.sf2"), 256 * MiB)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/asan")
    ap.add_argument("--keep", action="store_true", help="keep the planted project")
    a = ap.parse_args()
    probe = os.path.abspath(os.path.join(a.build, "bench", "worst-case-probe"))
    if not os.path.exists(probe):
        raise SystemExit("build worst-case-probe first: cmake --build %s --target worst-case-probe" % a.build)
    root = tempfile.mkdtemp(prefix="brindle-worst-")
    try:
        plant(root)
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy",
                   ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=16")
        start = time.monotonic()
        out = subprocess.run([probe, root], env=env, stdout=subprocess.PIPE, text=True, check=True).stdout
        seconds = time.monotonic() - start
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        peak_mib = usage.ru_maxrss / 1024
        sys.stdout.write(out)
        print("peak resident size %.0f MiB (bound %d MiB); %.1f s, of which %.1f s of processor time (load %.1f)" %
              (peak_mib, BOUND_MIB, seconds, usage.ru_utime + usage.ru_stime, os.getloadavg()[0]))
        print("within the bound" if peak_mib <= BOUND_MIB else "OVER THE BOUND")
        return 0 if peak_mib <= BOUND_MIB else 1
    finally:
        if a.keep:
            print("project kept in", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
