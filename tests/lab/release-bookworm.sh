# The lab on Debian 12 (bookworm): LAVA 2023.01 and labgrid 0.4.1, from the
# release itself. Sourced by lab_release_set (tests/lab/root.sh).
# shellcheck shell=bash
# shellcheck disable=SC2034

lab_suites=bookworm
lab_from=
lab_root_packages_more=()
lab_lava_version=2023.01
lab_labgrid_version=0.4.1

# The server's web service: gunicorn's worker class, as LAVA's unit for
# gunicorn has it in this release.
lab_gunicorn_class=eventlet
# The workers' own flags. A request whose answer never comes (the link cut
# after the server took it, and the server restarted before the link
# healed: nothing is left to answer or reset it) gives up after
# --http-timeout: 60 s, twice gunicorn's own timeout, not LAVA's 10
# minutes, through which the worker reports nothing. --ping-interval is
# only how often the worker asks the server for work.
lab_worker_flags=(--ping-interval 1 --http-timeout 60)

# What the lava leg's faults meet on this LAVA:
#   lab_lava_resent_cases    what its server makes of the cases in log
#                            lines that a worker sends again (its answer
#                            was lost): "again", each case again, as
#                            2023.01 does; "measured", only cases with a
#                            measurement again, as 2026.10 does (2023.06
#                            made no case again whose row is the same,
#                            and a measured one can come twice all the
#                            same)
#   lab_lava_expected        1: its jobs take LAVA's expected: lists
#                            (2026.01 and later; lava/job-for)
lab_lava_resent_cases=again
lab_lava_expected=0

# What the labgrid leg runs on this labgrid:
#   lab_labgrid_coordinator  1: its coordinator, exporters and places work
#                            from Debian's packages (25.0 and later, gRPC),
#                            and the leg runs pytest through them too; 0.4.1's
#                            need crossbar, which Debian does not have, so
#                            its environment is local alone
lab_labgrid_coordinator=0
