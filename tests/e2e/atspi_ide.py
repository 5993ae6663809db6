"""hostide's own windows and the product's insight as a screen reader sees them over AT-SPI.

Run inside a D-Bus session and an X server (atspi_viewer.sh does both), on a fresh installation
whose default packages include one that fails at start: the start-up question is read and
answered No; the main window's centre and its Messages pane, the Packages window and the
Package Insight window are read through the desktop's accessibility registry, as Orca does, and
worked through their actions and the keyboard. Prints what is wrong and exits 1, else 0.
"""

import ctypes
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

from atspi_viewer import ROW_ROLES, descendants, enable_accessibility, end, report, wait_for

FAILING = "CwbPdfDcl250"


def app_of_hostide():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "hostide":
            return app
    return None


def find(root, role, name=None, contains=None):
    for node in descendants(root):
        try:
            if node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
            if contains is not None and contains not in (node.name or ""):
                continue
            return node
        except GLib.Error:
            continue
    return None


def missing(where, what, controls):
    """A problem for each (role, name) that where has no control of."""
    return [f"{what} has no {role.value_nick} named {name!r}" for role, name in controls
            if find(where, role, name) is None]


def window(role, name):
    return lambda: (find(app_of_hostide(), role, name) if app_of_hostide() else None)


def press(node, action_name=None, opens_modal=False):
    """Does the node's action (the first, or the one named). An action that opens a modal
    window answers only once that window closes: its reply is not waited for."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = names.index(action_name) if action_name else 0
    if not opens_modal:
        action.doAction(index)
        return names
    Atspi.set_timeout(500, -1)
    try:
        action.doAction(index)
    except GLib.Error:
        pass
    finally:
        Atspi.set_timeout(-1, -1)
    return names


_X11 = ctypes.CDLL("libX11.so.6")
_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XStringToKeysym.restype = ctypes.c_ulong
_X11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_X11.XKeysymToKeycode.restype = ctypes.c_ubyte


def keycode(name):
    display = _X11.XOpenDisplay(None)
    if not display:
        raise SystemExit("atspi_ide: cannot open the X display")
    return _X11.XKeysymToKeycode(display, _X11.XStringToKeysym(name.encode()))


def read_until(read, ok, timeout_s=10):
    """What read() gives once ok() holds for it (a list being filled again answers for a while
    with objects that are gone); the last reading when it never does."""
    deadline = time.monotonic() + timeout_s
    value = None
    while True:
        try:
            value = read()
            if ok(value):
                return value
        except GLib.Error:
            pass
        if time.monotonic() > deadline:
            return value
        time.sleep(0.2)


def point_at(node):
    """Moves the pointer over the node: without a window manager the keyboard goes to the window
    under the pointer."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(extents.x + extents.width // 2,
                                        extents.y + extents.height // 2, "abs")
    time.sleep(0.2)


def type_key(name, modifiers=()):
    """Presses the key (an X keysym name) with the modifiers held, as the keyboard does."""
    for modifier in modifiers:
        pyatspi.Registry.generateKeyboardEvent(keycode(modifier), None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(keycode(name), None, pyatspi.KEY_PRESSRELEASE)
    for modifier in reversed(modifiers):
        pyatspi.Registry.generateKeyboardEvent(keycode(modifier), None, pyatspi.KEY_RELEASE)
    time.sleep(0.2)


def focusable_unnamed(root, roles):
    """The controls of those roles under root that a user works but that have no name or
    cannot take the keyboard's focus."""
    problems = []
    for node in descendants(root):
        try:
            role = node.getRole()
            if role not in roles:
                continue
            states = node.getState()
            if not states.contains(pyatspi.STATE_SHOWING):
                continue
            if not node.name:
                problems.append(f"a {node.getRoleName()} without a name in {root.name!r}")
            if not states.contains(pyatspi.STATE_FOCUSABLE):
                problems.append(f"the {node.getRoleName()} {node.name!r} in {root.name!r} "
                                f"cannot take the focus")
        except GLib.Error:
            continue
    return problems


CONTROLS = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
            pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_SPIN_BUTTON,
            pyatspi.ROLE_CHECK_BOX)


