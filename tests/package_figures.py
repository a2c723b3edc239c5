#!/usr/bin/env python3
"""The figures docs/packaging.md gives of the two packages, held to the packages built.

   tests/package_figures.py DOC TAVREN.deb TAVREN-MAKE.deb

The art and the icons are drawn the same each build, so their sizes must be the docs' to the
byte; the packages and the program move with every change to the code, so theirs may stand
within 5 % before the page must be written again. Prints each figure that is off and exits 1."""
import re
import subprocess
import sys

doc, deb, make_deb = sys.argv[1:4]
text = re.sub(r"\s+", " ", open(doc, encoding="utf-8").read())


def listing(package):
    """Each file's size in the package, by its path."""
    out = subprocess.run(["dpkg-deb", "-c", package], check=True, capture_output=True, text=True)
    sizes = {}
    for line in out.stdout.splitlines():
        fields = line.split()
        if len(fields) >= 6 and fields[0].startswith("-"):
            sizes[fields[5].lstrip(".")] = int(fields[2])
    return sizes


def field(package, name):
    out = subprocess.run(["dpkg-deb", "-f", package, name], check=True, capture_output=True,
                         text=True)
    return int(out.stdout)


def size(package):
    return len(open(package, "rb").read())


def figure(pattern):
    """The numbers the docs give where `pattern` (# for a figure) stands."""
    found = re.search(pattern.replace("#", r"([\d,]+)").replace(" ", r"\s+"), text)
    if not found:
        print(f"{doc}: no figure where '{pattern}' should stand")
        sys.exit(1)
    return [int(g.replace(",", "")) for g in found.groups()]


files = listing(deb)
icons = sum(n for path, n in files.items() if path.startswith("/usr/share/icons/"))
# (what, the docs' pattern, the built figures, exact)
checks = [
    ("the package's size", r"The package is # bytes", [size(deb)], False),
    ("what it installs", r"it installs # KiB", [field(deb, "Installed-Size")], False),
    ("the program", r"the program \(# bytes stripped", [files["/usr/lib/tavren/tavren"]], False),
    ("the bitmaps", r"bitmaps \(# and # bytes\)",
     [files["/usr/lib/tavren/tavren1.bmp"], files["/usr/lib/tavren/tavren2.bmp"]], True),
    ("the icons", r"icon files \(# bytes", [icons], True),
    ("tavren-make's package", r"tavren-make_1\.0\.0_amd64\.deb` \(# bytes, # KiB installed\)",
     [size(make_deb), field(make_deb, "Installed-Size")], False),
]
off = False
for what, pattern, built, exact in checks:
    for said, made in zip(figure(pattern), built):
        if (said != made) if exact else abs(said - made) > 0.05 * made:
            print(f"{doc}: {what}: {said:,} said, {made:,} built")
            off = True
sys.exit(1 if off else 0)
