# lava-server's management commands, one to a line of standard input (each
# line the arguments of one `lava-server manage` call, split as a shell
# would), run in order in one Django process: each call of its own spends
# more than a second of CPU starting Django, and bringing the lab up makes
# a dozen. Each command's output follows a line "== ARGUMENTS" (a password
# given with --passwd shown as "***"). The first command that fails ends
# the batch: its error on standard error, status 1.
# usage: lava-server manage shell -c "$(cat manage-batch.py)" <COMMANDS
import shlex
import sys

from django.core.management import call_command
from django.core.management.base import CommandError

for line in sys.stdin:
    arguments = shlex.split(line)
    if not arguments:
        continue
    shown = " ".join("***" if before == "--passwd" else argument
                     for before, argument in zip([""] + arguments, arguments))
    print("== " + shown, flush=True)
    try:
        call_command(*arguments, stdout=sys.stdout)
    except (CommandError, SystemExit) as error:
        print(f"lava-server manage {shown}: {error}", file=sys.stderr)
        sys.exit(1)
    print(flush=True)
