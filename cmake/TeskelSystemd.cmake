# teskel.service, the unit that runs teskel once at boot, installed into the
# system unit folder that systemd's pkg-config file names: the build
# machine's for a native build, the sysroot's own for a cross build (never the
# build machine's). Without one, <prefix>/lib/systemd/system.

option(TESKEL_SYSTEMD_UNIT "Install teskel.service (turn off for images without systemd)" ON)
if(NOT TESKEL_SYSTEMD_UNIT)
  return()
endif()

if(NOT DEFINED TESKEL_SYSTEMD_UNIT_DIR)
  set(teskel_unit_dir lib/systemd/system)
  find_program(TESKEL_PKG_CONFIG NAMES pkg-config pkgconf)
  if(TESKEL_PKG_CONFIG)
    set(teskel_pkg_config_env "")
    if(CMAKE_CROSSCOMPILING)
      set(teskel_sysroot "${CMAKE_SYSROOT}")
      if(NOT teskel_sysroot)
        list(GET CMAKE_FIND_ROOT_PATH 0 teskel_sysroot)
      endif()
      set(teskel_pkg_config_env env
        "PKG_CONFIG_LIBDIR=${teskel_sysroot}/usr/lib/pkgconfig:${teskel_sysroot}/usr/share/pkgconfig"
        PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR=)
    endif()
    execute_process(
      COMMAND ${teskel_pkg_config_env} ${TESKEL_PKG_CONFIG} --variable=systemdsystemunitdir systemd
      OUTPUT_VARIABLE teskel_found_dir OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE teskel_pkg_config_status ERROR_QUIET)
    if(teskel_pkg_config_status EQUAL 0 AND teskel_found_dir)
      set(teskel_unit_dir "${teskel_found_dir}")
    endif()
  endif()
  set(TESKEL_SYSTEMD_UNIT_DIR "${teskel_unit_dir}" CACHE PATH
    "Where teskel.service goes (relative paths are under the install prefix)")
endif()
message(STATUS "teskel.service goes to ${TESKEL_SYSTEMD_UNIT_DIR}")

# ExecStart names the installed teskel, so the unit is written at install time.
set(teskel_unit ${CMAKE_CURRENT_BINARY_DIR}/systemd/teskel.service)
install(CODE "
  set(TESKEL_EXEC \"${teskel_installed_exec}\")
  set(TESKEL_TIMEOUT ${teskel_start_timeout})
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/boot/systemd/teskel.service.in\" \"${teskel_unit}\" @ONLY)
")
install(FILES ${teskel_unit} DESTINATION ${TESKEL_SYSTEMD_UNIT_DIR})
