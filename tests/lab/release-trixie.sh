# The lab on Debian 13 (trixie): LAVA 2026.10, lavacli 3.1 and labgrid 26.0
# from its backports (its main archive has no LAVA and no labgrid), the
# rest from the release. Sourced by lab_release_set (tests/lab/root.sh).
# shellcheck shell=bash
# shellcheck disable=SC2034

lab_suites=trixie,trixie-backports
lab_from=/trixie-backports
# labgrid's commands are packages of their own since 25.0. LAVA's ramdisk
# overlay unpacks the ramdisk with cpio, which Debian 12's lava-dispatcher
# brought in (through python3-guestfs), and Debian 13's does not.
lab_root_packages_more=(labgrid-coordinator/trixie-backports labgrid-exporter/trixie-backports
  labgrid-client/trixie-backports cpio)
lab_lava_version=2026.10
lab_labgrid_version=26.0

# The server's web service: gunicorn's worker class, as LAVA's unit for
# gunicorn has it since 2024.03 (eventlet was dropped in 2024.09: gunicorn
# ends at its start with it).
lab_gunicorn_class=gthread
# The workers' own flags. Since 2025.04 every request of a worker is bounded
# by --ping-interval (--http-timeout is only its connections' keep-alive),
# so the interval is the bound: 10 s, so that a request whose answer never
# comes (the link cut after the server took it, the server restarted
# before the link healed) gives up soon, while a job's end, and the first
# answers of a server just restarted, still come within it. The worker
# asks for work at once on the publisher's events, not only each 10 s.
lab_worker_flags=(--ping-interval 10)

# What the lava leg's faults meet on this LAVA (tests/lab/release-bookworm.sh
# says what each means).
lab_lava_resent_cases=measured
lab_lava_expected=1

# What the labgrid leg runs on this labgrid (tests/lab/release-bookworm.sh
# says what each means).
lab_labgrid_coordinator=1
