#!/usr/bin/env python3
"""Reads the program's exports of a saved flight back with nothing but the standard library."""
import csv
import math
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = ""
DATA = ""

LIST_COLUMNS = ["PRES", "HGHT", "TEMP", "DWPT", "RELH", "MIXR", "DRCT", "SKNT", "THTA", "THTE", "THTV"]


def run(*arguments, env=None):
    return subprocess.run([PROGRAM, *arguments], capture_output=True, text=True, timeout=60, env=env)


def read_text_list(path):
    """The table of a fixed-width sounding text list: 7-character columns between dashed rules."""
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    rules = [i for i, line in enumerate(lines) if line.startswith("-----")]
    assert len(rules) >= 2, "no column block"
    names = lines[rules[0] + 1].split()
    rows = []
    for line in lines[rules[1] + 1:]:
        if not line.strip():
            break
        cells = [line[i:i + 7].strip() for i in range(0, 77, 7)]
        rows.append({name: (float(cell) if cell else None) for name, cell in zip(names, cells)})
    return names, lines[rules[0] + 2].split(), rows


class Exports(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.flight = os.path.join(DATA, "flight.txt")

    def tearDown(self):
        self.folder.cleanup()

    def out(self, name):
        return os.path.join(self.folder.name, name)

    def test_sounding_text_list(self):
        result = run("--export-sounding", self.flight, self.out("flight.snd"))
        self.assertEqual(result.returncode, 0, result.stderr)
        names, units, rows = read_text_list(self.out("flight.snd"))
        self.assertEqual(names, LIST_COLUMNS)
        self.assertEqual(units, ["hPa", "m", "C", "C", "%", "g/kg", "deg", "knot", "K", "K", "K"])
        self.assertGreater(len(rows), 100)
        pressures = [row["PRES"] for row in rows]
        heights = [row["HGHT"] for row in rows]
        self.assertTrue(all(a > b for a, b in zip(pressures, pressures[1:])), "pressure strictly decreasing")
        self.assertTrue(all(a <= b for a, b in zip(heights, heights[1:])), "heights climbing")
        self.assertLess(pressures[-1], 20.0, "the ascent up to the burst")
        self.assertAlmostEqual(heights[0], 350.0, delta=30.0, msg="starts at the launch site")
        for row in rows:
            self.assertIsNone(row["DRCT"])
            self.assertIsNone(row["SKNT"])
            if row["TEMP"] is not None:
                theta = (row["TEMP"] + 273.15) * (1000.0 / row["PRES"]) ** (2.0 / 7.0)
                self.assertAlmostEqual(row["THTA"], theta, delta=0.2)
            if row["DWPT"] is not None:
                self.assertLessEqual(row["DWPT"], row["TEMP"] + 0.1)
                self.assertGreaterEqual(row["THTE"], row["THTA"])

    def test_csv_in_a_comma_locale(self):
        env = dict(os.environ, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8")
        result = run("--export-csv", self.flight, self.out("flight.csv"), env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.out("flight.csv"), newline="", encoding="ascii") as f:
            table = list(csv.reader(f))
        header, rows = table[0], table[1:]
        self.assertEqual(header[0], "Local time")
        self.assertTrue(all("(" in name and name.endswith(")") for name in header[1:-1]), header)
        self.assertEqual(header[-1], "Doubtful values")
        with open(self.flight, encoding="ascii") as f:
            data_lines = [line for line in f.read().splitlines()[4:] if line]
        self.assertEqual(len(rows), len(data_lines))
        column = {name: i for i, name in enumerate(header)}
        for row in rows:
            self.assertEqual(len(row), len(header))
            for cell in row[1:-1]:
                if cell:
                    float(cell)  # a "," decimal would split fields or fail here
            self.assertIn(row[-1], ("", "temperature", "pressure", "humidity"))
        humidity, dew, pressure = column["Relative humidity (%)"], column["Dew point (degC)"], column["Pressure (hPa)"]
        missing_humidity = [row for row in rows if row[humidity] == ""]
        missing_pressure = [row for row in rows if row[pressure] == ""]
        self.assertEqual(len(missing_humidity), 1)
        self.assertEqual(missing_humidity[0][dew], "")
        self.assertEqual(len(missing_pressure), 1)
        self.assertEqual(missing_pressure[0][column["Potential temperature (K)"]], "")
        self.assertRegex(rows[0][0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")

    def test_summary(self):
        result = run("--summary", self.flight)
        self.assertEqual(result.returncode, 0, result.stderr)
        fields = dict(line.split(": ", 1) for line in result.stdout.splitlines())
        tropopause = float(fields["Tropopause"].split()[0])
        self.assertAlmostEqual(tropopause, 11019, delta=300)
        self.assertIn("Burst", fields)
        with open(self.flight, encoding="ascii") as f:
            self.assertEqual(fields["Frames received"], str(len(f.read().splitlines()) - 4))

    def test_unreadable_files_fail_without_output(self):
        target = self.out("kept.csv")
        with open(target, "w") as f:
            f.write("old contents")
        for data, message in ((os.path.join(DATA, "corrupt.txt"), "Corrupt file!  Cannot read the Ulvane configuration."),
                              (self.out("missing.txt"), "Cannot read the data file")):
            for command in ("--export-csv", "--export-sounding"):
                result = run(command, data, target)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                with open(target) as f:
                    self.assertEqual(f.read(), "old contents")
            result = run("--summary", data)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, "")
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["kept.csv"])


if __name__ == "__main__":
    PROGRAM, DATA = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
