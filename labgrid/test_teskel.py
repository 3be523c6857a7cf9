"""teskel's cases on a board that labgrid boots: the board's own cases (its
kernel's command line, pointer authentication), then each installed table
(run-ptest, one for each C library the image has) on a fresh boot, each
case of the table its own pytest result, named as the table names it, with
its detail lines as the failure message.

The case names are known when pytest collects: cases.txt beside this file,
the table's own listing (teskel's test suite fails when the two differ). A
listed case that the board does not print fails as missing; a name the
board prints that is not listed fails the table's own test; a table that
breaks off fails all its cases.

A board that does not boot fails every case that the boot keeps from
running, at once: the run's first failed boot is its last, and every case
after it (the board's own, and those of each table not yet run) fails with
its reason, none skipped and none booted for again. A table during which
the board's resources went away (a remote place whose exporter the
coordinator lost) fails all its cases. A kernel message on the console,
wherever it lands in a table's output (a line's middle too), is neither a
case nor a case's detail.

usage: pytest --lg-env ENV.yaml labgrid/test_teskel.py --junitxml=junit.xml --lg-log=DIR
       (with a coordinator's place, acquired first: pytest --lg-coordinator HOST:PORT ...)
"""
import os
import re
import shlex

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
RESULT = re.compile(r"(PASS|FAIL|SKIP): (\S+)\s*$")
# A kernel message as the console shows it: printk's time stamp (and its
# caller, where the kernel adds it), the text, the end of its line. The
# kernel writes it between two of the table's bytes, so it may split a line.
KERNEL_MESSAGE = re.compile(r"\[ *\d+\.\d+\](?:\[ *[CT]\d+\])? [^\n]*\n")


def listed_cases():
    with open(os.path.join(HERE, "cases.txt")) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def tables(config):
    pairs = [item.split("=", 1) for item in config.getoption("--teskel-run-ptest").split()]
    return dict(pairs)


def pytest_generate_tests(metafunc):
    libcs = list(tables(metafunc.config))
    if "case" in metafunc.fixturenames:
        metafunc.parametrize(
            "libc,case", [(libc, name) for libc in libcs for name in listed_cases()],
            ids=[f"{libc}:{name}" for libc in libcs for name in listed_cases()])
    elif "libc" in metafunc.fixturenames:
        metafunc.parametrize("libc", libcs)


class BootFailed(Exception):
    """The board did not boot, this time or earlier in the run."""


def first_cause(error):
    """What a failed transition went back to: labgrid 26 raises each
    failure of a strategy again as StrategyError("... broken state")."""
    while error.__cause__ is not None:
        error = error.__cause__
    return error


class Boards:
    """The board's boots: the first shell serves the board's cases and the
    first table; each further table gets a fresh boot. A boot that fails
    is the last one tried: a board that cannot boot would fail each try
    the same way, and on a real board each try takes minutes."""

    def __init__(self, target):
        self.target = target
        # The target's own strategy, not the plugin's `strategy` fixture:
        # once a transition fails, labgrid 26 skips every later test that
        # uses that fixture, which would report a board that cannot boot as
        # skipped cases.
        self.strategy = target.get_driver("Strategy")
        self.tables = {}
        self.failed_boot = None

    def shell(self, fresh=False):
        if self.failed_boot:
            raise BootFailed(self.failed_boot)
        try:
            if fresh:
                self.strategy.transition("off")
            self.strategy.transition("shell")
        except Exception as error:  # whatever the boot met: its reason
            self.failed_boot = f"the board did not boot: {first_cause(error)!r}"
            raise BootFailed(self.failed_boot) from error
        return self.target.get_driver("ShellDriver")

    def resources_lost(self):
        """Why the target's resources are no longer its own, or None: a
        remote place's go when the coordinator loses their exporter, while
        the board's console may still answer."""
        try:
            self.target.update_resources()
        except Exception as error:  # a resource that the coordinator deleted
            return f"the board's resources went away (labgrid could not update them: {error!r})"
        gone = [resource.display_name for resource in self.target.resources if not resource.avail]
        return f"the board's resources went away: {', '.join(gone)}" if gone else None

    def table(self, config, libc):
        if libc not in self.tables:
            self.tables[libc] = self.run_table(config, libc, fresh=bool(self.tables))
        return self.tables[libc]

    def run_table(self, config, libc, fresh):
        try:
            shell = self.shell(fresh)
        except BootFailed as error:
            return Table(broken=f"not run: {error}")
        run_ptest = tables(config)[libc]
        env = {
            "TESKEL_SAFE_GPIOCHIP": config.getoption("--teskel-safe-gpiochip"),
            "TESKEL_REQUIRE_EVERY_CASE": config.getoption("--teskel-require-every-case"),
        }
        assignments = " ".join(f"{k}={shlex.quote(v)}" for k, v in env.items())
        try:
            _, _, present = shell.run(f"test -x {shlex.quote(run_ptest)}")
            if present != 0:
                return Table(missing=f"this image has no {run_ptest}")
            # ShellDriver's own default, 30 s, is shorter than the glibc
            # table on an emulated board (up to 33 s).
            lines, _, status = shell.run(f"{assignments} {shlex.quote(run_ptest)} 2>&1",
                                         timeout=float(config.getoption("--teskel-table-timeout")))
        except Exception as error:  # the board died, or the table hung
            return Table(broken=f"{run_ptest} broke off: {error!r}")
        lost = self.resources_lost()
        if lost:
            return Table(broken=f"{run_ptest} ran, but {lost}")
        return Table(lines=lines, status=status)


