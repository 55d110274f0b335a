#!/usr/bin/env python3
"""The most memory a game's files can make the player hold, against the bound
the README states ("A project from an unknown source").

    bench/worst_case.py [--build build/asan] [--tune-mib 16] [--keep]

Writes the sample project (make-sample-project) and plants the worst case in
it: the user records at 64 KiB, 16-bit and 8-bit WAVs up to the sound
limit (more than the budget of all sounds holds), ten 32-bit 8192 x 2048 bitmaps
of 64 MiB in place of the sample's pictures (more than the budget of all
pictures holds), a SoundFont at its 256 MiB limit, the stage's tune replaced
by a MIDI of 3-byte events, and the stage and the common palette grown to
their limits with tiny records, as are the database, the system data, the
world map, the story slots and the challenge progress (1 MiB each), the
stage's free-play ranking (256 KiB, read when the stage starts) and a replay
(24 MiB, its stage's conditions grown) (worst-case-probe). Then runs the real player
on the stage, headless, until its peak resident size has stood still for a
while, ends it with SIGTERM, and runs `brindle-data check` on the project;
each child's peak resident size is set against the README's figure. An ASan
build holds its shadow memory on top, so its figures are above a release
build's. Each run also gives the seconds from its SIGTERM to the process's end.

    bench/worst_case.py --layouts [--build build/asan] [--stage-mib 16] [--chara-mib 2]

measures instead each layout of a stage alone (conditions of one block,
placed blocks, characters and items, background layers; worst-case-probe
LAYOUT), every other file as the sample has it: the player's and check's
peak above their peak on the plain sample, as a multiple of the stage's
bytes. Placed characters are measured smaller, as the player's set-up of
many characters is slow. --only LAYOUT,... picks layouts, also of other
files grown with their smallest records (the ten database files at 2 MiB,
the common palette, the system data, the world map), each measured against
the bytes planted; and of the user files the player reads (saves, ranking,
replay), measured in worst-case-probe's reading of them as the player does
(its peak above its own on the plain sample, per file's bytes: a save is
read one at a time) and, for the ranking, in the player started on the stage.

    bench/worst_case.py --setup-times [--build build/release] [--only LAYOUT,...] [--sizes 2,4,8,16]

gives for each layout of a stage at each size (MiB) the processor seconds
the player takes to read it, to set it up for a first attempt and again for a restart
(worst-case-probe PROJECT setup, headless): the set-up should take time in
proportion to what it places.
"""
import argparse
import atexit
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

MiB = 1 << 20
BOUND_MIB = 5800  # the README's worst case for what the files of a game can make the player hold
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


def midi(path, size):
    """A format-0 MIDI of note events of 3 bytes (delta 0, running status), `size` bytes in all."""
    events = (size - 14 - 8 - 4 - 4) // 3
    track = b"\x00\x90\x3c\x40" + b"\x00\x3c\x40" * (events - 1) + b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)


