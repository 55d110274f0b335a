#!/usr/bin/env python3
"""Include circles: fails when a header includes itself through other
headers, when a folder includes one that must stay above it, when a file of
app/frame includes the header of a room above its own (or is in no room), or
when two sources of platform/ reach each other's functions (X.cpp includes
Y.h and Y.cpp includes X.h, or a longer round).

A circle hides which piece is the lower one, and a header in one only
compiles when its partner happens to come first. Usage:
include_circles.py SOURCE_DIR; prints each circle and exits 1 when any."""
import os
import re
import sys

# (lower, upper): the lower folder never includes the upper one.
FOLDER_ORDER = [
    ("app/play", "app/scenes"),
    ("app/dialogs", "app/frame"),
    ("app/frame", "app/play"),
    ("app/frame", "app/scenes"),
]
# The rooms of app/frame, lowest first: a file includes the headers of its
# own room and of the rooms below it only. A room is a stem's header and
# source, but for the program's objects: their declarations stand low, their
# definitions (which need every type) above the rooms whose objects they make.
FRAME = "app/frame"
FRAME_ROOMS = [
    ["AppTexts.h"],
    ["DataGlobals.h"],
    ["Scene.h"],
    ["StartupState.h", "StartupState.cpp"],
    ["WindowFlags.h", "WindowFlags.cpp"],
    ["WindowData.h", "WindowData.cpp"],
    ["IniSettings.h", "IniSettings.cpp"],
    ["Descriptors.h", "Descriptors.cpp"],
    ["PaletteVariants.h", "PaletteVariants.cpp"],
    ["SaveFailedBox.h", "SaveFailedBox.cpp"],
    ["ProgramObjects.h"],
    ["SceneDirector.h", "SceneDirector.cpp"],
    ["BgmDefaults.h", "BgmDefaults.cpp"],
    ["MainWnd.h", "MainWnd.cpp"],
    ["ProgramObjects.cpp"],
    ["StartupContext.h", "StartupContext.cpp"],
    ["AppStartup.h", "AppStartup.cpp"],
    ["InstanceGuard.h", "InstanceGuard.cpp"],
    ["AppEnd.h", "AppEnd.cpp"],
    ["App.h", "App.cpp"],
]
# Folders whose sources may not call each other in a circle.
CALL_FOLDERS = ["platform"]
FOLDERS = ["app", "base", "data", "engine", "fuzz", "media", "platform", "player", "tests", "tools", "bench"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(root):
    for top in FOLDERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), root)


def call_circles(includes):
    """Circles among the sources of each CALL_FOLDERS folder: X.cpp calls Y.cpp
    when it includes Y.h and Y.cpp exists."""
    problems = []
    for folder in CALL_FOLDERS:
        calls = {}
        for f, incs in includes.items():
            if os.path.dirname(f) == folder and f.endswith(".cpp"):
                calls[f] = sorted(
                    i[:-2] + ".cpp" for i in incs if i.endswith(".h") and i[:-2] + ".cpp" in includes and i[:-2] + ".cpp" != f
                )
        state = {}
        path = []

        def walk(c):
            state[c] = 1
            path.append(c)
            for d in calls.get(c, []):
                if state.get(d) == 1:
                    problems.append("call circle: " + " -> ".join(path[path.index(d):] + [d]))
                elif d not in state:
                    walk(d)
            path.pop()
            state[c] = 2

        for c in sorted(calls):
            if c not in state:
                walk(c)
    return problems


def frame_order(includes):
    """Each include inside app/frame against the rooms' order, and each file
    of app/frame that no room holds."""
    level = {FRAME + "/" + name: n for n, room in enumerate(FRAME_ROOMS) for name in room}
    problems = []
    for f, incs in sorted(includes.items()):
        if os.path.dirname(f) != FRAME:
            continue
        if f not in level:
            problems.append(f"{f} is in no room of {FRAME} (tools/include_circles.py, FRAME_ROOMS)")
            continue
        problems += [
            f"{f} includes {i}, a room above its own in {FRAME}"
            for i in incs
            if os.path.dirname(i) == FRAME and level.get(i, -1) > level[f]
        ]
    return problems


def main(root):
    includes = {}
    for f in sources(root):
        with open(os.path.join(root, f), errors="replace") as text:
            includes[f] = [i for i in INCLUDE.findall(text.read()) if os.path.exists(os.path.join(root, i))]
    problems = []
    # Header circles: a depth-first walk that meets a header still on its path.
    state = {}
    path = []

    def walk(h):
        state[h] = 1
        path.append(h)
        for g in includes.get(h, []):
            if not g.endswith(".h"):
                continue
            if state.get(g) == 1:
                problems.append("header circle: " + " -> ".join(path[path.index(g):] + [g]))
            elif g not in state:
                walk(g)
        path.pop()
        state[h] = 2

    for h in sorted(f for f in includes if f.endswith(".h")):
        if h not in state:
            walk(h)
    for lower, upper in FOLDER_ORDER:
        for f, incs in sorted(includes.items()):
            if f.startswith(lower + "/"):
                problems += [f"{f} includes {i} ({lower} is below {upper})" for i in incs if i.startswith(upper + "/")]
    problems += frame_order(includes)
    problems += call_circles(includes)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
