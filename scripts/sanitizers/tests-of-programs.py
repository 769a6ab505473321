#!/usr/bin/env python3
"""Reads `ctest --show-only=json-v1` on standard input; prints a ctest -R
regular expression naming exactly the tests whose command runs one of the
programs named as arguments (a target name, or a path ending in it)."""
import json
import os
import re
import sys

programs = {os.path.basename(name) for name in sys.argv[1:]}
names = []
for test in json.load(sys.stdin).get("tests", []):
    if any(os.path.basename(part) in programs for part in test.get("command", [])):
        names.append(re.escape(test["name"]))
if not names:
    sys.exit("tests-of-programs: no test runs any of " + " ".join(sorted(programs)))
print("^(" + "|".join(sorted(names)) + ")$")
