# The arm64 packages booted: installed by dpkg into a booted Debian arm64
# image of the release, with their own maintainer scripts, then started at
# boot by the image's init through the links those scripts made. Two images
# for each release, from Debian's arm64 packages (arm64_unpacked_root) with
# dpkg's database written as if dpkg had installed them (dpkg-db.sh):
#   systemd:  systemd and what tests/systemd's check unit needs
#             (systemd_root), teskel-test.target as the goal;
#   sysvinit: sysvinit-core, sysv-rc, insserv and initscripts (no udev: it
#             only slows the boot), tests/init's inittab.
# Both also hold dpkg, perl-base and init-system-helpers (update-rc.d and
# deb-systemd-helper), and the packages' own Depends. The first stage, /init
# in the initramfs (image/init), runs `dpkg -i` on libvarnel2 and teskel on
# the arm64 kernel, says what dpkg did and which links are there, then execs
# /sbin/init. The two images of a release boot at once (arm64_boots).
# Installed before any init runs, as image builders install into a root,
# Debian's start helpers (invoke-rc.d, deb-systemd-invoke) start nothing:
# no outcome line before init catches a maintainer script that runs the
# script or teskel itself; the leg's package checks read the postinst for
# the helpers.
# shellcheck shell=bash source-path=SCRIPTDIR
debian_boot_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../shared/arm64-debs.sh
. "$debian_boot_here/../shared/arm64-debs.sh"
# shellcheck source=../shared/arm64-boot.sh
. "$debian_boot_here/../shared/arm64-boot.sh"
# shellcheck source=../shared/systemd-root.sh
. "$debian_boot_here/../shared/systemd-root.sh"
# shellcheck source=dpkg-db.sh
. "$debian_boot_here/dpkg-db.sh"

# What each image's init needs (the systemd image's busybox runs the check
# unit's scripts; the sysvinit image's tools are what its scripts call).
debian_boot_systemd=(systemd dash base-files base-passwd busybox-static)
debian_boot_sysvinit=(sysvinit-core sysv-rc insserv initscripts util-linux dash coreutils sed grep findutils
  mawk procps hostname base-files base-passwd)
# What dpkg -i and the maintainer scripts call: dpkg wants sh, rm, tar, diff,
# ldconfig and start-stop-daemon on its PATH; update-rc.d and
# deb-systemd-helper are perl-base scripts; the first stage mounts and seds.
# usr-is-merged meets init-system-helpers' "usrmerge | usr-is-merged" on a
# root that is merged already, without usrmerge and the whole of perl.
debian_boot_dpkg=(dpkg perl-base init-system-helpers usr-is-merged coreutils tar diffutils libc-bin sed grep mount)
debian_boot_line="No matching overlay found to load."

# usage: debian_boot_checks SOURCE_DIR RELEASE BUILT WORK: BUILT holds the
# release's builds (cross-one.out/teskel*_arm64.deb, debs/libvarnel2_*_arm64.deb);
# WORK is the boots' own folder. The leg's ok, bad and skip report, with
# its leg_prefix (tests/shared/leg.sh).
# shellcheck disable=SC2154 # leg_cpus and leg_prefix are leg.sh's
debian_boot_checks() {
  local source_dir=$1 release=$2 built=$3 boot_work=$4 tool image deb
  for tool in qemu-system-aarch64 cpio dpkg-deb; do
    type -P "$tool" >/dev/null || { skip "boots: need $tool (Debian's qemu-system-arm, cpio, dpkg)"; return; }
  done
  local debs=("$built"/debs/libvarnel2_*_arm64.deb "$built"/cross-one.out/teskel_*_arm64.deb)
  [ -f "${debs[0]}" ] && [ -f "${debs[1]}" ] ||
    { bad "boots: no arm64 libvarnel2 and teskel packages in $built"; return; }
  rm -rf "$boot_work/empty" && mkdir -p "$boot_work/empty" || { bad "boots: cannot make $boot_work"; return; }
  arm64_init "$source_dir" "$release" 2>"$boot_work/download.err" ||
    { skip "boots: no Debian package archive: $(cat "$boot_work/download.err")"; return; }
  arm64_kernel 2>"$boot_work/download.err" || { bad "boots: $(cat "$boot_work/download.err")"; return; }
  # The packages' own Depends, but for the two that dpkg -i installs.
  local depends
  mapfile -t depends < <(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Pre-Depends Depends; done |
    sed 's/^[A-Za-z-]*: //' | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/:any//; s/ //g' |
    grep -vx -e '' -e libvarnel2 -e teskel | sort -u)
  local version unit_path
  version=$(dpkg-deb -f "${debs[1]}" Version)
  unit_path=$(dpkg-deb -c "${debs[1]}" | awk '{ print $NF }' | sed -n 's|^\./\(.*/systemd/system/teskel\.service\)$|/\1|p')
  echo "--- $(arm64_release_name "$release"): kernel $(arm64_depends_on linux-image-cloud-arm64), systemd $(arm64_version systemd), sysvinit $(arm64_version sysvinit-core), dpkg $(arm64_version dpkg); installing ${debs[*]##*/}"

  local list=$boot_work/boots.list images=()
  : >"$list"
  for image in systemd sysvinit; do
    if ! debian_boot_image "$source_dir" "$image" "$boot_work" "${debs[@]}" 2>"$boot_work/$image.err"; then
      bad "$image: cannot lay out the image: $(tail -n 3 "$boot_work/$image.err" | paste -sd' ')"
      continue
    fi
    local append="console=ttyAMA0 panic=-1 loglevel=1"
    [ "$image" = sysvinit ] || append+=" systemd.unit=teskel-test.target systemd.show_status=0"
    printf '%s\t%s\t%s\n' "$boot_work/$image.cpio.gz" "$append" "$boot_work/$image.serial" >>"$list"
    images+=("$image")
  done
  local jobs=2
  [ "$leg_cpus" -ge 2 ] || jobs=1
  arm64_boots "$list" 240 "$jobs"
  for image in "${images[@]}"; do
    echo "$leg_prefix$image: $(cat "$boot_work/$image.serial.boot" 2>/dev/null)"
    if [ "$(cat "$boot_work/$image.serial.status" 2>/dev/null)" != 0 ]; then
      bad "$image: $(cat "$boot_work/$image.serial.err" 2>/dev/null)"
      continue
    fi
    rm -f "$boot_work/$image.cpio.gz"
    debian_boot_console "$image" | grep -a '^@@' | sed 's/^/    /'
    debian_boot_install_checks "$image"
    "debian_boot_${image}_checks"
  done
}