class Table:
    """One run of a table: each case's result and detail lines."""

    def __init__(self, lines=(), status=0, missing=None, broken=None):
        self.results = {}
        self.unlisted_order = []
        self.status = status
        self.missing = missing
        self.broken = broken
        current = None
        text = KERNEL_MESSAGE.sub("", "".join(f"{line}\n" for line in lines))
        for line in text.split("\n")[:-1]:
            found = RESULT.match(line.strip())
            if found:
                current = found.group(2)
                self.results[current] = [found.group(1), []]
                self.unlisted_order.append(current)
            elif current is not None:
                self.results[current][1].append(line)


@pytest.fixture(scope="session")
def boards(target):
    return Boards(target)


def test_kernel_cmdline(boards, pytestconfig):
    token = pytestconfig.getoption("--teskel-cmdline-token")
    lines, _, _ = boards.shell().run("cat /proc/cmdline")
    assert token in " ".join(lines).split(), f"the kernel's command line lacks {token}: {lines}"


def test_pointer_authentication(boards):
    _, _, status = boards.shell().run("grep -qw paca /proc/cpuinfo")
    assert status == 0, "the CPU has no pointer authentication (no paca in /proc/cpuinfo)"


def test_case(boards, pytestconfig, libc, case):
    table = boards.table(pytestconfig, libc)
    if table.missing:
        if pytestconfig.getoption("--teskel-require-every-case") == "1":
            pytest.fail(table.missing)
        pytest.skip(table.missing)
    if table.broken:
        pytest.fail(table.broken)
    if case not in table.results:
        pytest.fail(f"missing: the board printed no result for {case}")
    result, details = table.results[case]
    message = "\n".join(details) or result
    if result == "FAIL":
        pytest.fail(message)
    if result == "SKIP":
        if pytestconfig.getoption("--teskel-require-every-case") == "1":
            pytest.fail(f"skipped, and every case is required: {message}")
        pytest.skip(message)


def test_table(boards, pytestconfig, libc):
    """The table as a whole: every name it printed is listed, and it ended
    as its cases say."""
    table = boards.table(pytestconfig, libc)
    if table.missing:
        pytest.skip(table.missing)
    assert not table.broken, table.broken
    listed = set(listed_cases())
    unlisted = [name for name in table.unlisted_order if name not in listed]
    assert not unlisted, f"the board printed cases that cases.txt does not list: {unlisted}"
    failed = [name for name, (result, _) in table.results.items() if result == "FAIL"]
    assert table.results, f"run-ptest printed no case (status {table.status})"
    assert table.status == 0 or failed, f"run-ptest failed with status {table.status} and named no failing case"
