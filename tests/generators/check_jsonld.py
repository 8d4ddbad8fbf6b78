#!/usr/bin/env python3
"""Expands every generated JSON-LD graph with an independent processor (pyld),
offline: the schema.org context comes from a local file and any other remote
document is refused. Checks that every @id reference names a node of the
graph, that every node has a schema.org type, and that titles and meta
descriptions keep their limits in code points.

usage: check_jsonld.py SEO_DUMP CONTEXT_FILE
"""
import json
import subprocess
import sys

try:
    from pyld import jsonld
except ImportError:
    sys.exit("python3-pyld is missing: run tools/install-deps.sh")

SCHEMA = "https://schema.org/"
TITLE_LIMIT, META_LIMIT = 60, 155


def main():
    dump, context_file = sys.argv[1], sys.argv[2]
    with open(context_file, encoding="utf-8") as f:
        context = json.load(f)

    def loader(url, options=None):
        if url.rstrip("/") != "https://schema.org":
            raise RuntimeError("no network: refused to load " + url)
        return {"contentType": "application/ld+json", "contextUrl": None,
                "documentUrl": url, "document": context}

    out = subprocess.run([dump, "jsonld"], check=True, capture_output=True).stdout
    cases = json.loads(out.decode("ascii"))  # the whole dump is ASCII
    failures = []
    for case in cases:
        failures += [case["label"] + ": " + why for why in check(case, loader)]
    for line in failures:
        print("FAIL " + line)
    print("%d graphs checked, %d failures" % (len(cases), len(failures)))
    return 1 if failures else 0


def check(case, loader):
    text = case["schema_json"]
    if not text.isascii() or "<" in text:
        yield "schema_json is not ASCII-only script-safe text"
    doc = json.loads(text)
    graph = doc["@graph"]
    # A base for the bare "#organization" identifiers of a brand without URL.
    base = "https://page.invalid/"
    expanded = jsonld.expand(doc, {"documentLoader": loader, "base": base})
    nodes = expanded[0]["@graph"] if len(expanded) == 1 and "@graph" in expanded[0] else expanded
    if len(nodes) != len(graph):
        yield "expansion kept %d of %d nodes" % (len(nodes), len(graph))
    for source, node in zip(graph, nodes):
        if len(source) != len(node):
            yield "%s lost properties in expansion" % source.get("@type")
    ids = {n["@id"] for n in nodes if "@id" in n}
    if len(ids) != 3:
        yield "expected 3 identified nodes, found %d" % len(ids)
    for where, value in walk(nodes, "graph"):
        if not isinstance(value, dict) or "@value" in value or "@list" in value:
            continue
        if set(value) == {"@id"}:
            if value["@id"] not in ids:
                yield "%s refers to %s, which is no node of the graph" % (where, value["@id"])
            continue
        types = value.get("@type", [])
        if not types or not all(t.startswith(SCHEMA) for t in types):
            yield "%s has no schema.org type: %r" % (where, types)

    page = next((n for n in nodes if n.get("@id", "").endswith("#webpage")), None)
    if page is None:
        yield "no WebPage node"
        return
    name = page[SCHEMA + "name"][0]["@value"]
    description = page[SCHEMA + "description"][0]["@value"]
    if name != case["title"] or description != case["meta_description"]:
        yield "WebPage name/description differ from the package"
    for label, value, limit in (("title", name, TITLE_LIMIT),
                                ("meta description", description, META_LIMIT)):
        if len(value) > limit:
            yield "%s has %d code points, more than %d" % (label, len(value), limit)
        try:
            value.encode("utf-8")
        except UnicodeEncodeError:
            yield "%s holds half a surrogate pair" % label


def walk(value, where):
    if isinstance(value, list):
        for i, item in enumerate(value):
            yield from walk(item, "%s[%d]" % (where, i))
    elif isinstance(value, dict):
        yield where, value
        for key, item in value.items():
            if not key.startswith("@"):
                yield from walk(item, where + " " + key.replace(SCHEMA, ""))


if __name__ == "__main__":
    sys.exit(main())
