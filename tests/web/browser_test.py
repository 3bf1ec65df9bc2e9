#!/usr/bin/env python3
"""The shared page in a real browser: a simulated flight captured headless, followed live by a desktop
and a phone-sized page; the token is required; the capture stops cleanly with every frame in its file.
The page never waits in silence: a restart, a full server, a lost stream and silent decoder are shown.
The headless command's sharing addresses and failed starts are checked without a browser."""
import argparse
import os
import re
import shutil
import signal
import socket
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


def stop_capture(capture):
    """Ends a capture as a user would (SIGTERM) and returns what it printed; a capture that does not
    end fails the test with its messages rather than a bare timeout."""
    capture.send_signal(signal.SIGTERM)
    try:
        return capture.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        capture.kill()
        output, errors = capture.communicate()
        raise AssertionError("the capture did not stop on SIGTERM:\n" + output + errors) from None


def start_decoder(test, folder):
    """A simulating decoder for the test's captures; returns it and the captures' environment."""
    socket_path = os.path.join(folder, "decoder.sock")
    decoder = subprocess.Popen(
        [os.path.join(ARGS.bin, "caldrine-cw"), "simulate", "--speedup", "20", "--ground", "20",
         "--seed", "3", "--socket", socket_path], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    # Cleanups run even when setUp fails, where tearDown would not: no process outlives the test.
    test.addCleanup(end_process, decoder)
    wait_for(lambda: os.path.exists(socket_path), 10, "the decoder's socket")
    return decoder, dict(os.environ, DXSOFTEX_SOCKET=socket_path)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_capture(test, file, port, bind="127.0.0.1", source="simulated:20", config="4BR:TPUVNNNF", elevation=150,
                  more=()):
    """A headless capture sharing on the port; returns the process and the address it printed."""
    capture = subprocess.Popen(
        [os.path.join(ARGS.bin, "caldrine"), "--headless", "--config", config, "--elevation", str(elevation),
         "--file", file, "--share", str(port), "--bind", bind] + (["--source", source] if source else []) + list(more),
        env=test.environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    test.addCleanup(end_process, capture)
    line = ""
    while "Sharing the flight at" not in line:
        line = capture.stdout.readline()
        if not line:
            test.fail("headless capture ended: " + capture.stderr.read())
    return capture, re.search(r"http://\S+", line).group(0)


class SharedPageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="caldrine-web-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.drivers = []
        self.decoder, self.environment = start_decoder(self, self.folder)
        self.file = os.path.join(self.folder, "flight.txt")
        self.port = free_port()
        self.capture, self.url = start_capture(self, self.file, self.port)
        self.addCleanup(self.quit_drivers)

    def quit_drivers(self):
        for driver in self.drivers:
            driver.quit()

    def open(self, width, height, mobile=False, url=None):
        driver = browser(width, height, mobile)
        self.drivers.append(driver)
        driver.get(url or self.url)
        return driver

    def badge(self, driver):
        return driver.find_element(By.ID, "connection").text

    def notice(self, driver):
        element = driver.find_element(By.ID, "notice")
        return element.text if element.is_displayed() else ""

    def rows(self, driver):
        return int(driver.find_element(By.TAG_NAME, "body").get_attribute("data-rows") or 0)

    def chart_points(self, driver, canvas, dataset):
        return driver.execute_script(
            "const c = Chart.getChart(arguments[0]); const d = c.data.datasets;"
            "return d[arguments[1] < 0 ? d.length + arguments[1] : arguments[1]].data.length;", canvas, dataset)

    def test_live_flight_in_desktop_and_phone_pages(self):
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
        # The program's smoothed lines run through the frames' dots, a point for every row.
        self.assertGreaterEqual(self.chart_points(desktop, "altitude-chart", 3), rows - 1)
        self.assertGreaterEqual(self.chart_points(desktop, "temperature-chart", 3), rows - 1)
        self.assertFalse(desktop.execute_script("return Chart.getChart('altitude-chart').data.datasets[0].showLine"))
        self.assertGreater(self.chart_points(desktop, "diagram-chart", -3), 0)
        self.assertGreater(desktop.execute_script("return Chart.getChart('diagram-chart').data.datasets.length"), 40)
        latency = int(desktop.find_element(By.TAG_NAME, "body").get_attribute("data-latency"))
        print("delivery latency of the last rows: %d ms" % latency)
        self.assertLess(latency, 2000)
        self.assertIn("Frames received", desktop.find_element(By.ID, "summary").text)
        # The program's units, the date and zone of the times, the data file, the frames' source.
        self.assertEqual(desktop.find_element(By.ID, "u-press").text, "mbar")
        self.assertNotIn("hPa", desktop.find_element(By.TAG_NAME, "body").text)
        self.assertRegex(desktop.find_element(By.ID, "when").text, r"^Times on \d+ \w{3} \d{4}, .*UTC")
        self.assertEqual(desktop.find_element(By.ID, "data-file").text, "Data file flight.txt")
        self.assertEqual(desktop.find_element(By.ID, "source").text, "Simulated, 20 x faster")
        marks = desktop.execute_script(
            "return Chart.getChart('diagram-chart').data.datasets.filter((d) => d.markText)"
            ".map((d) => [d.label, d.pointStyle])")
        self.assertEqual(marks, [["Tropopause", "triangle"], ["Cloud base (LCL)", "circle"]])
        self.assertEqual(self.badge(desktop), "Live")

        # With the decoder gone the latest row stays; a phone-sized page opened now shows the same.
        self.decoder.kill()
        self.decoder.wait()
        time.sleep(2.5)
        settled = values(desktop)
        # A minute later the badge says how old the last frame is (the page's idea of the server's
        # clock is moved on a minute instead of waiting for one).
        stale = desktop.execute_script(
            "clockOffset += 61000; showConnection(); return document.getElementById('connection').textContent")
        self.assertRegex(stale, r"^Last frame 6\d s ago$")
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
        output, errors = stop_capture(self.capture)
        self.assertEqual(self.capture.returncode, 0, errors)
        self.assertIn("Stopped; every frame is in", output)
        with open(self.file, encoding="latin-1", newline="") as data:
            lines = data.read().split("\r\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual(len(lines) - 1 - 4, int(settled["v-rows"]))

    def test_restart_and_full_server_are_said_and_retried(self):
        page = self.open(1000, 800)
        wait_for(lambda: self.badge(page) == "Live" and page.execute_script("return diagram !== null"), 15,
                 "the page to connect and load its diagram")
        # The program stops sharing: the stream is gone.
        stop_capture(self.capture)
        wait_for(lambda: self.badge(page) == "Connection lost", 15, "the lost connection to be shown")
        self.assertIn("reconnecting", self.notice(page))
        self.assertEqual(page.find_element(By.ID, "connection").value_of_css_property("color"), "rgba(248, 81, 73, 1)")
        # Sharing again on the same port gives a new address; the page says to open it.
        second = os.path.join(self.folder, "second.txt")
        self.capture, new_url = start_capture(self, second, self.port)
        self.assertNotEqual(new_url, self.url)
        wait_for(lambda: "Sharing was restarted: open the new address" in self.notice(page), 30,
                 "the restart to be shown")

        # A full server: the page says so, and comes in on its own once there is room.
        viewers = []
        host, port = re.match(r"http://([^:/]+):(\d+)", new_url).groups()
        path = new_url[new_url.index("/", len("http://")):]
        for _ in range(100):
            viewer = socket.create_connection((host, int(port)))
            viewer.sendall(("GET %sevents HTTP/1.1\r\nHost: x\r\n\r\n" % path).encode())
            self.assertIn(b" 200 ", viewer.recv(100))
            viewers.append(viewer)
        self.addCleanup(lambda: [viewer.close() for viewer in viewers])
        full = self.open(1000, 800, url=new_url)
        wait_for(lambda: "Too many viewers" in self.notice(full), 15, "the full server to be shown")
        self.assertRegex(self.notice(full), r"trying again in \d+ s")
        for viewer in viewers:
            viewer.close()
        wait_for(lambda: self.badge(full) == "Live", 30, "the page to come in by itself")
        self.assertEqual(self.notice(full), "")
        for driver in (page, full):
            self.assertEqual([e for e in console_errors(driver) if "events" not in e["message"]], [])


class HeadlessSharingTest(unittest.TestCase):
    """Sharing addresses as printed, and starts that fail leave no data file behind."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="caldrine-headless-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        _, self.environment = start_decoder(self, self.folder)

    def headless(self, file, bind, port):
        return [os.path.join(ARGS.bin, "caldrine"), "--headless", "--config", "4BR:TPUVNNNF", "--elevation", "150",
                "--file", file, "--share", str(port), "--bind", bind]

    def run_headless(self, file, bind, port):
        return subprocess.run(self.headless(file, bind, port), env=self.environment, capture_output=True, text=True,
                              timeout=30)

    def test_ipv6_address_in_brackets(self):
        file = os.path.join(self.folder, "v6.txt")
        capture = subprocess.Popen(self.headless(file, "::1", 0), env=self.environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(end_process, capture)
        line = ""
        while "Sharing the flight at" not in line:
            line = capture.stdout.readline()
            if not line:
                self.skipTest("no IPv6 loopback here: " + capture.stderr.read())
        url = re.search(r"http://\S+", line).group(0)
        self.assertRegex(url, r"^http://\[::1\]:\d+/[0-9a-f]{32}/$")
        with urllib.request.urlopen(url, timeout=5) as page:
            self.assertEqual(page.status, 200)
        stop_capture(capture)
        self.assertEqual(capture.returncode, 0)

    def test_failed_start_writes_no_file(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            for bind, port_used in (("127.0.0.1", port), ("192.0.2.1", 0), ("not-an-address", 0)):
                file = os.path.join(self.folder, "flight.txt")
                result = self.run_headless(file, bind, port_used)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("Cannot share on " + bind, result.stderr)
                self.assertFalse(os.path.exists(file), bind)
        # The same command works once the port is free.
        capture = subprocess.Popen(self.headless(file, "127.0.0.1", port), env=self.environment,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(end_process, capture)
        self.assertIn("Capturing", capture.stdout.readline())
        stop_capture(capture)
        self.assertEqual(capture.returncode, 0)


class ReceiverPageTest(unittest.TestCase):
    """A headless capture that starts its own practice decoder: the page names the source without --source,
    shows the receiver's signal, and says at all times how long ago the last frame came."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="caldrine-receiver-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.environment = dict(os.environ, DXSOFTEX_SOCKET=os.path.join(self.folder, "decoder.sock"))
        self.capture, self.url = start_capture(self, os.path.join(self.folder, "flight.txt"), free_port(),
                                               source=None, more=["--receiver", "practice"])
        self.drivers = []
        self.addCleanup(lambda: [driver.quit() for driver in self.drivers])

    def open(self, width, height, mobile=False):
        driver = browser(width, height, mobile)
        self.drivers.append(driver)
        driver.get(self.url)
        return driver

    def shown(self, driver, element_id):
        element = driver.find_element(By.ID, element_id)
        return element.text if element.is_displayed() else ""

    def decoder_pid(self):
        children = subprocess.run(["pgrep", "-P", str(self.capture.pid), "-x", "caldrine-cw"], capture_output=True,
                                  text=True).stdout.split()
        self.assertEqual(len(children), 1, children)
        return int(children[0])

    def test_signal_source_and_last_frame_age(self):
        desktop = self.open(1400, 1000)
        phone = self.open(390, 844, mobile=True)
        signal_text = wait_for(lambda: re.match(r"^Signal (-?\d+) dB$", self.shown(desktop, "signal")), 30,
                               "the signal on the page")
        self.assertLess(abs(int(signal_text.group(1)) - 12), 6)  # the practice sonde's 12 dB SNR
        self.assertEqual(self.shown(desktop, "source"), "Simulated, 6 x faster")

        # Once a frame came, its age is shown in every layout and counts up second by second.
        wait_for(lambda: desktop.find_element(By.ID, "v-rows").text not in ("", "0"), 90, "the first frame")
        for driver in (desktop, phone):
            wait_for(lambda: re.match(r"^Last frame \d+ s ago$", self.shown(driver, "last-frame")), 15,
                     "the last frame's age")
            self.assertRegex(self.shown(driver, "signal"), r"^Signal -?\d+ dB$")
        age = lambda: int(re.search(r"\d+", self.shown(desktop, "last-frame")).group(0))
        self.assertLess(age(), 15)
        rows, first = desktop.find_element(By.ID, "v-rows").text, age()
        time.sleep(2.5)
        if desktop.find_element(By.ID, "v-rows").text == rows:  # else a new frame made it young again
            self.assertGreaterEqual(age(), first + 2)

        # A decoder that hears nothing more (here: held still) is shown as no signal; it comes back after.
        decoder = self.decoder_pid()
        os.kill(decoder, signal.SIGSTOP)
        try:
            wait_for(lambda: self.shown(desktop, "signal") == "No signal", 15, "no signal on the page")
        finally:
            os.kill(decoder, signal.SIGCONT)
        wait_for(lambda: self.shown(desktop, "signal").startswith("Signal "), 15, "the signal again")
        screenshot(desktop, "page-receiver.png")
        for driver in (desktop, phone):
            self.assertEqual(console_errors(driver), [])


class WholeFlightPageTest(unittest.TestCase):
    """A recorded flight from switch-on to landing, replayed fast: the page's times are the data file's, and the
    temperature chart keeps the whole profile after the landing."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="caldrine-web-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def file_times(self):
        with open(self.file, encoding="latin-1", newline="") as data:
            return [line.split("\t")[1] for line in data.read().split("\r\n")[4:] if line]

    def test_whole_flight_to_landing(self):
        # A recorded flight from switch-on to landing, replayed fast.
        recorded = os.path.join(ARGS.data, "flight.txt")
        with open(recorded, encoding="latin-1", newline="") as data:
            frames = len([line for line in data.read().split("\r\n")[4:] if line])
        socket_path = os.path.join(self.folder, "decoder.sock")
        decoder = subprocess.Popen(
            [os.path.join(ARGS.bin, "caldrine-cw"), "replay", recorded, "--speedup", "400", "--socket", socket_path],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        self.addCleanup(end_process, decoder)
        wait_for(lambda: os.path.exists(socket_path), 10, "the decoder's socket")
        self.environment = dict(os.environ, DXSOFTEX_SOCKET=socket_path)
        self.file = os.path.join(self.folder, "flight.txt")
        capture, url = start_capture(self, self.file, free_port(), source="replay:400", config="4BR:_T_P_UVNNNF",
                                     elevation=350)
        page = browser(1400, 1000)
        self.addCleanup(page.quit)
        page.get(url)
        wait_for(lambda: int(page.find_element(By.TAG_NAME, 'body').get_attribute('data-rows') or 0) >= frames, 90, "the whole flight on the page")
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


class ReplayPageTest(unittest.TestCase):
    """The Saved Data page's replay of a recorded flight: the page shows the rows arriving at the chosen speed,
    says that it is a replay and at what speed."""

    SPEED = 60

    def setUp(self):
        if not ARGS.replay_page:
            self.skipTest("no --replay-page program given")
        self.folder = tempfile.mkdtemp(prefix="caldrine-web-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        for sub in ("home", "config"):
            os.makedirs(os.path.join(self.folder, sub))
        environment = dict(os.environ, HOME=os.path.join(self.folder, "home"),
                           XDG_CONFIG_HOME=os.path.join(self.folder, "config"), QT_QPA_PLATFORM="offscreen")
        self.window = subprocess.Popen(
            [ARGS.replay_page, os.path.join(ARGS.data, "flight.txt"), str(free_port()), str(self.SPEED)],
            env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(end_process, self.window)
        line = self.window.stdout.readline()
        if "Sharing the flight at" not in line:
            self.fail("the replaying window did not share: " + line + self.window.stderr.read())
        self.url = line.split(" at ", 1)[1].strip()

    def latest(self, page):
        """The count of rows on the page and the seconds of the flight its newest row was sent at."""
        return page.execute_script(
            "const f = flights.saved; if (!f || !f.rows.length) return [0, 0];"
            "return [f.rows.length, f.rows[f.rows.length - 1][column(f, 'elapsed')]];")

    def test_rows_arrive_at_the_chosen_speed(self):
        with open(os.path.join(ARGS.data, "flight.txt"), encoding="latin-1", newline="") as data:
            frames = len([line for line in data.read().split("\r\n")[4:] if line])
        page = browser(1400, 1000)
        self.addCleanup(page.quit)
        page.get(self.url)
        wait_for(lambda: self.latest(page)[0] >= 3, 30, "the replay's first rows")
        self.assertEqual(page.find_element(By.ID, "replay").text, "replay, %d x" % self.SPEED)
        self.assertIn("chosen", page.find_element(By.ID, "show-saved").get_attribute("class"))

        # Over ten seconds the flight moves on by about SPEED times as much; the rows come a few at a time.
        start, (rows, flight_start) = time.monotonic(), self.latest(page)
        counts = []
        while time.monotonic() - start < 10:
            counts.append(self.latest(page)[0])
            time.sleep(0.5)
        elapsed = time.monotonic() - start
        rows_end, flight_end = self.latest(page)
        speed = (flight_end - flight_start) / elapsed
        print("replay at %d x: %.1f s of the flight per second, %d rows in %.1f s" %
              (self.SPEED, speed, rows_end - rows, elapsed))
        self.assertGreater(speed, self.SPEED * 0.75)
        self.assertLess(speed, self.SPEED * 1.25)
        self.assertLess(rows_end, frames)
        self.assertGreater(len(set(counts)), 5, counts)
        self.assertGreaterEqual(self.chart_points(page), rows_end - 1)
        self.assertEqual(console_errors(page), [])

    def chart_points(self, page):
        return page.execute_script("return Chart.getChart('altitude-chart').data.datasets[0].data.length")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of caldrine and caldrine-cw")
    parser.add_argument("--data", required=True, help="the folder of the recorded flight")
    parser.add_argument("--screenshots", help="save the pages as PNG files here")
    parser.add_argument("--replay-page", help="the window that replays a saved flight onto the page")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
