################################################################################
#
# teskel
#
################################################################################

# The project's version, as CMakeLists.txt has it.
TESKEL_VERSION = 0.1.0
# The sources are this repository, whose buildroot/ folder is this tree;
# a checkout's build trees (build/) are left out of the copy.
TESKEL_SITE = $(BR2_EXTERNAL_TESKEL_PATH)/..
TESKEL_SITE_METHOD = local
TESKEL_OVERRIDE_SRCDIR_RSYNC_EXCLUSIONS = --exclude=/build
# No licence has been granted for teskel yet: choosing one is for its
# owner. There is no licence file, so no _LICENSE_FILES and no hash.
TESKEL_LICENSE = Closed (no licence granted yet)
TESKEL_DEPENDENCIES = libvarnel
# The board's libvarnel.so.2, from staging. pkg-cmake turns the tests off.
TESKEL_CONF_OPTS = -DTESKEL_VARNEL=system

# One way of starting teskel, for the image's init system. With systemd the
# unit is all: its [Install] section (WantedBy=sysinit.target) is what
# Buildroot's `systemctl preset-all` enables it from.
ifeq ($(BR2_INIT_SYSTEMD),y)
TESKEL_CONF_OPTS += -DTESKEL_INIT_SCRIPT=OFF \
	-DTESKEL_SYSTEMD_UNIT_DIR=/usr/lib/systemd/system
else ifeq ($(BR2_INIT_OPENRC),y)
TESKEL_CONF_OPTS += -DTESKEL_SYSTEMD_UNIT=OFF -DTESKEL_OPENRC=ON
else ifneq ($(BR2_INIT_BUSYBOX)$(BR2_INIT_SYSV),)
TESKEL_CONF_OPTS += -DTESKEL_SYSTEMD_UNIT=OFF -DTESKEL_INIT_SCRIPT=ON
else
TESKEL_CONF_OPTS += -DTESKEL_SYSTEMD_UNIT=OFF
endif

# BusyBox init and sysvinit run /etc/init.d/S??* in order: early, after
# syslogd (S01) and the mdev coldplug (S10).
define TESKEL_INSTALL_INIT_SYSV
	mv -f $(TARGET_DIR)/etc/init.d/teskel $(TARGET_DIR)/etc/init.d/S12teskel
endef

# OpenRC: the service in the boot runlevel. Without this hook, an OpenRC
# image would run the SysV one.
define TESKEL_INSTALL_INIT_OPENRC
	$(INSTALL) -d -m 0755 $(TARGET_DIR)/etc/runlevels/boot
	ln -sf /etc/init.d/teskel $(TARGET_DIR)/etc/runlevels/boot/teskel
endef

$(eval $(cmake-package))
