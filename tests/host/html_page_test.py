#!/usr/bin/env python3
"""The HTML page of `qlnhost run --format html`, looked at in a real browser.

Builds the demo database, runs the demo's lookup report and a report over hostile values as
HTML pages, renders them in headless Chromium and reads back what the browser made of them
(--dump-dom): the title, the masters grouped over their details, right-aligned numbers, the
record count and the limit notice; markup, quotes and control characters in values shown as
text, never as elements. The lookup page is also rendered to a PNG.

usage: html_page_test.py QLNHOST ORA7SQL SOURCE_DIR OUT_DIR
Exit status 77 (skipped) when no Chromium is found (CHROMIUM, chromium, chromium-browser).
"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

QLNHOST, ORA7SQL, SOURCE, OUT = sys.argv[1:5]


class Dom(html.parser.HTMLParser):
    """The elements and texts of a page, as the browser serialised them."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.elements, self.cells, self.masters = [], [], [], []
        self.heading, self.title, self.paragraphs = "", "", []
        self._text = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.stack.append((tag, attrs))
        self.elements.append(tag)
        if tag in ("td", "th", "h1", "title", "p"):
            self._text = ""

    def handle_endtag(self, tag):
        if not self.stack:
            return
        open_tag, attrs = self.stack.pop()
        if open_tag not in ("td", "th", "h1", "title", "p"):
            return
        text, self._text = self._text, None
        if text is None:
            return
        if open_tag == "td":
            self.cells.append((text, attrs.get("class", "")))
        elif open_tag == "th" and any(t == "tr" and a.get("class") == "master"
                                      for t, a in self.stack):
            self.masters.append(text)
        elif open_tag == "h1":
            self.heading = text
        elif open_tag == "title":
            self.title = text
        elif open_tag == "p":
            self.paragraphs.append(text)

    def handle_data(self, data):
        if self._text is not None:
            self._text += data


def chromium():
    for name in (os.environ.get("CHROMIUM", ""), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def browser_args(profile):
    args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile]
    # Chromium refuses to start as root with its sandbox; users' runs keep it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        args.append("--no-sandbox")
    return args


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def main():
    browser = chromium()
    if browser is None:
        print("html_page_test: no Chromium found (install Debian's chromium, or set CHROMIUM); "
              "skipped", file=sys.stderr)
        return 77
    os.makedirs(OUT, exist_ok=True)
    work = tempfile.mkdtemp(prefix="xo-html-")
    try:
        env = dict(os.environ)
        env.update({"DEMO_SYS_PASSWORD": "SysTest1", "DEMO_SYSTEM_PASSWORD": "SystemTest1",
                    "DEMO_SCOTT_PASSWORD": "ScottTest1", "DEMO_SALES_PASSWORD": "SalesTest1",
                    "DEMO_GUEST_PASSWORD": "GuestTest1", "ORA7SQL": ORA7SQL})
        db = os.path.join(work, "demo.db")
        subprocess.run(["bash", os.path.join(SOURCE, "examples/demo/build_demo.sh"), "--out", db,
                        "--force"], env=env, check=True, stdout=subprocess.DEVNULL)
        home = os.path.join(work, "ociw32")
        os.makedirs(home)
        os.makedirs(os.path.join(work, "windows"))
        with open(os.path.join(home, "services.conf"), "w") as f:
            f.write("DEMO = %s\n" % db)
        env.update({"OCIW32_HOME": home, "WINDIR": os.path.join(work, "windows"),
                    "OCIW32_PASSWORD": "ScottTest1"})

        hostile = ("<script>alert(1)</script>", "a & b \"quoted\" 'single'",
                   "bell\x07 and escape\x1b", "</td></tr></table><h1>injected</h1>")
        statements = ["CREATE TABLE HOSTILE (ID NUMBER(2), TXT VARCHAR2(100))"]
        for i, text in enumerate(hostile):
            statements.append("INSERT INTO HOSTILE VALUES (%d, '%s')" % (i + 1,
                                                                          text.replace("'", "''")))
        statements.append("COMMIT")
        args = [ORA7SQL, db, "-u", "SCOTT"]
        for s in statements:
            args += ["-e", s]
        subprocess.run(args, env=env, check=True, stdout=subprocess.DEVNULL)
        report = os.path.join(work, "hostile.json")
        with open(report, "w") as f:
            f.write('{"title": "Hostile <b>values</b> & \\"quotes\\"", "connection": {"service": '
                    '"DEMO", "user": "SCOTT", "passwordEnv": "DEMO_SCOTT_PASSWORD"}, '
                    '"tables": ["SCOTT.HOSTILE"], "sort": ["ID"]}')

        def page(report_path, name, *extra):
            path = os.path.join(OUT, name)
            with open(path, "wb") as out:
                run = subprocess.run([QLNHOST, "--format", "html", "run", *extra, report_path],
                                     env=env, stdout=out, stderr=subprocess.PIPE)
            check(run.returncode == 0, "%s: exit %d: %s" % (name, run.returncode,
                                                           run.stderr.decode()))
            dom = subprocess.run([browser, *browser_args(os.path.join(work, "profile")),
                                  "--dump-dom", "file://" + path], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=120)
            check(dom.returncode == 0, "%s: the browser failed" % name)
            parsed = Dom()
            parsed.feed(dom.stdout.decode("utf-8"))
            return path, parsed

        lookup = os.path.join(SOURCE, "examples/reports/departments_and_staff.json")
        path, dom = page(lookup, "departments_and_staff.html", "--limit", "5")
        check(dom.heading == "Each department with its staff, read through key lookups",
              "lookup page heading: %r" % dom.heading)
        check(dom.masters[:2] == ["DEPT.DEPTNO10DEPT.DNAMEACCOUNTING",
                                  "DEPT.DEPTNO20DEPT.DNAMERESEARCH"],
              "masters grouped once each: %r" % dom.masters)
        names = [text for text, _ in dom.cells[0::3]]
        check(names == ["CLARK", "KING", "MILLER", "SMITH", "JONES"],
              "detail rows under their masters: %r" % names)
        check(all(cls == "num" for _, cls in dom.cells[2::3]), "salaries right-aligned")
        check("5 records" in dom.paragraphs, "record count: %r" % dom.paragraphs)
        check(any("The limit of 5 records was reached" in p for p in dom.paragraphs),
              "limit notice: %r" % dom.paragraphs)
        check(any(p.startswith("Run 20") for p in dom.paragraphs), "when it ran")
        shot = os.path.join(OUT, "report_departments_and_staff.png")
        subprocess.run([browser, *browser_args(os.path.join(work, "profile")),
                        "--screenshot=" + shot, "--window-size=900,640", "file://" + path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        check(os.path.exists(shot) and os.path.getsize(shot) > 1000, "the page's screenshot")

        _, dom = page(report, "hostile.html")
        check(dom.title == 'Hostile <b>values</b> & "quotes"', "title as text: %r" % dom.title)
        texts = [text for text, _ in dom.cells[1::2]]
        check(texts[0] == hostile[0] and texts[1] == hostile[1] and texts[3] == hostile[3],
              "markup and quotes shown as text: %r" % texts)
        check(texts[2] == "bell\u2407 and escape\u241b", "control characters as symbols: %r"
              % texts[2:3])
        check("script" not in dom.elements and "b" not in dom.elements
              and dom.elements.count("h1") == 1, "no element from a value: %r"
              % sorted(set(dom.elements)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


sys.exit(main())
