#!/usr/bin/env python3
"""Every relative link in the given Markdown files points to a file that
exists, and a link with #fragment to a heading of that file, named as GitHub
names its anchors. Links in code (indented blocks, fences, `spans`) are text,
not links. Prints each broken link and exits 1 if there is any."""
import re
import sys
from pathlib import Path

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
SCHEME = re.compile(r"^[a-z][a-z0-9+.-]*:", re.IGNORECASE)
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def prose_lines(text):
    """(number, line) for each line outside code blocks and fences."""
    fenced = False
    for number, line in enumerate(text.split("\n"), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
        elif not fenced and not line.startswith(("    ", "\t")):
            yield number, line


def heading_anchors(path):
    """GitHub's anchors: lower case, backticks and punctuation dropped,
    spaces as hyphens, a repeated heading numbered from -1."""
    seen = {}
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if match:
            slug = re.sub(r"[^\w\- ]", "", match.group(1).lower()).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            yield slug if count == 0 else f"{slug}-{count}"


def broken_links(path, anchors):
    for number, line in prose_lines(path.read_text(encoding="utf-8")):
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            if SCHEME.match(target):
                continue
            name, _, fragment = target.partition("#")
            dest = (path.parent / name).resolve() if name else path.resolve()
            where = f"{path}:{number}: ({target})"
            if not dest.exists():
                yield f"{where}: there is no {name}"
            elif fragment and (dest.is_dir() or dest.suffix != ".md"):
                yield f"{where}: {name} has no headings to link to"
            elif fragment:
                if dest not in anchors:
                    anchors[dest] = set(heading_anchors(dest))
                if fragment not in anchors[dest]:
                    yield f"{where}: {dest.name} has no heading #{fragment}"


def main(paths):
    anchors = {}
    bad = [line for path in paths for line in broken_links(Path(path), anchors)]
    print("\n".join(bad + [f"{len(paths)} files, {len(bad)} broken links"]))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
