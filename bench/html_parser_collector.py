#!/usr/bin/env python3
"""The same collection rule on Python's html.parser, for comparison: href then
src of every start tag, in document order. Prints MB/s, median of N runs."""
import statistics
import sys
import time
from html.parser import HTMLParser


class LinkCollector(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []

    def handle_starttag(self, tag, attrs):
        values = {}
        for name, value in attrs:
            values[name.lower()] = value
        for key in ("href", "src"):
            v = values.get(key)
            if v:
                self.links.append(v)

    handle_startendtag = handle_starttag


path, runs = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read().decode("utf-8", errors="ignore")
mb = len(data.encode("utf-8")) / (1024 * 1024)
times = []
count = 0
for _ in range(runs):
    t0 = time.perf_counter()
    c = LinkCollector()
    c.feed(data)
    c.close()
    times.append(time.perf_counter() - t0)
    count = len(c.links)
med = statistics.median(times)
print(f"python_html_parser links={count} median_s={med:.3f} mb_per_s={mb / med:.1f}")
