#!/usr/bin/env python3
"""The tables of docs/readers.md, made from the readers table in the code (printed by
voxthin-readers-table), so that the page states no fact of its own: between the lines
<!-- readers table: begin --> and <!-- readers table: end -->.

Usage: readers_doc.py READERS_TABLE DOC           (exit 0 the page is up to date, 1 not)
       readers_doc.py READERS_TABLE DOC --write   (writes the tables into the page)
"""
import json
import subprocess
import sys

BEGIN = "<!-- readers table: begin (made by tests/readers/readers_doc.py --write) -->"
END = "<!-- readers table: end -->"


def cell(text):
    return text.replace("|", "\\|")


def tables(entries):
    readers = [e for e in entries if "feature" not in e]
    rows = [e for e in entries if "feature" in e]
    features = []
    for row in rows:
        if row["feature"] not in features:
            features.append(row["feature"])
    by = {(r["reader"], r["feature"]): r for r in rows}

    out = ["## At a glance", "",
           "What each reader does with each part of the format; \"x / y\": x after the first "
           "sound block, y before it (or with it). A checked row (✓) is measured against the "
           "installed reader by tests/readers/.", "",
           "| | " + " | ".join(r["reader"] for r in readers) + " |",
           "|---|" + "---|" * len(readers)]
    for feature in features:
        cells = []
        for reader in readers:
            row = by[(reader["reader"], feature)]
            action = row["action"] if row["action"] == row["before_sound"] \
                else f"{row['action']} / {row['before_sound']}"
            cells.append(action + (" ✓" if row["checked"] else ""))
        out.append(f"| {feature} | " + " | ".join(cells) + " |")
    for reader in readers:
        name = reader["reader"]
        out += ["", f"## {name}: {reader['title']}", ""]
        out.append(f"Checked against {reader['checked_with']}." if reader["checked_with"]
                   else "Not installed here: every row is from its source, none is checked.")
        out += ["", "| feature | what it does | source | checked |", "|---|---|---|---|"]
        for feature in features:
            row = by[(name, feature)]
            words = row["words"]
            if row["before_sound_words"] != row["words"]:
                words += "; before the sound: " + row["before_sound_words"]
            if feature == "a block longer than the reader reads":
                words += f" (the longest: {row['limit']} bytes)"
            out.append(f"| {cell(feature)} | {cell(row['action'])}: {cell(words)} | "
                       f"[source]({row['source']}) | {'✓' if row['checked'] else ''} |")
    return "\n".join(out)


def main():
    table_dump, doc = sys.argv[1], sys.argv[2]
    write = "--write" in sys.argv[3:]
    lines = subprocess.run([table_dump], capture_output=True, text=True, check=True).stdout
    made = tables([json.loads(line) for line in lines.splitlines()])
    page = open(doc, encoding="utf-8").read()
    if BEGIN not in page or END not in page:
        print(f"FAIL: {doc} has no {BEGIN!r} ... {END!r}")
        return 1
    head, rest = page.split(BEGIN, 1)
    tail = rest.split(END, 1)[1]
    wanted = head + BEGIN + "\n" + made + "\n" + END + tail
    if wanted == page:
        return 0
    if write:
        with open(doc, "w", encoding="utf-8") as out:
            out.write(wanted)
        return 0
    print(f"FAIL: the tables of {doc} are not the readers table of the code; "
          f"run tests/readers/readers_doc.py {table_dump} {doc} --write")
    return 1


sys.exit(main())