# usage: debian_boot_image SOURCE_DIR IMAGE WORK DEB...: IMAGE's root in
# WORK/IMAGE-root with the DEBs to install in /var/cache/debs, packed as
# WORK/IMAGE.cpio.gz (depends: the packages' Depends).
debian_boot_image() {
  local source_dir=$1 image=$2 dir=$3 base=$3/$2-base root=$3/$2-root packages
  shift 3
  case $image in
  systemd) packages=("${debian_boot_systemd[@]}") ;;
  sysvinit) packages=("${debian_boot_sysvinit[@]}") ;;
  esac
  arm64_unpacked_root "$base" "${packages[@]}" "${debian_boot_dpkg[@]}" "${depends[@]}" || return 1
  if [ ! -f "$base/.dpkg-db" ]; then
    dpkg_db "$base" "${arm64_deb_files[@]}" && touch "$base/.dpkg-db" || return 1
  fi
  local summary=$arm64_root_summary
  case $image in
  systemd)
    systemd_root "$source_dir" "$base" "$dir/empty" "$root" &&
      mkdir -p "$root/etc/systemd/system/teskel-check.service.d" &&
      install -m 644 "$debian_boot_here/image/teskel-check-enabled.conf" "$root/etc/systemd/system/teskel-check.service.d/" &&
      install -m 755 "$debian_boot_here/image/teskel-enabled" "$root/usr/bin/" || return 1
    ;;
  sysvinit)
    # What base-passwd's and sysvinit-core's maintainer scripts would have
    # made: the accounts and an inittab (tests/init's, which ends in
    # /usr/sbin/teskel-end).
    rm -rf "$root" && cp -a "$base" "$root" &&
      cp "$root/usr/share/base-passwd/passwd.master" "$root/etc/passwd" &&
      cp "$root/usr/share/base-passwd/group.master" "$root/etc/group" &&
      mkdir -p "$root/proc" "$root/sys" "$root/dev" "$root/run" "$root/var/log" &&
      install -m 644 "$source_dir/tests/init/sysvinit/inittab" "$root/etc/inittab" &&
      install -m 755 "$debian_boot_here/image/teskel-end" "$root/usr/sbin/" || return 1
    ;;
  esac
  rm -f "$root/.packages" "$root/.dpkg-db"
  rm -rf "$root/usr/share/doc" "$root/usr/share/man" "$root/usr/share/locale" "$root/usr/share/info"
  mkdir -p "$root/var/cache/debs" "$root/tmp" && cp "$@" "$root/var/cache/debs/" &&
    install -m 755 "$debian_boot_here/image/init" "$root/init" &&
    arm64_initramfs "$root" "$dir/$image.cpio.gz" || return 1
  # shellcheck disable=SC2154 # leg.sh's
  echo "$leg_prefix$image image: $summary; $(du -sm "$root" | cut -f1) MiB unpacked," \
    "initramfs $(($(stat -c %s "$dir/$image.cpio.gz") / 1048576)) MiB"
}

