#!/usr/bin/env python3
"""Reads a CSV file with Python's standard csv module, undoes the escapes of control characters
(docs/telemetry-csv.md) in every field, and prints the records as one JSON list of lists of
strings, so that a test can compare them with what it wrote."""
import csv
import json
import re
import sys

ESCAPE = re.compile(r"\\(x[0-9a-f]{2}|.)", re.DOTALL)
NAMED = {"\\": "\\", "r": "\r", "n": "\n", "t": "\t"}


def unescape(field):
    def one(match):
        code = match.group(1)
        if code.startswith("x") and len(code) == 3:
            return chr(int(code[1:], 16))
        if code not in NAMED:
            raise ValueError(f"unknown escape \\{code} in {field!r}")
        return NAMED[code]

    return ESCAPE.sub(one, field)


with open(sys.argv[1], newline="", encoding="utf-8", errors="strict") as f:
    json.dump([[unescape(field) for field in record] for record in csv.reader(f, strict=True)],
              sys.stdout)
