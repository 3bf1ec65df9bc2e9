#!/usr/bin/env python3
"""Reception with an SDR dongle: caldrine-cw iq on simulated IQ recordings against the audio path.

For every point `caldrine-cw simulate --iq` writes a dongle's recording (8-bit, 256 kS/s unless told) of the
sonde at 20 WPM whose carrier drifts 3 kHz a minute, beside the dongle's DC spike (+20 dB) and two steady
carriers (+15 and +10 dB) in the +-50 kHz span; `caldrine-cw iq` finds and decodes it, and the same sonde
as audio (`simulate --wav`, no drift) gives the audio path's figure at the same SNR. Then:
- acquisition: short recordings with the carrier anywhere in the span, the time until "carrier found" and
  whether it was the sonde (not a steady carrier or the DC spike);
- speed and CPU at 2.048 MS/s: one minute of 8-bit IQ decoded as fast as it goes (CPU seconds per second
  of recording is the share of one core live; recording seconds per wall second the speed on files);
- memory: the resident size sampled while a long stream (the minute repeated through a pipe) is decoded.

usage: sdr_quality.py [--build DIR] [--minutes M] [--quick] [--seeds 7,8,9,10] [--only cer|acquisition|speed]
"""
import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quality import score  # noqa: E402  the CER and frame counts of the audio bench

CONFIG = "4BR:TPUVNNNF"
BAND = ["--dc", "20", "--spur", "-30000,15", "--spur", "12000,10"]
DRIFT = ["--drift", "3000"]
CER_POINTS = [("0 dB", 0, []), ("-2 dB", -2, []), ("-3 dB", -3, []), ("-4 dB", -4, []), ("-5 dB", -5, []),
              ("Rayleigh 0.2 Hz, +10 dB", 10, ["--rayleigh", "0.2"])]
QUICK_CER = [CER_POINTS[0], CER_POINTS[3], CER_POINTS[5]]
FOUND = re.compile(r"carrier found at .*\(([+-][0-9.]+) kHz from the tuning\) after ([0-9.]+) s")


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode not in (0, 3):
        raise RuntimeError(f"{' '.join(command)} failed: {result.stderr.strip()[-400:]}")
    return result


def decoded(stdout):
    return stdout.split("\n", 1)[1] if "\n" in stdout else ""


def cer_seed(cw, folder, args, seed):
    """Every point's (SDR score, audio score, seconds until found) for one seed."""
    rows = []
    iq, wav, sent = (os.path.join(folder, n) for n in ("p.sigmf-data", "p.wav", "sent.txt"))
    sock = ["--socket", os.path.join(folder, "d.sock")]
    for name, snr, extra in QUICK_CER if args.quick else CER_POINTS:
        common = ["--snr", str(snr), "--minutes", str(args.minutes), "--seed", str(seed), "--sent", sent] + extra
        run([cw, "simulate", "--iq", iq, "--rate", str(args.rate), "--offset", "-20000"] + DRIFT + BAND + common)
        with open(sent) as f:
            truth = f.read()
        ours = run([cw, "iq", iq, "--echo", "--config", CONFIG] + sock)
        found = FOUND.search(ours.stderr)
        radio = score(truth, decoded(ours.stdout))
        run([cw, "simulate", "--wav", wav] + common)
        audio = score(truth, decoded(run([cw, "wav", wav, "--echo", "--config", CONFIG] + sock).stdout))
        rows.append((name, radio, audio, float(found.group(2)) if found else None))
        print(f"  seed {seed}: {name} done", file=sys.stderr, flush=True)
    return rows


def frames(scores):
    return f"{sum(s[1] for s in scores):>4}/{sum(s[2] for s in scores):<4}"


def mean(scores):
    return 100 * sum(s[0] for s in scores) / len(scores)


def worst(scores):
    return 100 * max(s[0] for s in scores)


def cer_points(cw, folder, args):
    seeds = [int(s) for s in args.seeds.split(",")] if args.seeds else [args.seed]
    folders = [os.path.join(folder, f"seed{seed}") for seed in seeds]
    for f in folders:
        os.makedirs(f)
    # Each seed is one process at a time: the seeds run side by side.
    with concurrent.futures.ThreadPoolExecutor(len(seeds)) as pool:
        per_seed = list(pool.map(lambda pair: cer_seed(cw, pair[1], args, pair[0]), zip(seeds, folders)))
    print(f"\nCER, 20 WPM, carrier drifting 3 kHz/min, DC spike and two steady carriers, {args.minutes:g} min each"
          f" at {args.rate / 1e3:g} kS/s 8-bit, seed{'s' if len(seeds) > 1 else ''} {','.join(map(str, seeds))}")
    if len(seeds) == 1:
        print(f"{'point':>24} | {'SDR CER':>8} {'frames':>9} {'false':>5} {'found':>7} | {'audio CER':>9} {'frames':>9}")
    else:
        print(f"{'point':>24} | {'SDR mean':>8} {'worst':>7} {'frames':>9} {'false':>5} {'found':>7} | "
              f"{'audio mean':>10} {'worst':>7} {'frames':>9}")
    for i, (name, _, _, _) in enumerate(per_seed[0]):
        radio = [rows[i][1] for rows in per_seed]
        audio = [rows[i][2] for rows in per_seed]
        found = [rows[i][3] for rows in per_seed]
        slowest = "never" if None in found else f"{max(found):.1f}"
        false = sum(s[3] for s in radio)
        if len(seeds) == 1:
            print(f"{name:>24} | {mean(radio):7.2f}% {frames(radio)} {false:>5} {slowest:>6}s | {mean(audio):8.2f}% "
                  f"{frames(audio)}")
        else:
            print(f"{name:>24} | {mean(radio):7.2f}% {worst(radio):6.2f}% {frames(radio)} {false:>5} {slowest:>6}s | "
                  f"{mean(audio):9.2f}% {worst(audio):6.2f}% {frames(audio)}")


