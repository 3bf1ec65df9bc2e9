#!/usr/bin/env python3
"""Memory of caldrine-cw sending a large text all at once (text FILE --instant).

For each size, starts the program on a generated text file, connects two clients that read as fast as
they can and one that never reads, and samples the program's resident memory until it ends. Prints the
peak resident memory, what each reading client received, and the time taken.

Usage: python3 bench/decoder/large_sources.py [BUILD_FOLDER] [SIZE_MB ...]   (default 25 1024)
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time


def write_text(path, size):
    line = b"/1A23FF1900C81F40/ "
    block = line * (1 << 20 // len(line) + 1)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            piece = block[: min(left, len(block))]
            out.write(piece)
            left -= len(piece)


def memory_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def connect(path):
    for _ in range(200):
        try:
            client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            client.connect(path)
            return client
        except OSError:
            time.sleep(0.02)
    raise RuntimeError("cannot connect to " + path)


def read_all(client, counts, index):
    while True:
        data = client.recv(1 << 20)
        if not data:
            break
        counts[index] += len(data)


def run(program, folder, size_mb):
    size = size_mb << 20
    text = os.path.join(folder, f"text-{size_mb}.txt")
    write_text(text, size)
    path = os.path.join(folder, "decoder.sock")
    process = subprocess.Popen([program, "text", text, "--instant", "--socket", path],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    process.stdout.readline()
    readers = [connect(path), connect(path)]
    stuck = connect(path)
    counts = [0, 0]
    threads = [threading.Thread(target=read_all, args=(c, counts, i)) for i, c in enumerate(readers)]
    start = time.monotonic()
    for thread in threads:
        thread.start()
    peak = 0
    while process.poll() is None:
        peak = max(peak, memory_kb(process.pid, "VmHWM"))
        time.sleep(0.05)
    elapsed = time.monotonic() - start
    for thread in threads:
        thread.join()
    stuck.close()
    os.remove(text)
    print(f"{size_mb:6d} MB  peak RSS {peak / 1024:7.1f} MB  received {counts[0] >> 20} MB and "
          f"{counts[1] >> 20} MB of {size >> 20} MB  exit {process.returncode}  {elapsed:6.1f} s", flush=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
    sizes = [int(s) for s in sys.argv[2:]] or [25, 1024]
    program = os.path.join(build, "bin", "caldrine-cw")
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o700)
        for size_mb in sizes:
            run(program, folder, size_mb)


if __name__ == "__main__":
    main()
