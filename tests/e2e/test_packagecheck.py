# test_packagecheck.py: the package test's check of the installed files (debian/tests/
# installed-files) on a small installed tree: whole it passes; each file it names, missing or
# broken in turn, fails it with that file's name and what is wrong.
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import harness

SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(SOURCE_DIR, "debian", "tests", "installed-files")
ENTRY = "usr/share/applications/io.velmira.velmira.desktop"
PACK = [f"usr/share/velmira/{name}" for name in ("trvres.idx", "trvres.pak", "tarvohelp.hlp")]
ICONS = {f"usr/share/icons/hicolor/{size}x{size}/apps/velmira.png": size for size in (16, 32, 48, 64, 128, 256)}


def png(width, height):
    """A PNG file's signature and header chunk: all that a size check reads."""
    header = b"IHDR" + struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + header + struct.pack(">I", zlib.crc32(header))


class InstalledFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._folder = tempfile.TemporaryDirectory(prefix="velmira-e2e-packagecheck-")
        cls.whole = os.path.join(cls._folder.name, "whole")
        files = {name: b"content" for name in PACK}
        files.update({icon: png(size, size) for icon, size in ICONS.items()})
        with open(os.path.join(SOURCE_DIR, "desktop", "io.velmira.velmira.desktop"), "rb") as f:
            files[ENTRY] = f.read()
        files["usr/games/velmira"] = b"#!/bin/sh\n"
        for name, content in files.items():
            path = os.path.join(cls.whole, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        os.chmod(os.path.join(cls.whole, "usr/games/velmira"), 0o755)

    @classmethod
    def tearDownClass(cls):
        cls._folder.cleanup()

    def check(self, root):
        return subprocess.run([CHECK, root], capture_output=True, text=True, timeout=harness.PATIENCE)

    def broken(self, label, change):
        """A copy of the whole tree with one change made."""
        root = os.path.join(self._folder.name, label.replace(" ", "-").replace("/", "_"))
        shutil.rmtree(root, ignore_errors=True)
        shutil.copytree(self.whole, root, symlinks=True)
        change(root)
        return root

    def test_wholeTreePasses(self):
        done = self.check(self.whole)
        self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_eachFileMissingOrBrokenFailsNamingIt(self):
        def remove(name):
            return lambda root: os.remove(os.path.join(root, name))

        def empty(name):
            return lambda root: open(os.path.join(root, name), "wb").close()

        def dangling(name):
            def change(root):
                os.remove(os.path.join(root, name))
                os.symlink(os.path.basename(name) + ".old", os.path.join(root, name))
            return change

        def folder(name):
            def change(root):
                os.remove(os.path.join(root, name))
                os.mkdir(os.path.join(root, name))
            return change

        cases = []
        for name in PACK + [ENTRY] + list(ICONS):
            cases += [(name, "missing", remove(name), "is missing"),
                      (name, "empty", empty(name), "is not a file with content"),
                      (name, "a folder", folder(name), "is not a file with content"),
                      (name, "dangling link", dangling(name), "is a dangling link")]
        for name, kind, change, reason in cases:
            with self.subTest(f"{name} {kind}"):
                done = self.check(self.broken(f"{kind} {name}", change))
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(f"/{name} {reason}", done.stderr)

    def test_entryAndIconsAsADesktopReadsThem(self):
        def entryWith(old, new):
            def change(root):
                path = os.path.join(root, ENTRY)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                self.assertIn(old, text)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text.replace(old, new))
            return change

        def iconOf(size, content):
            def change(root):
                with open(os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/velmira.png"), "wb") as f:
                    f.write(content)
            return change

        def notExecutable(root):
            os.chmod(os.path.join(root, "usr/games/velmira"), 0o644)

        cases = [
            ("Exec names no installed program", entryWith("Exec=velmira", "Exec=velmira-gone"),
             "Exec=velmira-gone in"),
            ("TryExec names no installed program", entryWith("TryExec=velmira", "TryExec=/usr/games/gone"),
             "TryExec=/usr/games/gone in"),
            ("no Exec", entryWith("Exec=velmira\n", ""), "no Exec in"),
            ("no Icon", entryWith("Icon=velmira\n", ""), "no Icon in"),
            ("an icon name with no icons", entryWith("Icon=velmira", "Icon=other"),
             "16x16/apps/other.png is missing"),
            ("the launcher not executable", notExecutable, "Exec=velmira in"),
            ("a 48 icon of 32 x 32", iconOf(48, png(32, 32)), "48x48/apps/velmira.png is not a PNG picture of 48 x 48"),
            ("a 256 icon that is a JPEG", iconOf(256, b"\xff\xd8\xff\xe0" + bytes(20)),
             "256x256/apps/velmira.png is not a PNG picture of 256 x 256"),
        ]
        for label, change, reason in cases:
            with self.subTest(label):
                done = self.check(self.broken(label, change))
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(reason, done.stderr)


if __name__ == "__main__":
    harness.main()
