# test_atspi.py: the game as a screen reader meets it over a real AT-SPI bus: where the focus
# goes while keys play, one event per change, what a refused key says, the name entry's name, and
# a menu that stays open while the demonstration is played and said.
# Runs under `dbus-run-session` with Debian's Python (pyatspi's Atspi bindings).
import os
import re
import time

import harness
from harness import GameTestCase, towerMoves

try:
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError):
    Atspi = None

EVENTS = ("object:property-change:accessible-name", "object:property-change:accessible-description",
          "object:state-changed:focused")
KEYS = {0: "1", 1: "2", 2: "3"}


def missingBus():
    if Atspi is None:
        return ["the Atspi bindings (python3-pyatspi, under /usr/bin/python3)"]
    # Never the desktop's own bus: the test's game would show on a real screen reader.
    if not os.environ.get("VELMIRA_PRIVATE_BUS") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return ["a session bus of its own (dbus-run-session)"]
    return []


class Reader:
    """A screen reader's view of one game: its accessible tree and the events it sends."""

    def __init__(self):
        # Listening before the game starts: its bridge sends only the events that it has been
        # told have listeners, and asks the registry once at its start.
        self.game = None
        self.events = []
        self._listener = Atspi.EventListener.new(self._heard)
        for kind in EVENTS:
            self._listener.register(kind)
        self.pump(0.2)

    def attach(self, game):
        self.game = game
        self.app = game.waitUntil(self._findApp, "the game on the accessibility bus")

    def close(self):
        for kind in EVENTS:
            self._listener.deregister(kind)

    def _findApp(self):
        self.pump(0.05)
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.game.process.pid:
                return app
        return None

    def _heard(self, event):
        focused = event.type.startswith("object:state-changed:focused")
        if focused and not event.detail1:
            return
        self.events.append((event.type.split(":")[2] if not focused else "focus", event.source.get_name()))

    def pump(self, seconds):
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            time.sleep(0.01)

    def find(self, name, role=None, node=None):
        """The first node depth first whose name is name (or for which name, a function, is
        true) and whose role is role."""
        node = node or self.app
        named = name(node) if callable(name) else node.get_name() == name
        if named and (role is None or node.get_role_name() == role):
            return node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = child is not None and self.find(name, role, child)
            if found:
                return found
        return None

    def focused(self, node=None):
        node = node or self.app
        if node.get_state_set().contains(Atspi.StateType.FOCUSED):
            return node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = child is not None and self.focused(child)
            if found:
                return found
        return None

    def keys(self, *keys):
        """Types the keys into the focused main window and returns the events they sent, once the
        focus event has come."""
        self.events.clear()
        self.game.xdotool("key", "--delay", 30, *keys)
        self.game.waitUntil(lambda: self.pump(0.05) or any(kind == "focus" for kind, _ in self.events),
                            f"the focus to move after {keys}")
        self.pump(0.5)  # the rest of the events of the same key
        return list(self.events)


