"""Gives the files named on stdin (NUL-separated) to a block of ids, id for
id: an id below SIZE (the machine's own, as a root made outside any map has
them) or in another block of SIZE ids is moved to the same place in BASE's
block. chown clears the setuid and setgid bits, so a file's mode is set
again after it.

usage: find DIR -print0 | python3 userns-shift.py BASE SIZE
"""

import os
import stat
import sys


def shifted(ident, base, size):
    if base <= ident < base + size:
        return ident
    return base + ident % size


def main():
    base, size = int(sys.argv[1]), int(sys.argv[2])
    for name in sys.stdin.buffer.read().split(b"\0"):
        if not name:
            continue
        info = os.lstat(name)
        uid, gid = shifted(info.st_uid, base, size), shifted(info.st_gid, base, size)
        if (uid, gid) == (info.st_uid, info.st_gid):
            continue
        os.lchown(name, uid, gid)
        if not stat.S_ISLNK(info.st_mode):
            os.chmod(name, stat.S_IMODE(info.st_mode))


main()
