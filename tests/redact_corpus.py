#!/usr/bin/env python3
"""Redacts one word on every page of a folder of PDFs through the drawing
app's test host and judges each saved page with poppler alone: the pixels
outside the word's box (grown by two pixels) against the page before, and
whether the app said so.

Each page is redacted in a fresh copy of its file: the first word of four
letters or more that poppler finds on it (else its first word) is marked,
the marks applied in black and the result saved as a new file. A page whose
ink changed outside the box and that the report does not name among its
blunt or pictured pages is *unnoticed*; the script fails when there is one.

    xvfb-run -a python3 tests/redact_corpus.py --build build FOLDER...
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

TOLERANCE = 40  # per channel, as the app's own check
GROW = 2        # pixels around the box


def run(args):
    return subprocess.run(args, capture_output=True, check=False).stdout


def page_count(path):
    info = run(["pdfinfo", path]).decode("utf-8", "replace")
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(m.group(1)) if m else 0


def words(path, page):
    html = run(["pdftotext", "-cropbox", "-bbox", "-f", str(page), "-l", str(page), path, "-"]).decode("utf-8", "replace")
    return [(float(a), float(b), float(c), float(d), w) for a, b, c, d, w in
            re.findall(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<', html)]


def chosen_word(found):
    for w in found:
        if len(w[4]) >= 4 and w[4].isalnum() and w[2] > w[0] and w[3] > w[1]:
            return w
    return next((w for w in found if w[2] > w[0] and w[3] > w[1]), None)


def pixels(path, page):
    ppm = run(["pdftoppm", "-cropbox", "-r", "72", "-f", str(page), "-l", str(page), path])
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    if not m:
        return None
    return int(m.group(1)), int(m.group(2)), ppm[m.end():]


def changed_outside(before, after, box):
    if not before or not after or before[:2] != after[:2]:
        return -1
    width, height, a = before
    b = after[2]
    x0, y0 = int(box[0]) - GROW, int(box[1]) - GROW
    x1, y1 = int(box[2]) + GROW + 1, int(box[3]) + GROW + 1
    changed = 0
    for y in range(height):
        row = y * width * 3
        ra, rb = a[row:row + width * 3], b[row:row + width * 3]
        if ra == rb:
            continue
        for x in range(width):
            if y0 <= y < y1 and x0 <= x < x1:
                continue
            i = x * 3
            if max(abs(ra[i] - rb[i]), abs(ra[i + 1] - rb[i + 1]), abs(ra[i + 2] - rb[i + 2])) > TOLERANCE:
                changed += 1
    return changed


class Host:
    def __init__(self, build, work):
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "com.quennid.velmo.test"), exist_ok=True)
        with open(os.path.join(config, "com.quennid.velmo.test", "settings.json"), "w") as f:
            json.dump({"checkUpdates": False}, f)
        env = dict(os.environ, VELMO_TEST_HOST="127.0.0.1:0", XDG_CONFIG_HOME=config)
        self.child = subprocess.Popen([os.path.join(build, "velmo-test")], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL)
        self.base = self.child.stdout.readline().decode().strip()

    def call(self, cmd, args):
        request = urllib.request.Request(f"{self.base}/ipc/{cmd}", data=json.dumps(args).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        try:
            with urllib.request.urlopen(request, timeout=600) as answer:
                return json.loads(answer.read())
        except urllib.error.HTTPError as refused:
            raise RuntimeError(refused.read().decode("utf-8", "replace"))

    def stop(self):
        self.child.kill()
        self.child.wait()


def redact_one(host, source, page, word, work):
    copy = os.path.join(work, "in.pdf")
    saved = os.path.join(work, "out.pdf")
    shutil.copyfile(source, copy)
    if os.path.exists(saved):
        os.remove(saved)
    opened = host.call("open_pdf", {"path": copy})
    doc = opened["id"]
    try:
        for _ in range(500):
            if host.call("markups_state", {"doc": doc})["meta"]["load"]["state"] != "loading":
                break
        uid = opened["pages"][page - 1]["uid"]
        rect = [word[0] - 0.5, word[1] - 0.5, word[2] - word[0] + 1, word[3] - word[1] + 1]
        host.call("edit_pages", {"doc": doc, "edit": {"kind": "addRedactions",
                                                      "items": [{"uid": uid, "rects": [rect], "label": None}]}})
        host.call("edit_pages", {"doc": doc, "edit": {"kind": "applyRedactions", "color": [0, 0, 0], "clean": False}})
        report = host.call("redaction_report", {"doc": doc})
        host.call("save_doc", {"doc": doc, "dest": saved, "copy": True})
    finally:
        host.call("close_pdf", {"doc": doc})
    return report, saved


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("folders", nargs="+")
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="redact-corpus-")
    host = Host(os.path.abspath(options.build), work)
    totals = {"pages": 0, "redacted": 0, "not_precise": 0, "changed": 0, "unnoticed": 0, "failed": 0}
    try:
        files = sorted(os.path.join(root, name) for folder in options.folders for root, _, names in os.walk(folder)
                       for name in names if name.lower().endswith(".pdf"))
        for source in files:
            for page in range(1, page_count(source) + 1):
                totals["pages"] += 1
                word = chosen_word(words(source, page))
                if not word:
                    continue
                try:
                    report, saved = redact_one(host, source, page, word, work)
                except RuntimeError as refused:
                    totals["failed"] += 1
                    print(f"{source} p{page}: refused: {refused}")
                    continue
                totals["redacted"] += 1
                named = set(report.get("bluntPages", [])) | set(report.get("rasterPages", []))
                if named:
                    totals["not_precise"] += 1
                changed = changed_outside(pixels(source, page), pixels(saved, page), word)
                noticed = (page - 1) in named
                if changed != 0:
                    totals["changed"] += 1
                    if not noticed:
                        totals["unnoticed"] += 1
                state = "precise" if not named else "blunt" if (page - 1) in report.get("bluntPages", []) else "picture"
                print(f"{os.path.basename(source)} p{page} '{word[4]}': {state}, {changed} pixels changed outside"
                      + ("" if changed == 0 or noticed else " UNNOTICED"))
    finally:
        host.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(json.dumps(totals))
    return 1 if totals["unnoticed"] or totals["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
