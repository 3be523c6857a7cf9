SUMMARY = "Picks the device-tree overlay that matches the board"
DESCRIPTION = "teskel runs once at boot: it reads the board's identifier from \
libvarnel.so.2, the kernel command line and the CPU-ID bits, and picks the \
device-tree overlay that matches the board."
HOMEPAGE = "https://example.com/teskel"
# No licence has been granted for teskel yet: choosing one is for its owner.
# Until then the recipe says CLOSED, which needs no LIC_FILES_CHKSUM.
LICENSE = "CLOSED"

# This repository, where it is published: a bbappend or local.conf names its
# real address (or a mirror) and pins SRCREV to the commit wanted; the
# branch's newest commit otherwise. The sources unpack to ${BP}, which is
# where the default S points on every series this layer supports:
# ${WORKDIR}/${BP} on scarthgap (styhead and walnascar move it there from
# ${UNPACKDIR}), ${UNPACKDIR}/${BP} from whinlatter on. Setting S to
# "${WORKDIR}/git" is an error from whinlatter on, and ${UNPACKDIR} does not
# exist on scarthgap, so the recipe sets no S.
TESKEL_GIT_URI ??= "git://example.com/teskel.git;protocol=https"
TESKEL_GIT_BRANCH ??= "main"
SRC_URI = "${TESKEL_GIT_URI};branch=${TESKEL_GIT_BRANCH};destsuffix=${BP}"
SRCREV ??= "${AUTOREV}"
PV = "0.1.0+git"

# libvarnel is the recipe of the device's board-identity library; teskel's
# runtime dependency on it follows from its shlibs.
DEPENDS = "libvarnel"
DEPENDS += "${@bb.utils.contains('PTEST_ENABLED', '1', 'googletest', '', d)}"

inherit cmake ptest systemd update-rc.d

# Both ways of starting teskel are installed; DISTRO_FEATURES decides which
# one the image keeps (systemd.bbclass drops the script in a systemd-only
# distro, and the unit folder where systemd is not a feature).
EXTRA_OECMAKE = "-DTESKEL_INIT_SCRIPT=ON -DTESKEL_SYSTEMD_UNIT_DIR=${systemd_system_unitdir} \
    ${@bb.utils.contains('PTEST_ENABLED', '1', '-DTESKEL_PTEST=ON', '', d)}"

SYSTEMD_SERVICE:${PN} = "teskel.service"
# OE's update-rc.d takes these, not the script's LSB header: early in rcS.
INITSCRIPT_NAME = "teskel"
INITSCRIPT_PARAMS = "start 08 S ."

# ptest.bbclass empties ${D}${PTEST_PATH} before this runs, so what
# do_install put there is gone: the ptest is installed again here, as
# CMake's install component "ptest" (run-ptest, the suite, errno-texts, the
# test double in lib/, the start-up benchmark in bench/).
do_install_ptest() {
    DESTDIR=${D} cmake --install ${B} --component ptest
}
# The test double under the ptest folder has the device library's SONAME:
# it must not be registered as a provider of libvarnel.so.2.
PRIVATE_LIBS:${PN}-ptest = "libvarnel.so.2"
