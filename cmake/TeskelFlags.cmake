# Warnings and hardening for the project's own targets. The caller's
# CMAKE_<LANG>_FLAGS are left alone; where they already choose one of these
# settings, theirs stands.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

include(CheckPIESupported)
check_pie_supported()

string(TOUPPER "${CMAKE_BUILD_TYPE}" teskel_build_type)
set(teskel_user_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${teskel_build_type}}")
set(teskel_user_link_flags "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")

# No -Wpedantic: the error lines use the C library's %m conversion.
set(teskel_warnings
  -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wformat=2
  -Wcast-qual -Wcast-align -Wold-style-cast -Wnull-dereference -Wduplicated-cond
  -Wlogical-op -Wmissing-declarations -Wundef)

set(teskel_hardening_compile "")
set(teskel_hardening_link "")
macro(teskel_unless_given pattern flags)
  if(NOT teskel_user_flags MATCHES "${pattern}")
    list(APPEND teskel_hardening_compile ${flags})
  endif()
endmacro()

teskel_unless_given("-f(no-)?stack-protector" -fstack-protector-strong)
teskel_unless_given("-f(no-)?stack-clash-protection" -fstack-clash-protection)
teskel_unless_given("-Werror=format-security" "-Wformat;-Werror=format-security")
# Fortification needs the optimiser; an unoptimised build would only warn.
teskel_unless_given("_FORTIFY_SOURCE"
  "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  teskel_unless_given("-mbranch-protection" -mbranch-protection=standard)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  teskel_unless_given("-fcf-protection" -fcf-protection)
endif()

# Full RELRO, eager binding and a non-executable stack.
if(NOT teskel_user_link_flags MATCHES "-z,?now|-z,?lazy")
  list(APPEND teskel_hardening_link -Wl,-z,relro -Wl,-z,now)
endif()
list(APPEND teskel_hardening_link -Wl,-z,noexecstack)
# Link only what is used: teskel needs no C++ runtime.
list(APPEND teskel_hardening_link -Wl,--as-needed)

# Gives `target` the project's warnings and hardening.
function(teskel_harden target)
  target_compile_options(${target} PRIVATE ${teskel_warnings} ${teskel_hardening_compile})
  target_link_options(${target} PRIVATE ${teskel_hardening_link})
endfunction()

# As teskel_harden, for code that must not need the C++ runtime either.
function(teskel_harden_runtime_free target)
  teskel_harden(${target})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
