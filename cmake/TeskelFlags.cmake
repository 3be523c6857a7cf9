# Warnings and hardening for the project's own targets. The caller's
# CMAKE_<LANG>_FLAGS are left alone. What the caller's compiler already does,
# with their flags and any wrapper in effect, is read from its predefined
# macros; where it already makes one of these choices, theirs stands, and only
# what they left out is added.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

include(CheckPIESupported)
include(CheckCXXCompilerFlag)
check_pie_supported()

string(TOUPPER "${CMAKE_BUILD_TYPE}" teskel_build_type)
set(teskel_user_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${teskel_build_type}}")
set(teskel_user_link_flags
  "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS} ${CMAKE_CXX_LINK_FLAGS}")

# The macros the compiler predefines for this build, exactly as CMake will
# call it: wrapper, target, sysroot and the caller's flags.
separate_arguments(teskel_probe_flags UNIX_COMMAND "${teskel_user_flags}")
separate_arguments(teskel_probe_command UNIX_COMMAND "${CMAKE_CXX_COMPILER_ARG1}")
list(PREPEND teskel_probe_command ${CMAKE_CXX_COMPILER})
if(CMAKE_CXX_COMPILER_TARGET AND CMAKE_CXX_COMPILE_OPTIONS_TARGET)
  list(APPEND teskel_probe_command "${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET}")
endif()
if(CMAKE_SYSROOT AND CMAKE_CXX_SYSROOT_FLAG)
  list(APPEND teskel_probe_command "${CMAKE_CXX_SYSROOT_FLAG}${CMAKE_SYSROOT}")
endif()
execute_process(
  COMMAND ${teskel_probe_command} ${teskel_probe_flags} -E -dM -x c++ /dev/null
  OUTPUT_VARIABLE teskel_macros ERROR_VARIABLE teskel_probe_error RESULT_VARIABLE teskel_probe_status)
if(NOT teskel_probe_status EQUAL 0)
  message(FATAL_ERROR "Cannot read the compiler's predefined macros (${teskel_probe_command}"
    " ${teskel_probe_flags}):\n${teskel_probe_error}")
endif()
# The C library, from what its <stdio.h> defines: glibc and uClibc name
# themselves; musl does not, but its headers mark each type they define
# (__DEFINED_FILE).
set(teskel_libc_probe ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/teskel-libc-probe.cpp)
file(WRITE ${teskel_libc_probe} "#include <stdio.h>\n")
execute_process(
  COMMAND ${teskel_probe_command} ${teskel_probe_flags} -E -dM ${teskel_libc_probe}
  OUTPUT_VARIABLE teskel_libc_macros ERROR_VARIABLE teskel_probe_error
  RESULT_VARIABLE teskel_probe_status)
if(NOT teskel_probe_status EQUAL 0)
  message(FATAL_ERROR "Cannot preprocess <stdio.h> for the target (${teskel_probe_command}"
    " ${teskel_probe_flags}):\n${teskel_probe_error}")
endif()
if(teskel_libc_macros MATCHES "#define __UCLIBC__ ")
  set(teskel_c_library uClibc)
elseif(teskel_libc_macros MATCHES "#define __GLIBC__ ")
  set(teskel_c_library glibc)
elseif(teskel_libc_macros MATCHES "#define __DEFINED_FILE")
  set(teskel_c_library musl)
else()
  set(teskel_c_library unknown)
endif()
message(STATUS "C library: ${teskel_c_library}")

function(teskel_macro name out)
  if(teskel_macros MATCHES "#define ${name} ([^\n]*)")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(teskel_hardening_compile "")
set(teskel_hardening_link "")
# Whether the compiler takes `flag` for this target. GCC refuses options it
# does not know; clang only warns about an unknown warning option or one it
# ignores for the target (as -fstack-clash-protection on arm64), so for clang
# those two warnings count as a refusal. Such an option is left out.
function(teskel_takes flag out)
  string(MAKE_C_IDENTIFIER "teskel_takes${flag}" var)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    string(APPEND CMAKE_REQUIRED_FLAGS
      " -Werror=unused-command-line-argument -Werror=unknown-warning-option")
  endif()
  check_cxx_compiler_flag("${flag}" ${var})
  set(${out} ${${var}} PARENT_SCOPE)
endfunction()
macro(teskel_add_if_taken flag)
  teskel_takes("${flag}" teskel_taken)
  if(teskel_taken)
    list(APPEND teskel_hardening_compile ${flag})
  endif()
endmacro()

# Stack protector: any level the compiler is already at (or an explicit
# -fno-stack-protector) is the caller's.
teskel_macro(__SSP__ teskel_ssp)
teskel_macro(__SSP_STRONG__ teskel_ssp_strong)
teskel_macro(__SSP_ALL__ teskel_ssp_all)
teskel_macro(__SSP_EXPLICIT__ teskel_ssp_explicit)
if("${teskel_ssp}${teskel_ssp_strong}${teskel_ssp_all}${teskel_ssp_explicit}" STREQUAL ""
   AND NOT teskel_user_flags MATCHES "-fno-stack-protector")
  teskel_add_if_taken(-fstack-protector-strong)
