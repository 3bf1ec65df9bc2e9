#!/usr/bin/env python3
"""A class against the shared page of `caldrine --headless --share` on loopback, with a simulated flight.

Prints figures for: 60 students arriving within 3 s (page, scripts, diagram and stream each; time until
the stream's first rows), 150 connections trickling their headers a byte a second while visitors come,
and answers on a kept-alive connection. Usage: class_load.py --bin BUILD/bin [--students 60] [--trickling 150]
"""
import argparse
import os
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import threading
import time

STATIC = ["", "app.js", "style.css", "chart.min.js", "diagram.json"]


def start(args, folder):
    decoder_socket = os.path.join(folder, "decoder.sock")
    decoder = subprocess.Popen([os.path.join(args.bin, "caldrine-cw"), "simulate", "--speedup", "20", "--ground",
                                "20", "--seed", "3", "--socket", decoder_socket],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    while not os.path.exists(decoder_socket):
        time.sleep(0.05)
    capture = subprocess.Popen(
        [os.path.join(args.bin, "caldrine"), "--headless", "--config", "4BR:TPUVNNNF", "--elevation", "150",
         "--file", os.path.join(folder, "flight.txt"), "--share", "0", "--bind", "127.0.0.1",
         "--source", "simulated:20"],
        env=dict(os.environ, DXSOFTEX_SOCKET=decoder_socket), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        text=True)
    line = ""
    while "Sharing the flight at" not in line:
        line = capture.stdout.readline()
        if not line:
            raise SystemExit("the capture did not start")
    host, port, path = re.search(r"http://([^:/]+):(\d+)(/\S+)", line).groups()
    return decoder, capture, (host, int(port)), path


def status_of(text):
    match = re.match(rb"HTTP/1\.[01] (\d{3})", text)
    return int(match.group(1)) if match else 0


def fetch(address, target, close=True):
    """Status and seconds taken for one GET on a new connection, the whole answer read."""
    begun = time.monotonic()
    with socket.create_connection(address, timeout=30) as connection:
        connection.sendall(("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % target).encode())
        data = b""
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            data += chunk
    return status_of(data), time.monotonic() - begun


def first_rows(address, target, timeout=30):
    """Status and seconds until the stream's first rows event."""
    begun = time.monotonic()
    with socket.create_connection(address, timeout=timeout) as connection:
        connection.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % target).encode())
        data = b""
        while b"event: rows" not in data and time.monotonic() - begun < timeout:
            chunk = connection.recv(65536)
            if not chunk:
                break
            data += chunk
    return status_of(data), time.monotonic() - begun if b"event: rows" in data else float("inf")


def students(address, path, count):
    results = []
    lock = threading.Lock()

    def student():
        time.sleep(random.uniform(0, 3))
        begun = time.monotonic()
        statuses = []
        threads = []
        # A browser's few parallel connections for the page's files, then the stream.
        for resource in STATIC:
            def get(resource=resource):
                statuses.append(fetch(address, path + resource)[0])
            threads.append(threading.Thread(target=get))
            threads[-1].start()
        for thread in threads:
            thread.join()
        status, _ = first_rows(address, path + "events")
        statuses.append(status)
        with lock:
            results.append((statuses, time.monotonic() - begun))

    threads = [threading.Thread(target=student) for _ in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    failed = sum(1 for statuses, _ in results for status in statuses if status != 200)
    times = sorted(taken for _, taken in results)
    print("%d students within 3 s: %d requests, %d not 200; arrival to first rows median %.0f ms, worst %.0f ms"
          % (count, count * (len(STATIC) + 1), failed, statistics.median(times) * 1000, times[-1] * 1000))


def trickling(address, path, count):
    sockets = [socket.create_connection(address) for _ in range(count)]
    request = ("GET %s HTTP/1.1\r\nHost: x\r\nX-Slow: %s\r\n\r\n" % (path, "z" * 20)).encode()
    stop = threading.Event()

    def trickle():
        at = 0
        while not stop.is_set() and at < len(request):
            for connection in sockets:
                try:
                    connection.send(request[at:at + 1])
                except OSError:
                    pass
            at += 1
            stop.wait(1.0)

    thread = threading.Thread(target=trickle)
    thread.start()
    time.sleep(1.5)
    times = []
    failed = 0
    for _ in range(20):
        begun = time.monotonic()
        page, _ = fetch(address, path)
        stream, _ = first_rows(address, path + "events", timeout=10)
        failed += (page != 200) + (stream != 200)
        times.append(time.monotonic() - begun)
        time.sleep(0.25)
    stop.set()
    thread.join()
    for connection in sockets:
        connection.close()
    times.sort()
    print("%d trickling connections: 20 visitors (page and stream), %d not 200; median %.0f ms, worst %.0f ms"
          % (count, failed, statistics.median(times) * 1000, times[-1] * 1000))


def kept_alive(address, path, count=200):
    times = []
    with socket.create_connection(address) as connection:
        for _ in range(count):
            begun = time.monotonic()
            connection.sendall(("GET %sstyle.css HTTP/1.1\r\nHost: x\r\n\r\n" % path).encode())
            data = b""
            while True:
                data += connection.recv(65536)
                head, _, body = data.partition(b"\r\n\r\n")
                length = re.search(rb"Content-Length: (\d+)", head, re.I)
                if length and len(body) >= int(length.group(1)):
                    break
            times.append(time.monotonic() - begun)
    times.sort()
    print("kept-alive answers (%d on one connection): median %.2f ms, p99 %.2f ms, worst %.2f ms"
          % (count, statistics.median(times) * 1000, times[count * 99 // 100] * 1000, times[-1] * 1000))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--students", type=int, default=60)
    parser.add_argument("--trickling", type=int, default=150)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="caldrine-class-")
    decoder, capture, address, path = start(args, folder)
    try:
        # The first rows come a few seconds after the start.
        while first_rows(address, path + "events")[1] == float("inf"):
            pass
        kept_alive(address, path)
        students(address, path, args.students)
        trickling(address, path, args.trickling)
    finally:
        capture.send_signal(signal.SIGTERM)
        capture.wait(timeout=15)
        decoder.kill()
        decoder.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
