#!/usr/bin/env python3
"""Decoding quality of caldrine-cw against multimon-ng on the same simulated sonde audio.

For every point, `caldrine-cw simulate --wav` makes the audio (10 minutes by default) and writes the
characters it keyed; each decoder's output is compared with them. Prints one table: the character error
rate (Levenshtein distance over the characters sent, blanks left out), the frames recovered intact and
the false frames (16 hexadecimal digits between delimiters, as a data frame looks, but not sent), for our
decoder reading frames whole (given the simulator's configuration) and character by character
(--no-frames) with each one's false and lost word breaks (a blank inside a frame; two frames joined
without one), and for multimon-ng (-a MORSE_CW, fed through sox, plain and behind a 40 Hz band-pass),
then the same for each reception condition (fading, a carrier, a second Morse signal, uneven keying,
clicks, drift, an overdriven receiver), the false characters in noise alone, the decoding speed at 8 and 48 kHz and the memory used on a
long recording against a short one.

The telemetry part (--only telemetry) keys a flight from its launch, so that every field drifts as in an
ascent, for several seeds per condition (fading, weak signal, dropouts, a tone step, overdrive), and counts the frames
as the receiving program takes them (the first 16 characters): intact, rejected (a "-" or too short) and
wrong (taken, but never sent), and the character error rate, with --config and with the form learned from
the broadcasts.

The overdrive part (--only overdrive; 5 minutes make its figures) clips, limits and hard-limits the audio as a
receiver turned up too far does, at +10 and 0 dB, for four seeds each, and prints when the first correct
character came (the first of three decoded right in a row, at its end in the audio) and the CER.

usage: quality.py [--build DIR] [--minutes M] [--quick] [--only plain|conditions|speed|telemetry|overdrive]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TONE_HZ = 700
RATE = 8000
CONFIG = "4BR:TPUVNNNF"  # the simulator's, whose data frames hold 16 hexadecimal digits
DATA_FRAME = re.compile("[0-9A-F]{16}")
# (WPM, SNR in 500 Hz)
POINTS = [(20, snr) for snr in (20, 10, 6, 3, 0, -2, -3, -4, -5, -6, -8, -10)] + [
    (wpm, snr) for wpm in (12, 30) for snr in (6, 0, -3, -6)]
QUICK_POINTS = [(20, snr) for snr in (10, 0, -3, -6)]
# (name, SNR in 500 Hz, the simulator's options): the sonde at 20 WPM in each condition.
CONDITIONS = [
    ("Rayleigh fading 0.2 Hz", 10, ["--rayleigh", "0.2"]),
    ("fades 15 dB at 0.3 Hz", 10, ["--fade-depth", "15", "--fade-rate", "0.3"]),
    ("carrier +150 Hz, +10 dB", 10, ["--carrier", "150", "--carrier-level", "10"]),
    ("Morse +200 Hz 28 WPM, 0 dB", 0, ["--second", "200", "--second-wpm", "28", "--second-level", "0"]),
    ("jitter 20%, dash 2.5-3.5", 10, ["--jitter", "0.2", "--dash-ratio", "2.5-3.5"]),
    ("all timing and fading", 10, ["--jitter", "0.2", "--dash-ratio", "2.5-3.5", "--rayleigh", "0.2"]),
    ("clicks 2 a second", 10, ["--clicks", "2"]),
    ("drift 30 Hz/min", 0, ["--drift", "30"]),
    ("clipped 30 dB", 10, ["--clip", "30"]),
    ("limited (fast AGC)", 10, ["--limit"]),
    ("hard-limited", 0, ["--hard-limit"]),
]
QUICK_CONDITIONS = CONDITIONS[:5]
# (name, SNR in 500 Hz, the simulator's options): a flight from its launch, fields drifting.
TELEMETRY = [
    ("Rayleigh fading 0.2 Hz", 10, ["--rayleigh", "0.2"]),
    ("Rayleigh fading 0.2 Hz", 4, ["--rayleigh", "0.2"]),
    ("plain noise", -4, []),
    ("plain noise", -6, []),
    ("0.5 s dropouts every 20 s", 6, ["--dropout", "0.5/20"]),
    ("tone step 50 Hz once", 6, ["--tone-step", "50"]),
    ("jitter 20%, dash 2.5-3.5", 10, ["--jitter", "0.2", "--dash-ratio", "2.5-3.5"]),
    ("Morse +200 Hz 28 WPM, equal", 10, ["--second", "200", "--second-wpm", "28", "--second-level", "0"]),
    ("clipped 30 dB", 10, ["--clip", "30"]),
    ("limited (fast AGC)", 6, ["--limit"]),
]
TELEMETRY_SEEDS = (7, 11, 13, 17, 19, 23)
# (name, the simulator's options): a receiver turned up too far, each at OVERDRIVE_SNRS.
OVERDRIVE = [
    ("clean", []),
    ("clipped 10 dB", ["--clip", "10"]),
    ("clipped 20 dB", ["--clip", "20"]),
    ("clipped 30 dB", ["--clip", "30"]),
    ("limited (fast AGC)", ["--limit"]),
    ("hard-limited", ["--hard-limit"]),
]
OVERDRIVE_SNRS = (10, 0)
OVERDRIVE_SEEDS = (7, 11, 13, 17)
LEAD_SECONDS = 1.0  # the simulator's key-up audio before the first transmission
MORSE = {"A": ".-", "B": "-...", "C": "-.-.", "D": "-..", "E": ".", "F": "..-.", "G": "--.", "H": "....",
         "I": "..", "J": ".---", "K": "-.-", "L": ".-..", "M": "--", "N": "-.", "O": "---", "P": ".--.",
         "Q": "--.-", "R": ".-.", "S": "...", "T": "-", "U": "..-", "V": "...-", "W": ".--", "X": "-..-",
         "Y": "-.--", "Z": "--..", "0": "-----", "1": ".----", "2": "..---", "3": "...--", "4": "....-",
         "5": ".....", "6": "-....", "7": "--...", "8": "---..", "9": "----.", "/": "-..-.", ":": "---...",
         "_": "..--.-"}
WIDTH = 16
MULTIMON_RATE = 22050


def ensure_tools():
    missing = [p for p, tool in (("multimon-ng", "multimon-ng"), ("sox", "sox")) if shutil.which(tool) is None]
    if not missing:
        return
    print("installing " + " ".join(missing), file=sys.stderr)
    prefix = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(prefix + ["apt-get", "install", "-y"] + missing, check=True)


def levenshtein(a, b):
    """Edit distance by the bit-vector algorithm (Myers, Hyyro): one pass over b with |a|-bit words."""
    if not a:
        return len(b)
    m = len(a)
    full = (1 << m) - 1
    top = 1 << (m - 1)
    peq = {}
    for i, c in enumerate(a):
        peq[c] = peq.get(c, 0) | (1 << i)
    pv, mv, score = full, 0, m
    for c in b:
        eq = peq.get(c, 0)
        xv = eq | mv
        xh = ((((eq & pv) + pv) & full) ^ pv) | eq
        ph = (mv | ~(xh | pv)) & full
        mh = pv & xh
        if ph & top:
            score += 1
        elif mh & top:
            score -= 1
        ph = ((ph << 1) | 1) & full
        mh = (mh << 1) & full
        pv = (mh | ~(xv | ph)) & full
        mv = ph & xv
    return score


def plain(text):
    return "".join(c for c in text.upper() if not c.isspace())


def frames(text):
    parts = plain(text).split("/")
    return [p for p in parts[1:-1] if p]


def score(sent, got):
    """CER, frames intact, frames sent and false frames (data frames as they look, never sent)."""
    s, g = plain(sent), plain(got)
    cer = levenshtein(s, g) / max(1, len(s))
    remaining = {}
    for f in frames(got):
        remaining[f] = remaining.get(f, 0) + 1
    intact = 0
    wanted = frames(sent)
    for f in wanted:
        if remaining.get(f, 0) > 0:
            remaining[f] -= 1
            intact += 1
    false = sum(n for f, n in remaining.items() if n > 0 and DATA_FRAME.fullmatch(f) and f not in wanted)
    return cer, intact, len(wanted), false


def telemetry_score(sent, got):
    """Frames as the program takes them: intact (sent, read exactly), rejected (not taken: a "-", too short,
    not hexadecimal) and wrong (taken - its first 16 characters hexadecimal - but never sent)."""
    wanted = [f for f in frames(sent) if DATA_FRAME.fullmatch(f)]
    sent_set = set(wanted)
    remaining = {}
    for f in wanted:
        remaining[f] = remaining.get(f, 0) + 1
    intact = rejected = wrong = shown = 0
    for f in frames(got):
        if ":" in f:
            continue
        if remaining.get(f, 0) > 0:
            remaining[f] -= 1
            intact += 1
        taken = f[:WIDTH]
        if len(taken) == WIDTH and DATA_FRAME.fullmatch(taken):
            shown += 1
            wrong += 0 if taken in sent_set else 1
        else:
            rejected += 1
    cer = levenshtein(plain(sent), plain(got)) / max(1, len(plain(sent)))
    return intact, len(wanted), rejected, wrong, shown, cer


def telemetry(cw, folder, args):
    """Rows of (name, SNR, per mode: the seeds' scores and files whose frame form was learned)."""
    wav, sent_path = os.path.join(folder, "telemetry.wav"), os.path.join(folder, "sent.txt")
    rows = []
    for name, snr, extra in TELEMETRY[:3] if args.quick else TELEMETRY:
        results = {"config": [], "learned": []}
        learned = 0
        for seed in TELEMETRY_SEEDS[:args.seeds]:
            subprocess.run([cw, "simulate", "--wav", wav, "--sent", sent_path, "--snr", str(snr), "--wpm", "20",
                            "--tone", str(TONE_HZ), "--rate", str(RATE), "--minutes", str(args.minutes),
                            "--ground", "0", "--seed", str(seed)] + extra, check=True, capture_output=True)
            with open(sent_path) as f:
                sent = f.read()
            given, _ = decode_ours(cw, wav, folder, ["--config", CONFIG])
            alone, _ = decode_ours(cw, wav, folder)
            results["config"].append(telemetry_score(sent, given))
            results["learned"].append(telemetry_score(sent, alone))
            # Learned: the second half of the frames reads as with the form given.
            tail = [f for f in frames(given) if ":" not in f]
            tail = tail[len(tail) // 2:]
            alone_frames = [f for f in frames(alone) if ":" not in f]
            learned += 1 if tail and alone_frames[-len(tail):] == tail else 0
        rows.append((name, snr, results, learned))
        print(f"  telemetry: {name} {snr:+} dB done", file=sys.stderr, flush=True)
    return rows


def print_telemetry(rows, args):
    print(f"\nTelemetry from the launch, 20 WPM, {args.minutes:g} minutes x {args.seeds} seeds per row; frames as "
          f"the program takes them (mean over seeds, worst seed in brackets)\n")
    print(f"{'condition':<28} {'SNR':>4} | {'mode':<8} {'intact':>16} {'rejected':>9} {'wrong':>6} "
          f"{'wrong/100 shown':>18} {'CER':>16} | form learned")
    print("-" * 129)
    for name, snr, results, learned in rows:
        for mode, scores in results.items():
            intact = sum(s[0] for s in scores)
            total = sum(s[1] for s in scores)
            worst_intact = min(100.0 * s[0] / max(1, s[1]) for s in scores)
            rejected = sum(s[2] for s in scores)
            wrong = sum(s[3] for s in scores)
            shown = sum(s[4] for s in scores)
            worst_wrong = max(100.0 * s[3] / max(1, s[4]) for s in scores)
            cer = sum(s[5] for s in scores) / len(scores)
            worst_cer = max(s[5] for s in scores)
            form = f"{learned}/{len(scores)} files" if mode == "learned" else ""
            print(f"{name:<28} {snr:>+4} | {mode:<8} {intact:>4}/{total:<4} {100.0 * intact / max(1, total):4.0f}% "
                  f"({worst_intact:3.0f}%) {rejected:>5} {wrong:>6} {100.0 * wrong / max(1, shown):8.2f} "
                  f"({worst_wrong:5.2f}) {100 * cer:6.2f}% ({100 * worst_cer:5.2f}%) | {form}")


def morse_units(c):
    """Keying time of a character with its gap after it, in dots (a blank: the rest of a word gap)."""
    if c == " ":
        return 4
    code = MORSE.get(c.upper(), "")
    return sum(4 if e == "-" else 2 for e in code) + 2 if code else 0


def first_correct_seconds(sent, got, wpm=20, run=3):
    """When the first character decoded right ends in the audio: the first of `run` sent characters in a row
    that the edit alignment of the output matches (one alone may match by chance). None: never."""
    s, g = plain(sent), plain(got)
    rows = [list(range(len(g) + 1))]
    for i, c in enumerate(s, 1):
        row = [i] + [0] * len(g)
        previous = rows[-1]
        for j, d in enumerate(g, 1):
            row[j] = min(previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (c != d))
        rows.append(row)
    matched = [False] * len(s)
    i, j = len(s), len(g)
    while i > 0 and j > 0:
        if rows[i][j] == rows[i - 1][j - 1] + (s[i - 1] != g[j - 1]):
            matched[i - 1] = s[i - 1] == g[j - 1]
            i, j = i - 1, j - 1
        elif rows[i][j] == rows[i - 1][j] + 1:
            i -= 1
        else:
            j -= 1
    first = next((k for k in range(len(s) - run + 1) if all(matched[k:k + run])), None)
    if first is None:
        return None
    units, seen = 0, -1
    for c in sent:
        units += morse_units(c)
        seen += 0 if c.isspace() else 1
        if seen == first:
            break
    return LEAD_SECONDS + units * 1.2 / wpm


def overdrive(cw, folder, args):
    """Rows of (name, SNR, per seed: seconds to the first correct character and CER), read with --config."""
    wav, sent_path = os.path.join(folder, "overdrive.wav"), os.path.join(folder, "sent.txt")
    rows = []
    for name, extra in OVERDRIVE:
        for snr in OVERDRIVE_SNRS:
            results = []
            for seed in OVERDRIVE_SEEDS[:args.seeds]:
                subprocess.run([cw, "simulate", "--wav", wav, "--sent", sent_path, "--snr", str(snr), "--wpm", "20",
                                "--tone", str(TONE_HZ), "--rate", str(RATE), "--minutes", str(args.minutes),
                                "--seed", str(seed)] + extra, check=True, capture_output=True)
                with open(sent_path) as f:
                    sent = f.read()
                got, _ = decode_ours(cw, wav, folder, ["--config", CONFIG])
                cer = levenshtein(plain(sent), plain(got)) / max(1, len(plain(sent)))
                results.append((first_correct_seconds(sent, got), cer))
            rows.append((name, snr, results))
            print(f"  overdrive: {name} {snr:+} dB done", file=sys.stderr, flush=True)
    return rows


def print_overdrive(rows, args):
    print(f"\nOverdriven receivers, 20 WPM, {args.minutes:g} minutes x {min(args.seeds, len(OVERDRIVE_SEEDS))} "
          f"seeds per row, frames read whole: seconds to the first correct character and CER\n")
    print(f"{'condition':<20} {'SNR':>4} | {'first correct s (each seed)':<32} {'worst':>6} | {'CER':>7} {'worst':>8}")
    print("-" * 88)
    for name, snr, results in rows:
        firsts = [f for f, _ in results]
        shown = " ".join("never" if f is None else f"{f:.1f}" for f in firsts)
        worst = "never" if None in firsts else f"{max(firsts):.1f}"
        cers = [c for _, c in results]
        print(f"{name:<20} {snr:>+4} | {shown:<32} {worst:>6} | {100 * sum(cers) / len(cers):6.2f}% "
              f"({100 * max(cers):5.2f}%)")


def word_breaks(got):
    """The sonde keys a word gap only between frames ("/ /"): a blank anywhere else is a false word break
    (a fade read as a pause, say), and "//" a lost one."""
    text = got.strip()
    false = sum(1 for i, c in enumerate(text)
                if c == " " and not (0 < i < len(text) - 1 and text[i - 1] == "/" and text[i + 1] == "/"))
    return false, text.count("//")


def cpu_run(command, **kwargs):
    """Runs a command; gives its output and the CPU seconds it and its children used."""
    before = os.times()
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    after = os.times()
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {result.stderr.strip()}")
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return result.stdout, cpu


def decode_ours(cw, wav, folder, extra=()):
    try:
        out, cpu = cpu_run([cw, "wav", wav, "--echo", "--socket", os.path.join(folder, "decoder.sock")] + list(extra))
    except RuntimeError as error:
        print(f"  {error}", file=sys.stderr)
        return "", 0.0
    return out.split("\n", 1)[1] if "\n" in out else "", cpu


def decode_multimon(wav, bandpass):
    effects = ["sinc", f"{TONE_HZ - 20}-{TONE_HZ + 20}"] if bandpass else []
    command = (f"sox -q {wav} -t raw -r {MULTIMON_RATE} -e signed -b 16 -c 1 - {' '.join(effects)} | "
               f"multimon-ng -q -a MORSE_CW -t raw -")
    out, cpu = cpu_run(["sh", "-c", command])
    return out, cpu


def audio_seconds(wav):
    import wave
    with wave.open(wav) as w:
        return w.getnframes() / w.getframerate()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"), help="the build folder")
    parser.add_argument("--minutes", type=float, default=10.0, help="audio per point")
    parser.add_argument("--quick", action="store_true", help="four points only")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--only", choices=("plain", "conditions", "speed", "telemetry", "overdrive"),
                        help="one part of the bench only")
    parser.add_argument("--seeds", type=int, default=len(TELEMETRY_SEEDS), help="seeds per telemetry row")
    parser.add_argument("--long-minutes", type=float, default=120.0, help="the long recording of the memory check")
    args = parser.parse_args()
    cw = os.path.join(args.build, "bin", "caldrine-cw")
    if not os.access(cw, os.X_OK):
        sys.exit(f"no caldrine-cw in {args.build}/bin: build it first (or name the build folder with --build)")
    if args.only == "telemetry":
        with tempfile.TemporaryDirectory(prefix="cw-telemetry-") as folder:
            os.chmod(folder, 0o700)
            print_telemetry(telemetry(cw, folder, args), args)
        return
    if args.only == "overdrive":
        with tempfile.TemporaryDirectory(prefix="cw-overdrive-") as folder:
            os.chmod(folder, 0o700)
            print_overdrive(overdrive(cw, folder, args), args)
        return
    ensure_tools()

    rows, condition_rows = [], []
    speeds = {"ours": [0.0, 0.0], "multimon-ng": [0.0, 0.0]}
    with tempfile.TemporaryDirectory(prefix="cw-quality-") as folder:
        os.chmod(folder, 0o700)
        wav, sent_path = os.path.join(folder, "point.wav"), os.path.join(folder, "sent.txt")

        def point(wpm, snr, extra, minutes=args.minutes):
            subprocess.run([cw, "simulate", "--wav", wav, "--sent", sent_path, "--snr", str(snr), "--wpm", str(wpm),
                            "--tone", str(TONE_HZ), "--rate", str(RATE), "--minutes", str(minutes),
                            "--seed", str(args.seed)] + extra, check=True, capture_output=True)
            with open(sent_path) as f:
                sent = f.read()
            seconds = audio_seconds(wav)
            ours, cpu = decode_ours(cw, wav, folder, ["--config", CONFIG])
            speeds["ours"][0] += seconds
            speeds["ours"][1] += cpu
            characters, _ = decode_ours(cw, wav, folder, ["--no-frames"])
            plain_mm, cpu = decode_multimon(wav, False)
            speeds["multimon-ng"][0] += seconds
            speeds["multimon-ng"][1] += cpu
            band_mm, _ = decode_multimon(wav, True)
            return ((word_breaks(ours), word_breaks(characters)), score(sent, ours), score(sent, characters),
                    score(sent, plain_mm), score(sent, band_mm))

        if args.only in (None, "plain"):
            for wpm, snr in QUICK_POINTS if args.quick else POINTS:
                rows.append((wpm, snr) + point(wpm, snr, []))
                print(f"  {wpm} WPM {snr:+} dB done", file=sys.stderr, flush=True)
        if args.only in (None, "conditions"):
            for name, snr, extra in QUICK_CONDITIONS if args.quick else CONDITIONS:
                condition_rows.append((name, snr) + point(20, snr, extra))
                print(f"  {name} done", file=sys.stderr, flush=True)

        false_counts = None
        if args.only in (None, "plain"):
            # Noise alone, as loud as the noise at 0 dB: every character is a false one.
            noise = os.path.join(folder, "noise.wav")
            subprocess.run(["sox", "-q", "-n", "-r", str(RATE), "-b", "16", "-c", "1", noise, "synth",
                            str(args.minutes * 60), "whitenoise", "vol", "0.2"], check=True)
            false_counts = (len(plain(decode_ours(cw, noise, folder)[0])),
                            len(plain(decode_multimon(noise, False)[0])),
                            len(plain(decode_multimon(noise, True)[0])))
        speed_lines = speed_and_memory(cw, folder, args) if args.only in (None, "speed") else []

    header = (f"{'':>4} {'':>7} | {'frames CER':>10} {'intact':>7} {'false':>5} {'breaks':>7} | {'chars CER':>10} "
              f"{'intact':>7} {'false':>5} {'breaks':>7} | {'multimon':>10} {'intact':>7} {'false':>5} | "
              f"{'mm+40Hz BP':>10} {'intact':>7} {'false':>5}")

    def cells(breaks, results):
        scores = [f"{100 * cer:9.2f}% {intact:>3}/{total:<3} {false:>5}" for cer, intact, total, false in results]
        for i, (wrong, lost) in enumerate(breaks):
            scores[i] += f" {wrong:>3}/{lost:<3}"
        return " | ".join(scores)

    if rows:
        print(f"\nCharacter error rate and frames intact, {args.minutes:g} minutes of audio per point "
              f"({TONE_HZ} Hz tone, {RATE} Hz, SNR in 500 Hz)\n")
        print(f"{'WPM':>4} {'SNR dB':>7}" + header[12:])
        print("-" * 136)
        for wpm, snr, breaks, *results in rows:
            print(f"{wpm:>4} {snr:>+7} | {cells(breaks, results)}")
    if condition_rows:
        print(f"\nReception conditions, 20 WPM, {args.minutes:g} minutes of audio each\n")
        print(f"{'condition':<28} {'SNR dB':>6} | " + header[15:])
        print("-" * 157)
        for name, snr, breaks, *results in condition_rows:
            print(f"{name:<28} {snr:>+6} | {cells(breaks, results)}")
    if rows or condition_rows:
        print("\nbreaks: our false word breaks (a blank inside a frame) / lost ones (two frames joined)")
    if false_counts:
        print(f"\nFalse characters in {args.minutes:g} minutes of noise alone: ours {false_counts[0]}, "
              f"multimon-ng {false_counts[1]}, with the band-pass {false_counts[2]}")
    for name, (seconds, cpu) in speeds.items():
        if cpu > 0:
            print(f"Speed of {name} on {RATE} Hz audio: {seconds / cpu:.0f} times real time (CPU time)")
    for line in speed_lines:
        print(line)


def peak_memory_run(command):
    """Runs a command; gives its CPU seconds and its peak resident memory in MB."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise RuntimeError(f"{command[0]} failed")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def speed_and_memory(cw, folder, args):
    """Our decoder's speed at 8 and 48 kHz, and its peak memory on a short and a long recording."""
    lines = []
    wav = os.path.join(folder, "speed.wav")
    sock = os.path.join(folder, "speed.sock")
    for rate, minutes in ((8000, args.minutes), (48000, args.minutes), (8000, args.long_minutes)):
        subprocess.run([cw, "simulate", "--wav", wav, "--snr", "0", "--rate", str(rate), "--minutes", str(minutes),
                        "--seed", str(args.seed)], check=True, capture_output=True)
        cpu, peak = peak_memory_run([cw, "wav", wav, "--socket", sock])
        lines.append(f"ours, {rate} Hz, {minutes:g} minutes: {minutes * 60 / max(cpu, 1e-9):.0f} times real time "
                     f"(CPU time), peak memory {peak:.1f} MB")
        os.remove(wav)
    return lines


if __name__ == "__main__":
    main()
