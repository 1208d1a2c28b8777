#!/usr/bin/env python3
"""tools/career on a small table and two short careers: the table row reads
the level as the race does and its wins decide the exit status; a career
races through the menu, the money it reports held is what its races earned
(or more, with the video's reward), and a car the table asks for is bought
in the garage once the money covers it."""

import json
import re
import subprocess
import sys
import tempfile

tool, game = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


with tempfile.TemporaryDirectory() as scratch:
    table_file = f"{scratch}/table.json"
    run = subprocess.run([tool, "--game", game, "--level", "1", "--car", "Buggy", "-k", "1", "--need", "1", "-j", "1",
                          "--json", table_file], text=True, capture_output=True)
    print(run.stdout, run.stderr)
    table = json.load(open(table_file, encoding="utf-8"))
    row = table["levels"][0]
    check((row["level"], row["location"], row["km"], row["seconds"], row["kmh"]) == (1, "Desert", 1.75, 70, 90),
          f"level 1 reads {row}")
    check(row["wins"]["Buggy"] in (0, 1) and row["cheapest"] == ("Buggy" if row["wins"]["Buggy"] else None),
          f"the cheapest car does not follow the wins: {row}")
    check(run.returncode == (0 if row["cheapest"] else 1), f"table exit status {run.returncode} for {row}")
    check(re.search(r"^\s+1 Desert\s+1\.75\s+70\s+90\s+[01]\s+(Buggy|none)$", run.stdout, re.M),
          "no table row for level 1")

    # With the video, a table where only the Hatch wins level 2: once the
    # money covers it, the second race is raced in a Hatch bought before it.
    hatch_file = f"{scratch}/hatch.json"
    hatch = dict(table, levels=table["levels"] + [dict(row, level=2, wins={"Buggy": 0, "Hatch": 1}, cheapest="Hatch")])
    json.dump(hatch, open(hatch_file, "w", encoding="utf-8"))
    for video in (False, True):
        races = 2
        run = subprocess.run([tool, "--game", game, "--fresh", "--table", hatch_file if video else table_file,
                              "-k", "1", "-j", "1", "--max-races", str(races)] + (["--video"] if video else []),
                             text=True, capture_output=True)
        print(run.stdout, run.stderr)
        check(run.returncode == 0, f"--fresh{' --video' if video else ''} exit status {run.returncode}")
        lines = re.findall(r"^seed 0 race +(\d+)  level +(\d+)  (\w+) +(won |lost)  earned +(\d+)  held +(\d+)"
                           r"(?:  bought (\w+))?$", run.stdout, re.M)
        check([int(r[0]) for r in lines] == list(range(1, races + 1)), f"race lines {lines}")
        check(lines and lines[0][1:3] == ("1", "Buggy"), "the first race is not level 1 in the Buggy")
        if len(lines) != races:
            continue
        first, second = lines
        if video:
            check(int(first[5]) > int(first[4]), f"the video paid nothing: {first}")
            due = first[3] == "won " and int(first[5]) >= 15000
            check((second[2], second[6]) == (("Hatch", "Hatch") if due else ("Buggy", "")),
                  f"after {first} the second race is {second}")
        else:
            check(abs(int(second[5]) - int(first[4]) - int(second[4])) <= 2, f"held is not what was earned: {lines}")
        check(f"seed 0: {races} races" in run.stdout and "stopped at the race cap" in run.stdout,
              "no summary of the capped career")

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
