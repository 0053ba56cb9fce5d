#!/usr/bin/env python3
"""Word documents through rivavez-cli against one bare LibreOffice call over the same files.

    bench/documents/word_cli.py --cli build-rel/bin/rivavez-cli --dic build-rel/bin/dic [--n 50] [--runs 1]

Copies tests/fixtures/handbook-ru.docx and handbook-ru.doc N times each into a temporary
folder and times, for each kind, side by side in the same run (best of --runs):
  soffice --convert-to rtf   one call converting all N files (fresh private profile, as ours)
  rivavez-cli                the N files corrected (whole run, JSON), one worker
  rivavez-cli --jobs 2       the same with two workers, so two converters
Prints seconds, seconds per document and the ratio to the bare call. Also importable:
bench/compare calls run() and prints the same table.
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")


def timed(cmd, runs, env=None, before=None):
    best = None
    for _ in range(runs):
        if before:
            before()
        t0 = time.perf_counter()
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, start_new_session=True)
        dt = time.perf_counter() - t0
        if r.returncode != 0:
            raise RuntimeError(f"{cmd[0]} failed ({r.returncode}): {r.stderr.decode(errors='replace')[-500:]}")
        best = dt if best is None else min(best, dt)
    return best


def run(cli, dic, n=50, runs=1):
    """Returns {kind: [(name, seconds)]}, the bare call first."""
    soffice = shutil.which("soffice")
    if not soffice:
        raise RuntimeError("LibreOffice (soffice) is not installed")
    results = {}
    with tempfile.TemporaryDirectory(prefix="bench-word-") as tmp:
        env = dict(os.environ, TMPDIR=tmp)
        env.pop("RIVAVEZ_CONVERTER", None)
        env.pop("RIVAVEZ_CONVERTER_BRIDGE", None)
        for kind in ("docx", "doc"):
            folder = os.path.join(tmp, kind)
            os.makedirs(folder)
            files = []
            for i in range(n):
                path = os.path.join(folder, f"{i:03}.{kind}")
                shutil.copyfile(os.path.join(FIXTURES, f"handbook-ru.{kind}"), path)
                files.append(path)
            profile = os.path.join(tmp, "profile")
            out = os.path.join(tmp, "out")

            def fresh():
                shutil.rmtree(profile, ignore_errors=True)
                shutil.rmtree(out, ignore_errors=True)

            bare = timed([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                          "--nolockcheck", "--convert-to", "rtf", "--outdir", out] + files, runs, env, fresh)
            if len(os.listdir(out)) != n:
                raise RuntimeError(f"the bare call converted {len(os.listdir(out))} of {n} files")
            rows = [("soffice --convert-to rtf (one call)", bare)]
            for jobs in (1, 2):
                name = "rivavez-cli" + (f" --jobs {jobs}" if jobs > 1 else "")
                rows.append((name, timed([cli, "--dic", dic, "--json", "--jobs", str(jobs)] + files, runs, env)))
            results[kind] = rows
    return results


def print_table(results, n):
    for kind, rows in results.items():
        bare = rows[0][1]
        print(f"\n== {n} x handbook-ru.{kind} ==")
        print(f"{'tool':38} {'seconds':>8} {'per doc':>8} {'vs bare call':>13}")
        for name, t in rows:
            print(f"{name:38} {t:8.2f} {t / n:8.3f} {t / bare:12.2f}x")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(ROOT, "build-rel", "bin", "rivavez-cli"))
    ap.add_argument("--dic", default=None)
    ap.add_argument("--n", type=int, default=50)
    ap.add_argument("--runs", type=int, default=1)
    args = ap.parse_args()
    dic = args.dic or os.path.join(os.path.dirname(args.cli), "dic")
    print_table(run(args.cli, dic, args.n, args.runs), args.n)


if __name__ == "__main__":
    main()
