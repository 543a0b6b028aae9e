"""Reads the DOM that headless Chromium made of ranking.html (its --dump-dom) and checks it
against the ranking: the table's body rows hold rank, name, class, level, experience and rooms
won as ranking.json holds them (and, given VKBULL.MSG, as its rows do); the page runs no
script and loads nothing.
    python3 dom.py DOM ranking.json [VKBULL.MSG]
"""

import json
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.row, self.cell = [], None, None
        self.in_body = False
        self.tags, self.policies, self.loads = [], [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append(tag)
        if tag == "meta" and attrs.get("http-equiv", "").lower() == "content-security-policy":
            self.policies.append(attrs.get("content", ""))
        for name in ("src", "href", "action", "srcset", "data"):
            if name in attrs:
                self.loads.append(f"<{tag} {name}={attrs[name]!r}>")
        if tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body:
            self.row = []
        elif tag == "td" and self.row is not None:
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "tbody":
            self.in_body = False
        elif tag == "td" and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def main():
    page = Page()
    with open(sys.argv[1], encoding="utf-8") as dom:
        page.feed(dom.read())
    with open(sys.argv[2], encoding="utf-8") as document:
        ranking = json.load(document)
    problems = []
    expected = [
        [str(r["rank"]), r["name"], r["class"] or "", str(r["level"]), str(r["experience"]),
         str(r["rooms_won"])]
        for r in ranking["rows"]
    ]
    if page.rows != expected:
        problems.append(f"the table's rows {page.rows[:3]}... are not ranking.json's {expected[:3]}...")
    if len(sys.argv) > 3:
        with open(sys.argv[3], encoding="cp437", newline="") as msg:
            lines = msg.read().split("\r\n")
        # The rows of VKBULL.MSG: "  |  1|Alice ... |Warrior|  7  |   950|   12|"
        msg_rows = [[cell.strip() for cell in line.split("|")[1:-1]] for line in lines
                    if line[3:6].strip().isdigit()]
        dom_rows = [[cell.strip() for cell in row] for row in page.rows]
        if dom_rows != msg_rows:
            problems.append(f"the table's rows are not VKBULL.MSG's: {dom_rows[:2]} {msg_rows[:2]}")
    if "script" in page.tags:
        problems.append("a <script> element")
    if page.loads:
        problems.append("the page loads: " + ", ".join(page.loads))
    if len(page.policies) != 1 or "default-src 'none'" not in page.policies[0] \
            or "script-src" in page.policies[0]:
        problems.append(f"the Content-Security-Policy {page.policies} allows more than styles")
    for problem in problems:
        print("ranking.html: " + problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"chromium: {len(page.rows)} rows of ranking.html as in ranking.json")


main()
