# The init script for inits that run rcS scripts (BusyBox init, sysvinit),
# installed as init.d/teskel under the full sysconfdir. Off by default.
# As GNUInstallDirs has it, the prefixes / and /usr take /etc, and
# /opt/<pkg> takes /etc/opt/<pkg>, never /usr/etc. The prefix is read at
# install time, since `cmake --install --prefix` may move it, and the
# script names the installed teskel, as the unit's ExecStart does.

option(TESKEL_INIT_SCRIPT "Install the init script init.d/teskel (BusyBox init, sysvinit)" OFF)
# How long teskel may take at boot, in seconds, before it is stopped: the
# script's default, and the unit's TimeoutStartSec=.
set(teskel_start_timeout 5)
if(NOT TESKEL_INIT_SCRIPT)
  return()
endif()

set(teskel_init_script ${CMAKE_CURRENT_BINARY_DIR}/sysvinit/teskel)
install(CODE "
  set(TESKEL_EXEC \"${teskel_installed_exec}\")
  set(TESKEL_TIMEOUT ${teskel_start_timeout})
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/sysvinit/teskel.in\" \"${teskel_init_script}\" @ONLY)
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
")
