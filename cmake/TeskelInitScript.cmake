# The init scripts, installed as init.d/teskel under the full sysconfdir, one
# or the other, both off by default:
#   TESKEL_INIT_SCRIPT  the rcS script, for inits that run rcS scripts
#                       (BusyBox init, sysvinit);
#   TESKEL_OPENRC       the OpenRC service (#!/sbin/openrc-run), with its
#                       settings in conf.d/teskel.
# Both run teskel the same way: boot/start-functions.sh is written into each.
# As GNUInstallDirs has it, the prefixes / and /usr take /etc, and
# /opt/<pkg> takes /etc/opt/<pkg>, never /usr/etc. The prefix is read at
# install time, since `cmake --install --prefix` may move it, and the
# script names the installed teskel, as the unit's ExecStart does.

option(TESKEL_INIT_SCRIPT "Install the init script init.d/teskel (BusyBox init, sysvinit)" OFF)
option(TESKEL_OPENRC "Install the OpenRC service init.d/teskel and conf.d/teskel" OFF)
# How long teskel may take at boot, in seconds, before it is stopped: the
# scripts' default, and the unit's TimeoutStartSec=.
set(teskel_start_timeout 5)
if(TESKEL_INIT_SCRIPT AND TESKEL_OPENRC)
  message(FATAL_ERROR "TESKEL_INIT_SCRIPT and TESKEL_OPENRC both install init.d/teskel:"
    " turn on one of them (TESKEL_OPENRC for OpenRC, TESKEL_INIT_SCRIPT for BusyBox init"
    " and sysvinit)")
endif()
if(TESKEL_INIT_SCRIPT)
  set(teskel_init_source boot/sysvinit/teskel.in)
elseif(TESKEL_OPENRC)
  set(teskel_init_source boot/openrc/teskel.in)
else()
  return()
endif()

set(teskel_init_script ${CMAKE_CURRENT_BINARY_DIR}/init.d/teskel)
install(CODE "
  set(TESKEL_EXEC \"${teskel_installed_exec}\")
  set(TESKEL_TIMEOUT ${teskel_start_timeout})
  set(teskel_openrc ${TESKEL_OPENRC})
  file(READ \"${CMAKE_CURRENT_SOURCE_DIR}/boot/start-functions.sh\" TESKEL_RUN_FUNCTIONS)
  # Its own header and shellcheck words belong to the file alone.
  string(REGEX REPLACE \"^([^\\n]*\\n)*# shellcheck disable=SC2154\\n\\n\" \"\" TESKEL_RUN_FUNCTIONS \"\${TESKEL_RUN_FUNCTIONS}\")
  string(REGEX REPLACE \"\\n\$\" \"\" TESKEL_RUN_FUNCTIONS \"\${TESKEL_RUN_FUNCTIONS}\")
  # The start's functions, and the status's after their marker line: the
  # rcS script runs its start before it reads the rest.
  set(teskel_marker \"\\n\\n# --- the status's functions ---\\n\\n\")
  string(FIND \"\${TESKEL_RUN_FUNCTIONS}\" \"\${teskel_marker}\" teskel_status_at)
  if(teskel_status_at EQUAL -1)
    message(FATAL_ERROR \"boot/start-functions.sh has no line '# --- the status's functions ---'\")
  endif()
  string(SUBSTRING \"\${TESKEL_RUN_FUNCTIONS}\" 0 \${teskel_status_at} TESKEL_START_FUNCTIONS)
  string(LENGTH \"\${teskel_marker}\" teskel_marker_length)
  math(EXPR teskel_status_at \"\${teskel_status_at} + \${teskel_marker_length}\")
  string(SUBSTRING \"\${TESKEL_RUN_FUNCTIONS}\" \${teskel_status_at} -1 TESKEL_STATUS_FUNCTIONS)
  # The start's are written in without their comment lines (shellcheck's
  # words aside): the shell reads and parses every byte before the start
  # runs. boot/start-functions.sh has them.
  string(REPLACE \"# shellcheck \" \"@teskel_keep@\" TESKEL_START_FUNCTIONS \"\${TESKEL_START_FUNCTIONS}\")
  string(REGEX REPLACE \"(^|\\n) *#[^\\n]*\" \"\" TESKEL_START_FUNCTIONS \"\${TESKEL_START_FUNCTIONS}\")
  string(REGEX REPLACE \"^\\n\" \"\" TESKEL_START_FUNCTIONS \"\${TESKEL_START_FUNCTIONS}\")
  string(REPLACE \"@teskel_keep@\" \"# shellcheck \" TESKEL_START_FUNCTIONS \"\${TESKEL_START_FUNCTIONS}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/${teskel_init_source}\" \"${teskel_init_script}\" @ONLY)
  set(teskel_sysconfdir \"${CMAKE_INSTALL_SYSCONFDIR}\")
  if(NOT IS_ABSOLUTE \"\${teskel_sysconfdir}\")
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/(usr/?)?$\")
      set(teskel_sysconfdir \"/\${teskel_sysconfdir}\")
    elseif(CMAKE_INSTALL_PREFIX MATCHES \"^/opt/(.+)$\")
      set(teskel_sysconfdir \"/\${teskel_sysconfdir}/opt/\${CMAKE_MATCH_1}\")
    else()
      set(teskel_sysconfdir \"\${CMAKE_INSTALL_PREFIX}/\${teskel_sysconfdir}\")
    endif()
  endif()
  file(INSTALL DESTINATION \"\${teskel_sysconfdir}/init.d\" TYPE PROGRAM FILES \"${teskel_init_script}\")
  if(teskel_openrc)
    file(INSTALL DESTINATION \"\${teskel_sysconfdir}/conf.d\" TYPE FILE
      FILES \"${CMAKE_CURRENT_SOURCE_DIR}/boot/openrc/teskel.confd\" RENAME teskel)
  endif()
")
