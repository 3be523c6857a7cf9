"""pytest options for teskel's cases on a labgrid board, each with the
environment variable of the same name as its default (named as in the LAVA
definition lava/teskel-ptest.yaml)."""
import os


def pytest_addoption(parser):
    group = parser.getgroup("teskel")
    group.addoption(
        "--teskel-safe-gpiochip",
        default=os.environ.get("TESKEL_SAFE_GPIOCHIP", ""),
        help="a GPIO chip whose lines 0 to 7 drive nothing on the board (its label, or gpiochipN); "
        "empty skips the case on real GPIO lines [TESKEL_SAFE_GPIOCHIP]",
    )
    group.addoption(
        "--teskel-require-every-case",
        default=os.environ.get("TESKEL_REQUIRE_EVERY_CASE", "0"),
        help="1: a case that cannot run fails, not skipped [TESKEL_REQUIRE_EVERY_CASE]",
    )
    group.addoption(
        "--teskel-run-ptest",
        default=os.environ.get(
            "TESKEL_RUN_PTEST", "glibc=/usr/lib/teskel/ptest/run-ptest musl=/opt/musl/ptest/run-ptest"
        ),
        help="each table to run, as LIBC=PATH of its installed run-ptest, blank-separated; a table "
        "whose run-ptest the image lacks is skipped [TESKEL_RUN_PTEST]",
    )
    group.addoption(
        "--teskel-cmdline-token",
        default=os.environ.get("TESKEL_CMDLINE_TOKEN", "root=/dev/ram0"),
        help="a token the board's kernel command line must hold [TESKEL_CMDLINE_TOKEN]",
    )
    group.addoption(
        "--teskel-table-timeout",
        type=float,
        default=float(os.environ.get("TESKEL_TABLE_TIMEOUT", "300")),
        help="seconds one table may take on the board; a board that dies mid-table fails its table "
        "this long after [TESKEL_TABLE_TIMEOUT]",
    )
