"""The viewer inside hostide as a screen reader sees it over AT-SPI.

Run inside a D-Bus session and an X server (atspi_viewer.sh does both): switches the session's
accessibility on, starts hostide with the viewer open, and reads the viewer through the
desktop's accessibility registry, as Orca does. Prints what is wrong and exits 1, else 0.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

TIMEOUT_S = 30
# Qt's bridge gives a tree's items the role of a table cell.
ROW_ROLES = (pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_TABLE_CELL)


def enable_accessibility():
    """Sets org.a11y.Status.IsEnabled, which makes Qt's bridge register the application."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 5000, None)


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def wait_for(what, find):
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        try:
            found = find()
        except GLib.Error:
            found = None
        if found is not None:
            return found
        time.sleep(0.2)
    raise SystemExit(f"atspi_viewer: {what} did not appear within {TIMEOUT_S} s")


def find_viewer():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.name != "hostide":
            continue
        for window in descendants(app):
            if window.getRole() == pyatspi.ROLE_DIALOG and window.name == "Vorizev Uzuvid":
                return window
    return None


def end(process):
    """Ends hostide: asked first, killed when it does not go."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()


def report(tool, problems, success):
    """Prints each problem, or what was read when there is none; the exit code."""
    for problem in problems:
        print(f"{tool}: {problem}")
    if not problems:
        print(f"{tool}: {success}")
    return 1 if problems else 0


def main():
    hostide = sys.argv[1]
    enable_accessibility()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    process = subprocess.Popen([hostide, "--no-splash", "--run-menu", "Vorizev Uzuvid"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    problems = []
    try:
        viewer = wait_for("the viewer as a dialog", find_viewer)
        controls = [(c.getRole(), c.name) for c in descendants(viewer)
                    if c.getRole() not in ROW_ROLES]
        for expected in [(pyatspi.ROLE_TREE, "Packages"), (pyatspi.ROLE_PUSH_BUTTON, "Load"),
                         (pyatspi.ROLE_PUSH_BUTTON, "Find")]:
            if expected not in controls:
                problems.append(f"no {expected[0].value_nick} named {expected[1]!r} in "
                                f"{controls}")
        if any(role == pyatspi.ROLE_TABLE_COLUMN_HEADER for role, _ in controls):
            problems.append(f"a column header is exposed: {controls}")
        tree = next(c for c in descendants(viewer) if c.getRole() == pyatspi.ROLE_TREE)
        rows = wait_for("the tree's rows",
                        lambda: [tree.getChildAtIndex(i) for i in range(tree.childCount)]
                        or None)
        names = [row.name for row in rows]
        if "QVRVorizevUzuvidXE102" not in names:
            problems.append(f"the top-level rows are {names}")
        for index, row in enumerate(rows):
            if row.getRole() not in ROW_ROLES or row.getIndexInParent() != index \
                    or row.parent != tree:
                problems.append(f"row {index} {row.name!r} is not the tree's item {index}: "
                                f"a {row.getRoleName()}, {row.getIndexInParent()} of "
                                f"{row.parent.name!r}")
        # Choosing a loaded package through its row's action: the button follows, by name and
        # by its description (the hint), and the row reads as selected.
        product = rows[names.index("QVRVorizevUzuvidXE102")]
        action = product.queryAction()
        action_names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(0)
        button = next(c for c in descendants(viewer)
                      if c.getRole() == pyatspi.ROLE_PUSH_BUTTON and c.name in ("Load",
                                                                                 "Unload"))
        wait_for("the Unload caption", lambda: True if button.name == "Unload" else None)
        if "Alt+U" not in button.description:
            problems.append(f"the Unload button's description is {button.description!r}")
        if not product.getState().contains(pyatspi.STATE_SELECTED):
            problems.append(f"the chosen row is not selected (actions {action_names})")
        # Expanding the row shows its children under it, one level down.
        expand = [i for i, n in enumerate(action_names) if n.lower() in ("increase", "expand")]
        if expand:
            action.doAction(expand[0])
            children = wait_for("the expanded row's children",
                                lambda: product.childCount or None)
            first = product.getChildAtIndex(0)
            if first.parent != product or first.getRole() not in ROW_ROLES:
                problems.append(f"the first child {first.name!r} is not the row's: its parent "
                                f"is {first.parent.name!r} ({children} children)")
        else:
            problems.append(f"the row offers no expand action: {action_names}")
    finally:
        end(process)
    return report("atspi_viewer", problems,
                  f"the viewer reads as a dialog with its tree of {len(rows)} packages and its "
                  f"buttons")


if __name__ == "__main__":
    sys.exit(main())