# The checks read the console of the boot that debian_boot_checks ran (its
# boot_work).
debian_boot_console() { tr -d '\r' <"$boot_work/$1.serial"; }
# usage: debian_boot_has IMAGE LINE: LINE is one of the console's lines
debian_boot_has() { debian_boot_console "$1" | grep -aqxF -- "$2"; }
# usage: debian_boot_expect IMAGE WHAT LINE...: every LINE is on the console
debian_boot_expect() {
  local image=$1 what=$2 line
  shift 2
  for line in "$@"; do
    debian_boot_has "$image" "$line" || { bad "$image: $what: no line '$line'"; return; }
  done
  ok "$image: $what"
}
# usage: debian_boot_count IMAGE WHEN ERE: how many of the console's lines
# match ERE, before (WHEN=before) or after (after) init took over
debian_boot_count() {
  local range='1,/^@@stage exec /p'
  [ "$2" = before ] || range='/^@@stage exec /,$p'
  debian_boot_console "$1" | sed -n "$range" | grep -acE -- "$3"
}

# The first stage's lines, the same in both images: dpkg installed both
# packages, their scripts made both links, and nothing ran teskel.
debian_boot_install_checks() {
  local image=$1
  debian_boot_expect "$image" "dpkg -i installed libvarnel2 and teskel $version, their maintainer scripts run on the board" \
    "@@dpkg-status 0" "@@installed ii libvarnel2 $version" "@@installed ii teskel $version"
  # With systemctl in the image, deb-systemd-helper has `systemctl preset`
  # make the link; without it (the sysvinit image), it makes it itself, to
  # the unit's name it finds first: /lib before /usr/lib, which on a merged
  # /usr are the same folder.
  local wants target
  wants=/etc/systemd/system/sysinit.target.wants/teskel.service
  target=$(debian_boot_console "$image" | sed -n "s|^@@link $wants -> ||p")
  [ -n "$target" ] && [ "${target#/usr}" = "${unit_path#/usr}" ] &&
    ok "$image: teskel's postinst enabled the unit (deb-systemd-helper): $wants -> $target" ||
    bad "$image: no link $wants to $unit_path (${target:-none})"
  local script
  script=$(debian_boot_console "$image" | sed -n 's|^@@link /etc/rcS.d/\(S[0-9][0-9]teskel\) -> \.\./init\.d/teskel$|\1|p')
  [ -n "$script" ] && ok "$image: ... and the init script's link (update-rc.d): /etc/rcS.d/$script" ||
    bad "$image: no /etc/rcS.d/S??teskel link to ../init.d/teskel"
  debian_boot_has "$image" "@@stage exec /sbin/init" && [ "$(debian_boot_count "$image" before "$debian_boot_line")" = 0 ] &&
    ok "$image: nothing ran teskel while dpkg installed it (no outcome line before init started)" ||
    bad "$image: the outcome line came before init started, or init never did"
}

debian_boot_systemd_checks() {
  debian_boot_expect systemd "the check unit reported at the boot's end" "@@check done"
  debian_boot_expect systemd "teskel.service is enabled, wanted by sysinit.target through that link, loaded from $unit_path" \
    "@@is-enabled enabled" "@@unit WantedBy=sysinit.target" "@@unit FragmentPath=$unit_path"
  debian_boot_expect systemd "systemd started teskel.service at boot, and it succeeded with status 0" \
    "@@show Result=success" "@@show ExecMainStatus=0" "@@show ActiveState=active"
  local journal console
  journal=$(debian_boot_console systemd | grep -acxF -- "@@journal $debian_boot_line")
  console=$(debian_boot_count systemd after "(^|[] ])teskel\[[0-9]+\]: ${debian_boot_line//./\\.}\$")
  [ "$journal" = 1 ] && [ "$console" = 1 ] && ok "systemd: its outcome line in the journal and on the console, once" ||
    bad "systemd: the outcome line is in the journal $journal times, on the console $console times"
}

debian_boot_sysvinit_checks() {
  local teskel_at kernfs_at
  teskel_at=$(debian_boot_console sysvinit | sed -n 's/^@@rcS\.d S\([0-9][0-9]\)teskel$/\1/p')
  kernfs_at=$(debian_boot_console sysvinit | sed -n 's/^@@rcS\.d S\([0-9][0-9]\)mountkernfs\.sh$/\1/p')
  [ -n "$teskel_at" ] && [ -n "$kernfs_at" ] && [ "$((10#$teskel_at))" -gt "$((10#$kernfs_at))" ] &&
    ok "sysvinit: insserv put the script in rcS at S$teskel_at, after mountkernfs.sh (S$kernfs_at)" ||
    bad "sysvinit: rcS.d order: teskel S${teskel_at:-none}, mountkernfs.sh S${kernfs_at:-none}"
  # startpar prints a script's lines as they were, once it has ended.
  local ran all
  ran=$(debian_boot_console sysvinit | sed -n '/^@@stage exec /,/^@@end$/p' | grep -acxF -- "$debian_boot_line")
  all=$(debian_boot_console sysvinit | grep -acxF -- "$debian_boot_line")
  [ "$ran" = 1 ] && [ "$all" = 1 ] && ok "sysvinit: rcS ran the script at boot: its outcome line once, before the boot's end" ||
    bad "sysvinit: the outcome line is on the console $all times, $ran of them while init ran rcS"
  debian_boot_expect sysvinit "the script's status: 0, with this boot's line" \
    "@@status 0" "@@status-line $debian_boot_line"
}