endif()

# Fortification needs the optimiser, whatever the configuration is called;
# any level the caller set stands.
teskel_macro(_FORTIFY_SOURCE teskel_fortify)
teskel_macro(__OPTIMIZE__ teskel_optimized)
# teskel_fortify_level is the level in effect (for the ELF check).
set(teskel_fortify_level "${teskel_fortify}")
if(teskel_fortify STREQUAL "" AND teskel_c_library STREQUAL "musl")
  message(STATUS "Hardening: no -D_FORTIFY_SOURCE=2, as musl has no fortified calls")
elseif(teskel_fortify STREQUAL "")
  if(CMAKE_CONFIGURATION_TYPES)
    list(APPEND teskel_hardening_compile
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  elseif(teskel_optimized)
    list(APPEND teskel_hardening_compile -D_FORTIFY_SOURCE=2)
    set(teskel_fortify_level 2)
  endif()
endif()

# Stack-clash protection has no macro of its own: the caller's flags tell.
if(NOT teskel_user_flags MATCHES "-f(no-)?stack-clash-protection")
  teskel_add_if_taken(-fstack-clash-protection)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  teskel_macro(__ARM_FEATURE_PAC_DEFAULT teskel_pac)
  teskel_macro(__ARM_FEATURE_BTI_DEFAULT teskel_bti)
  if("${teskel_pac}${teskel_bti}" STREQUAL "" AND NOT teskel_user_flags MATCHES "-mbranch-protection")
    teskel_add_if_taken(-mbranch-protection=standard)
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  teskel_macro(__CET__ teskel_cet)
  if(teskel_cet STREQUAL "" AND NOT teskel_user_flags MATCHES "-fcf-protection")
    teskel_add_if_taken(-fcf-protection)
  endif()
endif()

# Only adds warnings, so it can never weaken what the caller chose.
list(APPEND teskel_hardening_compile -Wformat -Werror=format-security)

# Full RELRO, eager binding and a non-executable stack. (Yocto's LDFLAGS come
# in CMAKE_CXX_LINK_FLAGS.)
if(NOT teskel_user_link_flags MATCHES "-z,?now|-z,?lazy")
  list(APPEND teskel_hardening_link -Wl,-z,relro -Wl,-z,now)
endif()
list(APPEND teskel_hardening_link -Wl,-z,noexecstack)
# Link only what is used: teskel needs no C++ runtime.
list(APPEND teskel_hardening_link -Wl,--as-needed)

# Keeps the source and build folders out of the debug info and macros, so
# that two folders build the same bytes, unless the caller maps them already.
function(teskel_mapped dir out)
  set(${out} FALSE PARENT_SCOPE)
  string(REGEX MATCHALL "-f(file|debug)-prefix-map=[^ =]+=" maps "${teskel_user_flags}")
  foreach(map IN LISTS maps)
    string(REGEX REPLACE "^-f[a-z]+-prefix-map=(.*)=$" "\\1" from "${map}")
    string(REGEX REPLACE "/+$" "" from "${from}")
    string(LENGTH "${from}/" length)
    string(SUBSTRING "${dir}/" 0 ${length} head)
    if(head STREQUAL "${from}/")
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
set(teskel_prefix_maps "")
teskel_mapped("${PROJECT_SOURCE_DIR}" teskel_source_mapped)
teskel_mapped("${PROJECT_BINARY_DIR}" teskel_binary_mapped)
if(NOT teskel_source_mapped OR NOT teskel_binary_mapped)
  # The compiler takes the last map that matches, and the build folder may
  # sit inside the source folder: the build folder comes second.
  list(APPEND teskel_prefix_maps
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
endif()

# The project's warnings, each only where the compiler knows it.
set(teskel_warnings -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wformat=2
  -Wcast-qual -Wcast-align -Wnull-dereference -Wmissing-declarations -Wundef)
foreach(warning -Wduplicated-cond -Wlogical-op)
  teskel_takes(${warning} teskel_taken)
  if(teskel_taken)
    list(APPEND teskel_warnings ${warning})
  endif()
endforeach()
# No -Wpedantic: the error lines use the C library's %m conversion.
list(APPEND teskel_warnings $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)

# Gives `target` the project's warnings and hardening.
function(teskel_harden target)
  target_compile_options(${target} PRIVATE
    ${teskel_warnings} ${teskel_hardening_compile} ${teskel_prefix_maps})
  target_link_options(${target} PRIVATE ${teskel_hardening_link})
endfunction()

# As teskel_harden, for code that must not need the C++ runtime either.
function(teskel_harden_runtime_free target)
  teskel_harden(${target})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
