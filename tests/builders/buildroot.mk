# A small model of Buildroot's package infrastructure, enough to evaluate a
# BR2_EXTERNAL tree's packages that use pkg-cmake, as Buildroot evaluates
# them: the tree's name from external.desc (BR2_EXTERNAL_<NAME>_PATH), its
# external.mk included, each `$(eval $(cmake-package))` giving the package's
# steps. What it models, from Buildroot's package/pkg-generic.mk,
# pkg-cmake.mk and pkg-utils.mk:
#   - the package's name and prefix from its .mk file's folder (pkgname);
#   - the local site method: the site rsync'ed into the build folder, with
#     the package's RSYNC_EXCLUSIONS and the VCS folders left out;
#   - pkg-cmake's configure (in the source folder: in-source build), build,
#     and install to TARGET_DIR with `cmake --install`;
#   - the init hooks: _INSTALL_INIT_SYSTEMD with BR2_INIT_SYSTEMD,
#     _INSTALL_INIT_SYSV with BR2_INIT_SYSV or BR2_INIT_BUSYBOX, and with
#     BR2_INIT_OPENRC _INSTALL_INIT_OPENRC, or _INSTALL_INIT_SYSV where the
#     package has none;
#   - for systemd, the image's `systemctl --root=$(TARGET_DIR) preset-all`
#     (systemd's target-finalize hook);
#   - `make VARS=... printvars`.
# The toolchain file and wrapper are the caller's (build-as), in HOST_DIR.
# usage: make -f buildroot.mk BR2_EXTERNAL=DIR O=DIR TARGET_DIR=DIR
#   STAGING_DIR=SYSROOT [BR2_INIT_SYSTEMD=y|BR2_INIT_BUSYBOX=y|BR2_INIT_OPENRC=y]
#   PACKAGE-install | VARS=PATTERN printvars

HOST_DIR := $(O)/host
BUILD_DIR := $(O)/build
BR2_CMAKE ?= cmake
PARALLEL_JOBS ?= 1
INSTALL := install
BR_PATH := $(HOST_DIR)/bin:$(PATH)
TARGET_MAKE_ENV := PATH=$(BR_PATH)
BR2_INSTALL_LIBSTDCPP := y
RSYNC_VCS_EXCLUSIONS := --exclude .svn --exclude .git --exclude .hg --exclude .bzr --exclude CVS

UPPERCASE = $(shell echo '$(1)' | tr 'a-z-' 'A-Z_')
pkgdir = $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
pkgname = $(lastword $(subst /, ,$(pkgdir)))
qstrip = $(strip $(subst ",,$(1)))
# The tree's name, as support/scripts/br2-external reads it.
BR2_EXTERNAL_NAME := $(shell sed -n 's/^name: *//p' $(BR2_EXTERNAL)/external.desc)
ifeq ($(BR2_EXTERNAL_NAME),)
$(error $(BR2_EXTERNAL)/external.desc names no tree)
endif
BR2_EXTERNAL_$(BR2_EXTERNAL_NAME)_PATH := $(abspath $(BR2_EXTERNAL))

# inner-cmake-package NAME PREFIX
define inner-cmake-package
ifneq ($$($(2)_SITE_METHOD),local)
$$(error $(1): the model knows only the local site method, not '$$($(2)_SITE_METHOD)')
endif
$(2)_OVERRIDE_SRCDIR ?= $$($(2)_SITE)
$(2)_SRCDIR = $$(BUILD_DIR)/$(1)-$$($(2)_VERSION)
$(2)_BUILDDIR = $$($(2)_SRCDIR)

$(1)-install: PKG = $(2)
$(1)-install:
	@test -d $$($(2)_OVERRIDE_SRCDIR) || { echo "ERROR: $$($(2)_OVERRIDE_SRCDIR) does not exist"; exit 1; }
	mkdir -p $$($(2)_SRCDIR)
	rsync -au --chmod=u=rwX,go=rX $$($(2)_OVERRIDE_SRCDIR_RSYNC_EXCLUSIONS) $$(RSYNC_VCS_EXCLUSIONS) \
		$$(call qstrip,$$($(2)_OVERRIDE_SRCDIR))/ $$($(2)_SRCDIR)
	cd $$($(2)_BUILDDIR) && rm -f CMakeCache.txt && PATH=$$(BR_PATH) BR2_DEBUG_WRAPPER=1 \
		$$(BR2_CMAKE) $$($(2)_SRCDIR) -G"Unix Makefiles" \
		-DCMAKE_TOOLCHAIN_FILE="$$(HOST_DIR)/share/buildroot/toolchainfile.cmake" \
		-DCMAKE_INSTALL_PREFIX="/usr" -DCMAKE_COLOR_MAKEFILE=OFF -DBUILD_DOC=OFF -DBUILD_DOCS=OFF \
		-DBUILD_EXAMPLE=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TEST=OFF -DBUILD_TESTS=OFF \
		-DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_RUNSTATEDIR="/run" \
		$$($(2)_CONF_OPTS)
	$$(TARGET_MAKE_ENV) BR2_DEBUG_WRAPPER=1 $$(BR2_CMAKE) --build $$($(2)_BUILDDIR) -j$$(PARALLEL_JOBS)
	$$(TARGET_MAKE_ENV) DESTDIR=$$(TARGET_DIR) $$(BR2_CMAKE) --install $$($(2)_BUILDDIR)
	$$(if $$(BR2_INIT_SYSTEMD),$$($(2)_INSTALL_INIT_SYSTEMD))
	$$(if $$(BR2_INIT_SYSV)$$(BR2_INIT_BUSYBOX),$$($(2)_INSTALL_INIT_SYSV))
	$$(if $$(BR2_INIT_OPENRC),$$(or $$($(2)_INSTALL_INIT_OPENRC),$$($(2)_INSTALL_INIT_SYSV)))
	$$(if $$(BR2_INIT_SYSTEMD),systemctl --root=$$(TARGET_DIR) preset-all)
endef
cmake-package = $(call inner-cmake-package,$(pkgname),$(call UPPERCASE,$(pkgname)))

include $(BR2_EXTERNAL)/external.mk

printvars:
	@:$(foreach V,$(sort $(filter $(VARS),$(.VARIABLES))),$(info $(V)=$($(V))))
.PHONY: printvars
