#!/usr/bin/env python3
"""Reads a CSV file with Python's standard csv module and prints its records as one JSON list of
lists of strings, so that a test can compare them with what it wrote."""
import csv
import json
import sys

with open(sys.argv[1], newline="", encoding="utf-8", errors="strict") as f:
    json.dump(list(csv.reader(f, strict=True)), sys.stdout)
