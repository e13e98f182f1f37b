#!/usr/bin/env python3
"""Fails when a translation's placeholders differ from its English text's.

The program formats translated texts with fmt, whose "{}" fields gettext's own format check does not
count. Each translation must have the same fields ("{}", "{0}", "{:08x}") as many times as the
English text; "{{" and "}}" are literal braces. Every plural form keeps every field of the English
plural: in some languages the first form serves more counts than one.
Usage: check-placeholders.py po/<ll>.po
"""
import ast
import re
import sys
from collections import Counter

FIELD = re.compile(r"\{\{|\}\}|\{[^{}]*\}")


def fields(text):
    return Counter(m for m in FIELD.findall(text) if m not in ("{{", "}}"))


def entries(path):
    """Yields (msgid, msgid_plural, [msgstr...], fuzzy) for each entry."""
    entry, key, fuzzy = {}, None, False
    with open(path, encoding="utf-8") as lines:
        for raw in list(lines) + [""]:
            line = raw.strip()
            if not line or (line.startswith("#") and not line.startswith("#,")) or line.startswith("#~"):
                if not line and entry:
                    yield entry, fuzzy
                    entry, key, fuzzy = {}, None, False
                continue
            if line.startswith("#,"):
                fuzzy = fuzzy or "fuzzy" in line
                continue
            match = re.match(r'^(msgctxt|msgid_plural|msgid|msgstr(?:\[\d+\])?)\s+(".*")$', line)
            if match:
                key = match.group(1)
                entry[key] = ast.literal_eval(match.group(2))
            elif line.startswith('"') and key:
                entry[key] += ast.literal_eval(line)


def main(path):
    problems = 0
    for entry, _ in entries(path):
        english = entry.get("msgid", "")
        if not english:
            continue
        plural = entry.get("msgid_plural")
        forms = sorted(k for k in entry if k.startswith("msgstr"))
        for form in forms:
            translation = entry[form]
            if not translation:
                continue
            wanted = fields(plural if plural is not None else english)
            got = fields(translation)
            if got != wanted:
                print(f"{path}: {english!r}: {form} has {dict(got)}, wants {dict(wanted)}", file=sys.stderr)
                problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
