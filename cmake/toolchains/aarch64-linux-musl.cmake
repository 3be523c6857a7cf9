# Cross-builds for 64-bit Arm Linux against Debian's arm64 musl and musl-dev,
# unpacked into build/arm64-musl/root by tests/shared/musl-arm64.sh (which
# also points musl-gcc.specs at that root), with Debian's aarch64 cross
# compiler. It is for testing teskel on musl where no musl toolchain is at
# hand; a Yocto or Buildroot musl toolchain needs no file of this kind.
# TESKEL_MUSL_ROOT in the environment names another root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

if(DEFINED ENV{TESKEL_MUSL_ROOT})
  set(teskel_musl_root $ENV{TESKEL_MUSL_ROOT})
else()
  get_filename_component(teskel_musl_root ${CMAKE_CURRENT_LIST_DIR}/../../build/arm64-musl/root
    ABSOLUTE)
endif()
set(teskel_musl_specs ${teskel_musl_root}/musl-gcc.specs)
if(NOT EXISTS ${teskel_musl_specs})
  message(FATAL_ERROR "Debian's arm64 musl is not unpacked at ${teskel_musl_root}:"
    " `bash tests/musl/run` (or `bash tests/shared/musl-arm64.sh`) unpacks it")
endif()

# As in x86_64-linux-musl.cmake: the specs as the first argument, and the
# C++ runtime (the cross compiler's is glibc's) kept static.
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc "-specs=${teskel_musl_specs}")
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++ "-specs=${teskel_musl_specs}")
set(CMAKE_EXE_LINKER_FLAGS_INIT -static-libstdc++)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static-libstdc++)

set(teskel_target_root ${teskel_musl_root})
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-target-root.cmake)