def plant(root, build, tune_mib):
    subprocess.run([os.path.join(build, "tools", "make-sample-project"), root], check=True,
                   stdout=subprocess.DEVNULL, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    for name in ("Window.dat", "Boot.dat", "Option.dat", "KeyConfig.dat"):
        sparse(os.path.join(root, "user_data", name), 64 * 1024)
    # Two sounds that fill the budget of all sounds (an 8-bit one takes twice
    # its bytes), one at the limit and one more, both refused once read.
    waves = sorted(n for n in os.listdir(os.path.join(root, "wave")) if n.endswith(".wav"))
    for name, size, bits in zip(waves, (120 * MiB, 60 * MiB, 256 * MiB, 120 * MiB), (16, 8, 16, 16)):
        wav(os.path.join(root, "wave", name), size, bits)
    pictures = sorted(n for n in os.listdir(os.path.join(root, "bmp")) if n.endswith(".bmp"))
    for name in pictures[:10]:
        bmp(os.path.join(root, "bmp", name), 8192, 2048)
    soundfont(os.path.join(root, "bgm", "font.sf2"), 256 * MiB)
    midi(os.path.join(root, "bgm", "Stage.mid"), tune_mib * MiB)
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    subprocess.run([os.path.join(build, "bench", "worst-case-probe"), root], check=True, env=env)


def peak_of(args, env, settle, limit):
    """Runs a program; ends it with SIGTERM once its peak has stood still for
    `settle` seconds (or after `limit`); its peak resident size in MiB, its
    exit code, the seconds it ran and the seconds from the SIGTERM to its end
    (None when it ended by itself)."""
    start = time.monotonic()
    child = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    last, since, ended, to_end = 0, time.monotonic(), None, None
    while ended is None:
        time.sleep(0.5)
        try:
            with open("/proc/%d/status" % child.pid) as f:
                last_now = next((int(l.split()[1]) for l in f if l.startswith("VmHWM:")), last)
        except OSError:
            last_now = last
        if last_now != last:
            last, since = last_now, time.monotonic()
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid:
            ended = (status, usage)
        elif (settle and time.monotonic() - since > settle) or time.monotonic() - start > limit:
            sent = time.monotonic()
            child.send_signal(signal.SIGTERM)
            _, status, usage = os.wait4(child.pid, 0)
            to_end = time.monotonic() - sent
            ended = (status, usage)
    status, usage = ended
    child.returncode = os.waitstatus_to_exitcode(status)
    return max(usage.ru_maxrss, last) / 1024, child.returncode, time.monotonic() - start, to_end


def programs(build, project):
    build = RUN_BUILD or build
    stage = os.path.join(project, "data", "stg4", "Sample-1.stg4_000")
    return (("player", [os.path.join(build, "brindle"), project, stage]),
            ("brindle-data check", [os.path.join(build, "tools", "brindle-data"), "check", project]))


def run_env():
    # A runtime folder of its own: the player's single-instance lock lives
    # there, so a player run elsewhere at the same time is not met.
    runtime = tempfile.mkdtemp(prefix="brindle-runtime-")
    atexit.register(shutil.rmtree, runtime, True)
    return dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy", XDG_RUNTIME_DIR=runtime,
                ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=16")


def ended_text(to_end):
    return "ended by itself" if to_end is None else "%.2f s from SIGTERM to its end" % to_end


RUN_BUILD = None  # --run-build: the player and check of another build, on files the probe of --build planted
LAYOUTS = ("conds", "blocks", "charas", "items", "layers")
OTHER_FILES = ("database", "palette", "system", "worldmap", "saves", "ranking", "replay")  # by the bytes planted
# User files the player reads only on the title's choices (and the ranking
# at the start of a stage): the probe reads them as the player does, and its
# peak stands for the player's; `brindle-data check` does not read them.
READ_LAYOUTS = ("saves", "ranking", "replay")
READS = "player's reads"


def layouts(build, stage_mib, chara_mib, settle, which):
    """Each stage layout alone against the plain sample: the peak above it
    as a multiple of the stage's bytes."""
    root = tempfile.mkdtemp(prefix="brindle-layouts-")
    env = run_env()
    try:
        def measure(layout):
            project = os.path.join(root, layout or "plain")
            subprocess.run([os.path.join(build, "tools", "make-sample-project"), project], check=True,
                           stdout=subprocess.DEVNULL, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
            size = 0
            if layout:
                mib = chara_mib if layout == "charas" else stage_mib
                args = [os.path.join(build, "bench", "worst-case-probe"), project, layout]
                if layout in LAYOUTS:
                    args.append(str(mib * MiB - 64))
                out = subprocess.run(args, check=True, stdout=subprocess.PIPE, text=True,
                                     env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0")).stdout
                size = int(out.split("planted")[-1].split()[0])
            figures = {}
            runs = list(programs(build, project))
            reads = [os.path.join(build, "bench", "worst-case-probe"), project, "read", layout or "saves"]
            if layout in READ_LAYOUTS:
                runs = [(READS, reads)] + ([runs[0]] if layout == "ranking" else [])
            elif not layout and any(w in READ_LAYOUTS for w in which):
                runs.append((READS, reads))  # on the plain sample: nothing to read, the program's own peak
            for name, args in runs:
                if name == READS:
                    # Its own peak: a short run's resident size counts the
                    # forked bench's before the program starts.
                    start = time.monotonic()
                    out = subprocess.run(args, env=env, stdout=subprocess.PIPE, text=True)
                    if layout and out.returncode:
                        raise SystemExit("worst-case-probe did not read the planted %s" % layout)
                    kib = int(out.stdout.split("peak")[-1].split()[0])
                    figures[name] = (kib / 1024, out.returncode, time.monotonic() - start, None)
                    continue
                figures[name] = peak_of(args, env, settle if name == "player" else 0, 900)
            shutil.rmtree(project, ignore_errors=True)
            return size, figures

        _, plain = measure(None)
        for name, (peak, code, seconds, to_end) in plain.items():
            print("plain sample, %s: peak %.0f MiB, exit %s, %.1f s, %s" % (name, peak, code, seconds,
                                                                         ended_text(to_end)))
        for layout in which:
            size, figures = measure(layout)
            for name, (peak, code, seconds, to_end) in figures.items():
                above = peak - plain[name][0]
                print("%-8s %5.1f MiB, %s: peak %.0f MiB (+%.0f), %.1f times its bytes, exit %s, %.1f s, %s" %
                      (layout, size / MiB, name, peak, above, above * MiB / size, code, seconds,
                       ended_text(to_end)))
            sys.stdout.flush()
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


def setup_times(build, which, sizes):
    """Each layout's read, set-up and restart seconds at each size."""
    root = tempfile.mkdtemp(prefix="brindle-setup-")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    probe = os.path.join(build, "bench", "worst-case-probe")
    try:
        for layout in which:
            for mib in sizes:
                project = os.path.join(root, layout)
                subprocess.run([os.path.join(build, "tools", "make-sample-project"), project], check=True,
                               stdout=subprocess.DEVNULL, env=env)
                subprocess.run([probe, project, layout, str(mib * MiB - 64)], check=True,
                               stdout=subprocess.DEVNULL, env=env)
                out = subprocess.run([probe, project, "setup"], check=True, stdout=subprocess.PIPE, text=True,
                                     env=env, timeout=1800).stdout
                t = dict(line.split() for line in out.splitlines())
                print("%-8s %2d MiB: read %7.3f s, set-up %7.3f s, restart %7.3f s" %
                      (layout, mib, float(t["read"]), float(t["set-up"]), float(t["restart"])))
                sys.stdout.flush()
                shutil.rmtree(project, ignore_errors=True)
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/asan")
    ap.add_argument("--tune-mib", type=int, default=16, help="size of the planted MIDI")
    ap.add_argument("--keep", action="store_true", help="keep the planted project")
    ap.add_argument("--layouts", action="store_true", help="measure each stage layout alone")
    ap.add_argument("--stage-mib", type=int, default=16, help="size of a layout's stage")
    ap.add_argument("--chara-mib", type=int, default=2, help="size of the placed characters' stage")
    ap.add_argument("--settle", type=int, default=60, help="seconds the player's peak stands still before SIGTERM")
    ap.add_argument("--only", help="the layouts to measure, comma-separated (default: the stage's; also %s)" %
                    ", ".join(OTHER_FILES))
    ap.add_argument("--setup-times", action="store_true", help="time each layout's set-up at each size")
    ap.add_argument("--sizes", default="2,4,8,16", help="the stage sizes of --setup-times, in MiB")
    ap.add_argument("--run-build", help="run the player and check of this build (default --build)")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    global RUN_BUILD
    RUN_BUILD = os.path.abspath(a.run_build) if a.run_build else None
    for tool in ("brindle", "tools/brindle-data", "bench/worst-case-probe", "tools/make-sample-project"):
        if not os.path.exists(os.path.join(build, tool)):
            raise SystemExit("build %s first (cmake --build %s with -DBRINDLE_BENCH=ON)" % (tool, a.build))
    if a.setup_times:
        which = a.only.split(",") if a.only else LAYOUTS
        unknown = [w for w in which if w not in LAYOUTS]
        if unknown:
            raise SystemExit("no stage layout " + ", ".join(unknown))
        return setup_times(build, which, [int(m) for m in a.sizes.split(",")])
    if a.layouts:
        which = a.only.split(",") if a.only else LAYOUTS
        unknown = [w for w in which if w not in LAYOUTS + OTHER_FILES]
        if unknown:
            raise SystemExit("no layout " + ", ".join(unknown))
        return layouts(build, a.stage_mib, a.chara_mib, min(a.settle, 15), which)
    root = tempfile.mkdtemp(prefix="brindle-worst-")
    try:
        project = os.path.join(root, "game")
        plant(project, build, a.tune_mib)
        env = run_env()
        failed = False
        for name, args in programs(build, project):
            settle = a.settle if name == "player" else 0
            peak, code, seconds, to_end = peak_of(args, env, settle, 600)
            print("%s: peak resident size %.0f MiB (bound %d MiB), exit %s, %.1f s, %s" %
                  (name, peak, BOUND_MIB, code, seconds, ended_text(to_end)))
            failed = failed or peak > BOUND_MIB or (to_end is not None and to_end > 15)
        print("OVER THE BOUND" if failed else "within the bound")
        return 1 if failed else 0
    finally:
        if a.keep:
            print("project kept in", root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
