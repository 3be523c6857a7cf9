"""pytest options for teskel's cases on a labgrid board, each with the
environment variable of the same name as its default (named as in the LAVA
definition lava/teskel-ptest.yaml)."""
import os

# option, its variable, the default, what it does
OPTIONS = [
    ("--teskel-safe-gpiochip", "TESKEL_SAFE_GPIOCHIP", "",
     "a GPIO chip whose lines 0 to 7 drive nothing on the board (its label, or gpiochipN); "
     "empty skips the case on real GPIO lines"),
    ("--teskel-require-every-case", "TESKEL_REQUIRE_EVERY_CASE", "0",
     "1: a case that cannot run fails, not skipped"),
    ("--teskel-run-ptest", "TESKEL_RUN_PTEST",
     "glibc=/usr/lib/teskel/ptest/run-ptest musl=/opt/musl/ptest/run-ptest",
     "each table to run, as LIBC=PATH of its installed run-ptest, blank-separated; a table whose "
     "run-ptest the image lacks is skipped"),
    ("--teskel-cmdline-token", "TESKEL_CMDLINE_TOKEN", "root=/dev/ram0",
     "a token the board's kernel command line must hold"),
    ("--teskel-table-timeout", "TESKEL_TABLE_TIMEOUT", "300",
     "seconds one table may take on the board; a board that dies mid-table fails its table this "
     "long after"),
]


def pytest_addoption(parser):
    group = parser.getgroup("teskel")
    for option, variable, default, what in OPTIONS:
        group.addoption(option, default=os.environ.get(variable, default), help=f"{what} [{variable}]")
