#!/usr/bin/env python3
"""Runs clang-tidy with the repository's .clang-tidy over every source file of the project in a build's
compilation database; any finding fails. A file that passed is remembered by a key made of its preprocessed
text, its compile command, the clang-tidy version and the configuration, so a second run over unchanged code
checks only what changed (the cache lives in $XDG_CACHE_HOME/caldrine-tidy).

Usage: scripts/tidy.py [BUILD_DIR] [-j JOBS]   (BUILD_DIR defaults to build/default, already built)
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def project_sources(database):
    """The project's own translation units: generated ones (moc, autogen) under the build tree are not."""
    entries = {}
    for entry in database:
        source = Path(entry["directory"], entry["file"]).resolve()
        if ROOT in source.parents and not source.is_relative_to(ROOT / "build"):
            entries[source] = entry
    return entries


def configuration_digest():
    """What changes every file's result: the tool and every .clang-tidy in the tree."""
    digest = hashlib.sha256()
    digest.update(subprocess.run(["clang-tidy", "--version"], capture_output=True, check=True).stdout)
    for config in sorted(ROOT.glob("**/.clang-tidy")):
        if not config.is_relative_to(ROOT / "build"):
            digest.update(str(config.relative_to(ROOT)).encode())
            digest.update(config.read_bytes())
    return digest.hexdigest()


def preprocess_command(entry):
    """The entry's compile command with its output dropped and -c turned into -E."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    result = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        else:
            result.append("-E" if word == "-c" else word)
    return result


def cache_key(entry, config):
    """None when the file does not preprocess: clang-tidy then runs and reports why."""
    text = subprocess.run(preprocess_command(entry), cwd=entry["directory"], capture_output=True, check=False)
    if text.returncode != 0:
        return None
    digest = hashlib.sha256(config.encode())
    digest.update(entry.get("command", " ".join(entry.get("arguments", []))).encode())
    digest.update(text.stdout)
    return digest.hexdigest()


def check(source, entry, build, config, cache):
    """(source, clang-tidy's output or None when it passed, whether the cache answered)."""
    key = cache_key(entry, config)
    if key is not None and (cache / key).exists():
        return source, None, True
    run = subprocess.run(["clang-tidy", "-p", str(build), "--quiet", str(source)], capture_output=True, text=True)
    if run.returncode != 0:
        return source, run.stdout + run.stderr, False
    if key is not None:
        (cache / key).touch()
    return source, None, False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=str(ROOT / "build" / "default"))
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    build = Path(args.build).resolve()
    database = json.loads((build / "compile_commands.json").read_text())
    sources = project_sources(database)
    cache = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache"), "caldrine-tidy")
    cache.mkdir(parents=True, exist_ok=True)
    config = configuration_digest()

    failed = []
    cached = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(check, s, e, build, config, cache) for s, e in sorted(sources.items())]
        for future in concurrent.futures.as_completed(futures):
            source, output, from_cache = future.result()
            cached += from_cache
            if output is not None:
                failed.append(source)
                print(output, end="", flush=True)
    print(f"clang-tidy: {len(sources)} files, {cached} unchanged since they passed, {len(failed)} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
