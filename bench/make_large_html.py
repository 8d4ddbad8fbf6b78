#!/usr/bin/env python3
"""Writes a large, realistic HTML page: nested markup, many links and images,
scripts and styles holding tag-like text, character references."""
import random
import sys

path, megabytes = sys.argv[1], float(sys.argv[2])
rng = random.Random(7)
parts = ["<!doctype html><html><head><title>Directory</title>",
         "<style>a[href='/x']{color:red}</style></head><body>"]
size = 0
i = 0
target = int(megabytes * 1024 * 1024)
while size < target:
    i += 1
    block = (
        f'<div class="card" id="c{i}"><h2>Listing {i} &amp; more</h2>'
        f'<p>Some text about item {i} with <b>bold</b> and <i>italic</i> words. '
        f'{"lorem ipsum dolor sit amet " * rng.randint(1, 6)}</p>'
        f'<a href="https://site{i % 97}.test/profile/{i}?ref=list&amp;p={i}">profile</a> '
        f'<a href="/relative/{i}/">relative</a><img src="/img/{i}.png" alt="logo {i}">'
        f'<script>var s = "<a href=\'/not-a-link\'>";</script></div>\n'
    )
    parts.append(block)
    size += len(block)
parts.append("</body></html>")
with open(path, "w", encoding="utf-8") as f:
    f.write("".join(parts))