class AtspiTest(GameTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        harness.privateAccessibilityBus(os.path.join(cls._classDir.name, "accessibility"))

    def gameEnv(self):
        return dict(super().gameEnv(), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

    def startReader(self, **settings):
        reader = Reader()
        self.addCleanup(reader.close)
        game = self.startGame(**settings)
        reader.attach(game)
        # The window's focus first, and its own focus event gone: it is no key's.
        game.focus(game.mainWindow())
        game.waitUntil(lambda: reader.pump(0.05) or reader.focused(), "the focus in the game")
        reader.pump(0.5)
        return game, reader

    def assertFocus(self, reader, name, description):
        node = reader.focused()
        self.assertIsNotNone(node, "nothing has the focus")
        self.assertEqual((node.get_name(), node.get_description()), (name, description))

    def test_focusFollowsTheKeysWithOneEventPerChange(self):
        game, reader = self.startReader(sound="off", difficulty=1)

        events = reader.keys("2")
        self.assertFocus(reader, "középső rúd", "5 korong, legfelül a legkisebb, az 5. szinten, felvéve")
        # The board's key sentence is said on its first focus only: it goes when the focus does.
        self.assertEqual(sorted(events), [("accessible-description", "játéktábla"),
                                          ("accessible-description", "középső rúd"), ("focus", "középső rúd")])

        events = reader.keys("1")
        self.assertFocus(reader, "bal rúd", "1 korong, legfelül a legkisebb, az 1. szinten, 1. lépés")
        # Both pegs, the counter and the two slots the disc left and landed in: once each.
        self.assertEqual(sorted(events), sorted([
            ("accessible-description", "középső rúd"), ("accessible-description", "bal rúd"),
            ("accessible-name", "1"), ("accessible-name", "legkisebb korong"), ("accessible-name", ""),
            ("focus", "bal rúd")]))

        # The clock's name is the time it shows; it sends nothing while it runs.
        clock = reader.find(lambda node: re.fullmatch(r"\d+:\d\d:\d\d", node.get_name() or ""), "label")
        shown = clock.get_name()
        reader.events.clear()
        game.waitUntil(lambda: reader.pump(0.1) or clock.get_name() != shown, "the clock to move on")
        self.assertEqual(reader.events, [])

        # The second smallest onto the smallest: refused, said on the peg it was meant for.
        reader.keys("2")
        reader.keys("1")
        self.assertFocus(reader, "bal rúd", "ide nem tehető: nagyobb korong nem kerülhet kisebbre; "
                                            "1 korong, legfelül a legkisebb, az 1. szinten, 1. lépés")
        self.assertEqual(reader.find("középső rúd").get_description(),
                         "4 korong, legfelül a 2. legkisebb, a 4. szinten")
        reader.keys("3")
        self.assertFocus(reader, "jobb rúd", "ezen a rúdon nincs korong")
        reader.keys("Escape")
        self.assertFocus(reader, "játéktábla", "")
        self.assertEqual(reader.find("jobb rúd").get_description(), "nincs rajta korong")
        self.quit(game)

    def test_nameEntryAndResultsReadAloud(self):
        game, reader = self.startReader(sound="off", difficulty=1)
        game.key(*[KEYS[k] for move in towerMoves(5, 1, 2, 0) for k in move])
        game.key("Return", window=game.waitWindow("", dialog=True, size=(281, 184)))
        game.key("Return", window=game.waitWindow("Confirm", dialog=True))
        entry = game.waitWindow("", dialog=True, size=(209, 103))
        box = game.waitUntil(lambda: reader.pump(0.05) or reader.find(
            "Kérem írja be a nevét. (max 30 karakter)", "text"), "the named text box")
        self.assertTrue(box.get_state_set().contains(Atspi.StateType.FOCUSED))
        game.typeText("Ilona", entry)
        game.key("Return", window=entry)
        results = game.waitWindow("Eredmények", dialog=True)
        cell = game.waitUntil(lambda: reader.pump(0.05) or reader.find("Ilona", "table cell"),
                              "the name's cell")
        self.assertEqual(cell.get_description(), "1. eredmény, Név")
        game.key("Escape", window=results)
        game.waitGone(results)
        self.quit(game)

    def test_menuStaysOpenWhileTheDemonstrationIsSaid(self):
        game, reader = self.startReader(sound="off", difficulty=1, speed=1200)

        def said(pattern):
            return game.waitUntil(lambda: reader.pump(0.05) or reader.find(
                lambda node: re.fullmatch(pattern, node.get_name() or ""), "notification"), f"{pattern!r} said")

        game.key("F3")
        said("bemutató: 5 korong, 6[.] sebesség")
        shown = len(self.x.display.topLevels())
        game.key("alt+b")
        game.waitUntil(lambda: len(self.x.display.topLevels()) > shown, "the Bemutató menu to open")
        # Moves are made and said behind it, and it stays open; then its Stop item stops the replay.
        said(r"3[.] lépés, (balról|középről|jobbról) (balra|középre|jobbra)")
        self.assertGreater(len(self.x.display.topLevels()), shown, "the menu closed by itself")
        game.xdotool("key", "--delay", 30, "End", "Return")
        said("bemutató leállítva")
        self.quit(game)


if __name__ == "__main__":
    harness.main(missingBus)
