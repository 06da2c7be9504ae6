#!/usr/bin/env python3
"""Fails when the committed skin files differ from what make_xpstyle.py
generates now (the script was changed without regenerating, or a generated
file was edited by hand)."""

import filecmp
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
art = os.path.dirname(here)
with tempfile.TemporaryDirectory() as tmp:
    skin, program = os.path.join(tmp, "xpstyle"), os.path.join(tmp, "program")
    subprocess.run([sys.executable, os.path.join(art, "make_xpstyle.py"), skin, program], check=True,
                   stdout=subprocess.DEVNULL)
    bad = []
    for fresh, committed in ((skin, os.path.join(art, "xpstyle")), (program, os.path.join(art, "program"))):
        names = set(os.listdir(fresh)) | set(os.listdir(committed))
        for name in sorted(names):
            a, b = os.path.join(fresh, name), os.path.join(committed, name)
            if not (os.path.exists(a) and os.path.exists(b) and filecmp.cmp(a, b, shallow=False)):
                bad.append(os.path.relpath(b, art))
    if bad:
        print("out of date (run python3 skinart/make_xpstyle.py):", " ".join(bad))
        sys.exit(1)
    print("skin files match their generator")