def acquisition(cw, folder, args):
    rng = random.Random(args.seed)
    iq = os.path.join(folder, "a.sigmf-data")
    sock = ["--socket", os.path.join(folder, "d.sock")]
    results = []
    trials = 5 if args.quick else args.trials
    for trial in range(trials):
        offset = rng.uniform(-47000, 47000)
        spurs = [rng.uniform(-48000, 48000) for _ in range(2)]
        snr = rng.choice([0, -4])
        run([cw, "simulate", "--iq", iq, "--rate", str(args.rate), "--offset", str(round(offset)), "--minutes", "0.4",
             "--snr", str(snr), "--seed", str(args.seed + trial), "--dc", "20", "--spur", f"{spurs[0]:.0f},15",
             "--spur", f"{spurs[1]:.0f},10"] + DRIFT)
        out = run([cw, "iq", iq] + sock)
        found = FOUND.search(out.stderr)
        if not found:
            results.append((offset, snr, None, None, False))
            continue
        khz, seconds = float(found.group(1)), float(found.group(2))
        # The carrier had drifted by then; the sonde starts keying one second in.
        right = abs(khz * 1e3 - (offset + 50.0 * seconds)) < 300.0
        results.append((offset, snr, khz, seconds, right))
    print(f"\nAcquisition: {trials} recordings, the carrier anywhere in +-47 kHz drifting 3 kHz/min, a DC spike "
          f"+20 dB and two steady carriers (+15, +10 dB) at random places, SNR 0 or -4 dB")
    for offset, snr, khz, seconds, right in results:
        what = "not found" if khz is None else f"found {khz:+.2f} kHz after {seconds:.1f} s" + (
            "" if right else "  WRONG (a steady carrier or the DC spike)")
        print(f"  sonde {offset / 1e3:+7.2f} kHz, {snr:+d} dB: {what}")
    times = [s for _, _, _, s, right in results if right]
    print(f"  found rightly {len(times)}/{trials}, wrongly {sum(1 for r in results if r[2] is not None and not r[4])},"
          f" slowest {max(times):.1f} s (the sonde starts keying 1 s in)" if times else "  never found")


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def speed(cw, folder, args):
    iq = os.path.join(folder, "s.cu8")
    sock = ["--socket", os.path.join(folder, "d.sock")]
    run([cw, "simulate", "--iq", iq, "--rate", "2048000", "--minutes", "1", "--snr", "0", "--seed", str(args.seed),
         "--offset", "20000"] + DRIFT + BAND)
    seconds = os.path.getsize(iq) / 2 / 2048000
    before = os.times()
    start = time.monotonic()
    run([cw, "iq", iq, "--rate", "2.048M", "--config", CONFIG] + sock)
    wall = time.monotonic() - start
    after = os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    print(f"\nSpeed at 2.048 MS/s, 8-bit ({seconds:.0f} s of recording; machine load {os.getloadavg()[0]:.1f} "
          f"on {os.cpu_count()} cores)")
    print(f"  CPU {cpu:.2f} s: {100 * cpu / seconds:.1f}% of one core live; {seconds / cpu:.1f}x real time per core")
    print(f"  wall {wall:.2f} s: {seconds / wall:.1f}x real time on this machine as it was")

    # Memory: the minute again and again through a pipe, the decoder's resident size sampled as it goes.
    fifo = os.path.join(folder, "long.fifo")
    os.mkfifo(fifo)
    repeats = max(1, int(args.long_minutes))
    feeder = threading.Thread(target=lambda: subprocess.run(f"for i in $(seq {repeats}); do cat {iq}; done > {fifo}",
                                                              shell=True))
    feeder.start()
    process = subprocess.Popen([cw, "iq", fifo, "--rate", "2.048M", "--config", CONFIG] + sock,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    samples = []
    while process.poll() is None:
        kb = rss_kb(process.pid)
        if kb:
            samples.append(kb)
        time.sleep(1.0)
    feeder.join()
    if samples:
        picks = [samples[int(i * (len(samples) - 1) / 4)] for i in range(5)]
        print(f"  resident memory over {repeats} min of recording: " + ", ".join(f"{kb / 1024:.1f}" for kb in picks) +
              " MB (at 0, 25, 50, 75, 100 % of the run)")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build", "default"))
    parser.add_argument("--minutes", type=float, default=5.0, help="recording per CER point")
    parser.add_argument("--rate", type=int, default=256000, help="sample rate of the CER and acquisition recordings")
    parser.add_argument("--trials", type=int, default=20, help="acquisition recordings")
    parser.add_argument("--long-minutes", type=float, default=30.0, help="stream length of the memory check")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--seeds", help="CER: several seeds side by side, such as 7,8,9,10: their mean and worst")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--only", choices=("cer", "acquisition", "speed"))
    args = parser.parse_args()
    cw = os.path.join(args.build, "bin", "caldrine-cw")
    if not os.access(cw, os.X_OK):
        sys.exit(f"no caldrine-cw in {args.build}/bin: build it first (or name the build folder with --build)")
    with tempfile.TemporaryDirectory(prefix="cw-sdr-") as folder:
        if args.only in (None, "cer"):
            cer_points(cw, folder, args)
        if args.only in (None, "acquisition"):
            acquisition(cw, folder, args)
        if args.only in (None, "speed"):
            speed(cw, folder, args)


if __name__ == "__main__":
    main()