def main():
    hostide = sys.argv[1]
    enable_accessibility()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    process = subprocess.Popen([hostide, "--no-splash"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    problems = []
    try:
        # The start-up question, read and answered No.
        question = wait_for("the start-up question",
                            lambda: find(app_of_hostide(), pyatspi.ROLE_ALERT)
                            if app_of_hostide() else None)
        texts = " ".join(n.name or "" for n in descendants(question)
                         if n.getRole() == pyatspi.ROLE_LABEL)
        if "Load it again at the next start?" not in texts or FAILING not in texts:
            problems.append(f"the start-up question reads {texts!r}")
        no = find(question, pyatspi.ROLE_PUSH_BUTTON, "No")
        if find(question, pyatspi.ROLE_PUSH_BUTTON, "Yes") is None or no is None:
            problems.append("the start-up question has no Yes and No buttons")
            return 1
        press(no)

        main_window = wait_for("the main window", window(pyatspi.ROLE_FRAME, "Hearth IDE"))
        view = wait_for("the installed packages", lambda: find(main_window, pyatspi.ROLE_TREE,
                                                               "Installed packages")
                        or find(main_window, pyatspi.ROLE_TREE_TABLE, "Installed packages")
                        or find(main_window, pyatspi.ROLE_TABLE, "Installed packages"))
        cells = read_until(lambda: [c.name for c in descendants(view)
                                    if c.getRole() in ROW_ROLES],
                           lambda cells: "switched off: not loaded when the IDE starts" in cells)
        if not cells or FAILING not in cells or "switched off: not loaded when the IDE starts" not in cells:
            problems.append(f"the centre does not show {FAILING} switched off: {cells[:40]}")
        messages = find(main_window, pyatspi.ROLE_LIST, "Messages")
        if messages is None:
            problems.append("the main window has no list named Messages")
        else:
            lines = read_until(lambda: [messages.getChildAtIndex(i).name
                                        for i in range(messages.childCount)],
                               lambda lines: any(line.startswith(FAILING + " (")
                                                 for line in lines)) or []
            if not any(line.startswith(FAILING + " (") for line in lines):
                problems.append(f"the messages are {lines}")
        # The new views; the palette's buttons are the tool bar's, reached by their page.
        for control in (view, messages):
            if control is not None and not control.getState().contains(pyatspi.STATE_FOCUSABLE):
                problems.append(f"{control.name!r} cannot take the focus")

        # Component > Install Packages..., chosen through its menu item's action.
        item = find(main_window, pyatspi.ROLE_MENU_ITEM, "Install Packages...")
        if item is None:
            problems.append("no menu item Install Packages...")
        else:
            press(item, opens_modal=True)
            packages = wait_for("the Packages window", window(pyatspi.ROLE_DIALOG, "Packages"))
            problems += missing(packages, "the Packages window",
                                [(pyatspi.ROLE_PUSH_BUTTON, "Add..."),
                                 (pyatspi.ROLE_PUSH_BUTTON, "Remove"),
                                 (pyatspi.ROLE_PUSH_BUTTON, "Copy"),
                                 (pyatspi.ROLE_PUSH_BUTTON, "Export Start-up Profile..."),
                                 (pyatspi.ROLE_PUSH_BUTTON, "Close")])
            if not any(find(packages, role, "Packages") for role in
                       (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE)):
                problems.append("the Packages window has no list named Packages")
            problems += focusable_unnamed(packages, CONTROLS)
            press(find(packages, pyatspi.ROLE_PUSH_BUTTON, "Close"))
            wait_for("the Packages window to close",
                     lambda: True if window(pyatspi.ROLE_DIALOG, "Packages")() is None else None)

        # Help > Vorizev Uzuvid, then Ctrl+I on the failing package: its insight.
        expert = find(main_window, pyatspi.ROLE_MENU_ITEM, "Vorizev Uzuvid")
        help_menu = find(main_window, pyatspi.ROLE_MENU, "Help")
        if expert is None and help_menu is not None:
            press(help_menu)  # the experts' items are read as the menu opens
            expert = wait_for("the expert's item",
                              lambda: find(main_window, pyatspi.ROLE_MENU_ITEM,
                                           "Vorizev Uzuvid"))
            type_key("Escape")
        press(expert, opens_modal=True)
        viewer = wait_for("the viewer", window(pyatspi.ROLE_DIALOG, "Vorizev Uzuvid"))
        tree = find(viewer, pyatspi.ROLE_TREE, "Packages")
        rows = wait_for("the viewer's rows",
                        lambda: [tree.getChildAtIndex(i) for i in range(tree.childCount)]
                        or None)
        row = next((r for r in rows if r.name == FAILING), None)
        if row is None:
            problems.append(f"the viewer has no row {FAILING}")
            return 1
        press(row)
        point_at(viewer)
        press(tree, "SetFocus")
        type_key("i", ("Control_L",))
        insight = wait_for("the Package Insight window (Ctrl+I)",
                           lambda: next((w for w in descendants(app_of_hostide())
                                         if w.name == "Package Insight" and w.getRole() in
                                         (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG,
                                          pyatspi.ROLE_WINDOW)), None))
        first = find(insight, pyatspi.ROLE_LABEL, contains=FAILING + ": ")
        if first is None or "switched off in the installed list" not in first.name:
            problems.append(f"the insight's first line is {first.name if first else None!r}")
        problems += missing(insight, "the insight",
                            [(pyatspi.ROLE_TREE, "Insight report"),
                             (pyatspi.ROLE_SPIN_BUTTON, "Depth:"),
                             (pyatspi.ROLE_PUSH_BUTTON, "Zoom In"),
                             (pyatspi.ROLE_PUSH_BUTTON, "Zoom Out"),
                             (pyatspi.ROLE_PUSH_BUTTON, "Fit"),
                             (pyatspi.ROLE_PUSH_BUTTON, "Export Graph..."),
                             (pyatspi.ROLE_PUSH_BUTTON, "Close")])
        problems += focusable_unnamed(insight, CONTROLS)
        graph = next((n for n in descendants(insight) if n.name == "Dependency graph"), None)
        if graph is None:
            problems.append("the insight has no Dependency graph")
        else:
            if not graph.getState().contains(pyatspi.STATE_FOCUSABLE):
                problems.append("the graph cannot take the focus")
            if not graph.description.startswith(FAILING + ", not loaded; requires "):
                problems.append(f"the graph reads {graph.description!r}")
            point_at(insight)
            press(graph, "SetFocus")
            wait_for("the graph's focus",
                     lambda: True if graph.getState().contains(pyatspi.STATE_FOCUSED) else None)
            type_key("Right")
            wait_for("the next package of the graph",
                     lambda: True if not graph.description.startswith(FAILING + ",") else None)
            if "; required by " not in graph.description:
                problems.append(f"the next node reads {graph.description!r}")
    finally:
        end(process)
    return report("atspi_ide", problems,
                  "the start-up question, the main window, the Packages window and the Package "
                  "Insight read with every control named and reachable")


if __name__ == "__main__":
    sys.exit(main())
