#!/usr/bin/env python3
"""Reads the PDF that `caldrine --report` writes back with poppler's tools: its text, pages, paper,
fonts and images."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

PROGRAM = ""
DATA = ""


def run(*arguments, env=None):
    return subprocess.run([PROGRAM, *arguments], capture_output=True, text=True, timeout=120, env=env)


def poppler(tool, *arguments):
    result = subprocess.run([tool, *arguments], capture_output=True, text=True, timeout=60, check=True)
    return result.stdout


def with_locale(name):
    env = dict(os.environ)
    env["LC_ALL"] = name
    env["LANG"] = name
    return env


class Report(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        # The remembered title block lives with the user's settings: a fresh one for the test.
        os.environ["XDG_CONFIG_HOME"] = self.folder.name
        self.flight = os.path.join(DATA, "flight.txt")

    def tearDown(self):
        self.folder.cleanup()

    def out(self, name):
        return os.path.join(self.folder.name, name)

    def test_contents_pages_fonts_and_vectors(self):
        pdf = self.out("report.pdf")
        result = run("--report", self.flight, pdf, "--place", "Hill Field", "--class", "Year 9")
        self.assertEqual(result.returncode, 0, result.stderr)

        # The charts letter with the window's font, which may join "fi" into one glyph.
        text = poppler("pdftotext", "-layout", pdf, "-").replace("\ufb01", "fi").replace("\ufb02", "fl")
        for expected in ["Flight report", "Ulvane Model-B, data file flight.txt", "Hill Field", "Year 9",
                         "16 Dec 2026", "Flight summary", "Highest altitude", "Tropopause", "Mean lapse rate",
                         "Notes", "Altitude and ascent rate", "Skew-T log-p diagram", "Standard pressure levels"]:
            self.assertIn(expected, text)
        # The table: the header, then the levels from 925 mbar (the launch site lies above 1000 mbar).
        self.assertRegex(text, r"Pressure \(mbar\)\s+Height \(m\)\s+Temp\. \(°C\)\s+Dew pt\. \(°C\)")
        self.assertRegex(text, r"\n\s*925\s+762\s+10\.0\s+3\.1\n")
        self.assertRegex(text, r"\n\s*100\s+1\d{4}\s+-\d+\.\d\s")
        # The axes' lettering of the charts is text too, not pixels.
        self.assertIn("Time since the first frame (min)", text)

        info = poppler("pdfinfo", pdf)
        self.assertRegex(info, r"Pages:\s+4\n")
        self.assertRegex(info, r"Page size:\s+595(\.\d+)? x 842(\.\d+)? pts \(A4\)")
        fonts = poppler("pdffonts", pdf).splitlines()[2:]
        self.assertTrue(fonts, "no fonts")
        for line in fonts:
            self.assertRegex(line, r"\byes\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$", "not embedded: " + line)
        images = poppler("pdfimages", "-list", pdf).splitlines()[2:]
        self.assertEqual(images, [], "the charts are drawn as vectors")

    def test_paper_of_the_locale(self):
        pdf = self.out("letter.pdf")
        result = run("--report", self.flight, pdf, env=with_locale("en_US.UTF-8"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(poppler("pdfinfo", pdf), r"Page size:\s+612 x 792 pts \(letter\)")

    def test_files_that_cannot_be_written(self):
        missing = self.out("gone/report.pdf")
        result = run("--report", self.flight, missing)
        self.assertEqual(result.returncode, 1)
        self.assertIn(missing, result.stderr)
        self.assertFalse(os.path.exists(os.path.dirname(missing)))

        # The data file itself is never written over.
        with open(self.flight, "rb") as f:
            before = f.read()
        copy = self.out("flight.txt")
        with open(copy, "wb") as f:
            f.write(before)
        result = run("--report", copy, copy)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Name another output file", result.stderr)
        with open(copy, "rb") as f:
            self.assertEqual(f.read(), before)

        result = run("--report", self.out("none.txt"), self.out("none.pdf"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("Cannot read the data file", result.stderr)
        self.assertFalse(os.path.exists(self.out("none.pdf")))

        # A flight without rows has nothing to report.
        with open(self.out("empty.txt"), "wb") as f:
            f.write(before[:before.index(b"\r\n46372")] + b"\r\n")
        result = run("--report", self.out("empty.txt"), self.out("empty.pdf"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("no rows", result.stderr)
        self.assertFalse(os.path.exists(self.out("empty.pdf")))
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["empty.txt", "flight.txt"])


if __name__ == "__main__":
    PROGRAM, DATA = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
