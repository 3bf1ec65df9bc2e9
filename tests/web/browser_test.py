#!/usr/bin/env python3
"""The shared page in a real browser: a simulated flight captured headless, followed live by a desktop
and a phone-sized page; the token is required; the capture stops cleanly with every frame in its file."""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

ARGS = None
VALUE_IDS = ["v-time", "v-alt", "v-temp", "v-press", "v-rh", "v-dew", "v-rate", "v-rows"]


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def browser(width, height, mobile=False):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--user-data-dir=" + tempfile.mkdtemp(prefix="caldrine-chromium-"),
                 "--window-size=%d,%d" % (width, height)]:
        options.add_argument(flag)
    if mobile:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": width, "height": height, "pixelRatio": 3.0, "touch": True}})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def values(driver):
    return {i: driver.find_element(By.ID, i).text for i in VALUE_IDS}


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


def screenshot(driver, name):
    if ARGS.screenshots:
        os.makedirs(ARGS.screenshots, exist_ok=True)
        height = driver.execute_script("return document.documentElement.scrollHeight")
        width = driver.execute_script("return window.innerWidth")
        driver.set_window_size(max(width, 390), height + 100)
        time.sleep(0.5)
        driver.save_screenshot(os.path.join(ARGS.screenshots, name))


def end_process(process):
    if process.poll() is None:
        process.kill()
        process.wait()
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()


class SharedPageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="caldrine-web-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.drivers = []
        self.addCleanup(self.quit_drivers)

    def start(self, source, config, elevation):
        """The decoder program serving source (its command and options), and a headless capture of it."""
        socket_path = os.path.join(self.folder, "decoder.sock")
        self.decoder = subprocess.Popen(
            [os.path.join(ARGS.bin, "caldrine-cw")] + source + ["--socket", socket_path],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        # Cleanups run even when starting fails: no process outlives the test.
        self.addCleanup(end_process, self.decoder)
        wait_for(lambda: os.path.exists(socket_path), 10, "the decoder's socket")
        self.file = os.path.join(self.folder, "flight.txt")
        environment = dict(os.environ, DXSOFTEX_SOCKET=socket_path)
        self.capture = subprocess.Popen(
            [os.path.join(ARGS.bin, "caldrine"), "--headless", "--config", config, "--elevation", str(elevation),
             "--file", self.file, "--share", "0", "--bind", "127.0.0.1"],
            env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(end_process, self.capture)
        line = ""
        while "Sharing the flight at" not in line:
            line = self.capture.stdout.readline()
            if not line:
                self.fail("headless capture ended: " + self.capture.stderr.read())
        self.url = re.search(r"http://\S+", line).group(0)

    def quit_drivers(self):
        for driver in self.drivers:
            driver.quit()

    def open(self, width, height, mobile=False):
        driver = browser(width, height, mobile)
        self.drivers.append(driver)
        driver.get(self.url)
        return driver

    def rows(self, driver):
        return int(driver.find_element(By.TAG_NAME, "body").get_attribute("data-rows") or 0)

    def chart_points(self, driver, canvas, dataset):
        return driver.execute_script(
            "const c = Chart.getChart(arguments[0]); const d = c.data.datasets;"
            "return d[arguments[1] < 0 ? d.length + arguments[1] : arguments[1]].data.length;", canvas, dataset)

    def file_times(self):
        with open(self.file, encoding="latin-1", newline="") as data:
            return [line.split("\t")[1] for line in data.read().split("\r\n")[4:] if line]

    def test_whole_flight_to_landing(self):
        # A recorded flight from switch-on to landing, replayed fast.
        recorded = os.path.join(ARGS.data, "flight.txt")
        with open(recorded, encoding="latin-1", newline="") as data:
            frames = len([line for line in data.read().split("\r\n")[4:] if line])
        self.start(["replay", recorded, "--speedup", "400"], "4BR:_T_P_UVNNNF", 350)
        page = self.open(1400, 1000)
        wait_for(lambda: self.rows(page) >= frames, 90, "the whole flight on the page")
        time.sleep(1.5)
        # Every time as the data file has it, whichever half of a second the frame came in.
        page_times = page.execute_script("return flights.live.rows.map((row) => row[0])")
        self.assertEqual(page_times, self.file_times())
        # After the landing the temperature axis still spans the whole profile.
        axis = page.execute_script("const x = Chart.getChart('temperature-chart').scales.x; return [x.min, x.max]")
        temperatures = page.execute_script(
            "const c = column(flights.live, 'temp'); return flights.live.rows.map((r) => r[c]).filter((t) => t !== null)")
        self.assertLessEqual(axis[0], min(temperatures))
        self.assertGreaterEqual(axis[1], max(temperatures))
        self.assertLess(min(temperatures), -50)
        screenshot(page, "page-landed.png")
        self.assertEqual(console_errors(page), [])

    def test_live_flight_in_desktop_and_phone_pages(self):
        self.start(["simulate", "--speedup", "20", "--ground", "20", "--seed", "3"], "4BR:TPUVNNNF", 150)
        desktop = self.open(1400, 1000)
        wait_for(lambda: self.rows(desktop) >= 3, 30, "the first rows on the page")
        first = values(desktop)
        self.assertRegex(first["v-time"], r"^\d\d:\d\d:\d\d$")
        self.assertRegex(first["v-alt"], r"^-?\d+$")
        self.assertRegex(first["v-press"], r"^\d+\.\d$")

        # The page follows the flight: more rows, a later latest row, the charts grow with it.
        seen = self.rows(desktop)
        wait_for(lambda: self.rows(desktop) >= seen + 3, 30, "more rows")
        self.assertNotEqual(values(desktop)["v-rows"], first["v-rows"])
        rows = self.rows(desktop)
        self.assertGreaterEqual(self.chart_points(desktop, "altitude-chart", 0), rows - 1)
        self.assertGreater(self.chart_points(desktop, "temperature-chart", 0), 0)
        self.assertGreater(self.chart_points(desktop, "diagram-chart", -3), 0)
        self.assertGreater(desktop.execute_script("return Chart.getChart('diagram-chart').data.datasets.length"), 40)
        latency = int(desktop.find_element(By.TAG_NAME, "body").get_attribute("data-latency"))
        print("delivery latency of the last rows: %d ms" % latency)
        self.assertLess(latency, 2000)
        self.assertIn("Frames received", desktop.find_element(By.ID, "summary").text)

        # With the decoder gone the latest row stays; a phone-sized page opened now shows the same.
        self.decoder.kill()
        self.decoder.wait()
        time.sleep(2.5)
        settled = values(desktop)
        phone = self.open(390, 844, mobile=True)
        wait_for(lambda: values(phone) == settled, 15, "the phone page to show " + str(settled))
        self.assertLessEqual(phone.execute_script("return document.documentElement.scrollWidth"),
                             phone.execute_script("return window.innerWidth"))
        self.assertEqual(self.chart_points(phone, "altitude-chart", 0), self.chart_points(desktop, "altitude-chart", 0))
        screenshot(desktop, "page-desktop.png")
        screenshot(phone, "page-phone.png")

        for driver in (desktop, phone):
            self.assertEqual(console_errors(driver), [])

        # Without the token, or with another, the page is forbidden.
        base = re.match(r"(http://[^/]+)/", self.url).group(1)
        for target in (base + "/", base + "/index.html", base + "/" + "0" * 32 + "/"):
            with self.assertRaises(urllib.error.HTTPError) as caught:
                urllib.request.urlopen(target, timeout=5)
            self.assertEqual(caught.exception.code, 403, target)

        # A clean stop writes every frame that the page received.
        self.capture.send_signal(signal.SIGTERM)
        output, errors = self.capture.communicate(timeout=15)
        self.assertEqual(self.capture.returncode, 0, errors)
        self.assertIn("Stopped; every frame is in", output)
        with open(self.file, encoding="latin-1", newline="") as data:
            lines = data.read().split("\r\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual(len(lines) - 1 - 4, int(settled["v-rows"]))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of caldrine and caldrine-cw")
    parser.add_argument("--data", required=True, help="the folder of the recorded flight")
    parser.add_argument("--screenshots", help="save the pages as PNG files here")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
