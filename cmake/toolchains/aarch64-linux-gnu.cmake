# Cross-builds for 64-bit Arm Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu). A device sysroot goes in CMAKE_SYSROOT; without one,
# the cross C library's folder is the root for finding libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(teskel_cross_triple aarch64-linux-gnu)
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER ${teskel_cross_triple}-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${teskel_cross_triple}-g++)
endif()

# clang as the cross compiler takes its C++ runtime and start files from
# Debian's cross GCC, under /usr/lib/gcc-cross. It looks for them beside its
# own installation, which clang 14 took to be /usr/bin, but clang 19 resolves
# to /usr/lib/llvm-19/bin, where with a sysroot it finds no GCC at all: name
# the GCC installation (CMake passes it as --gcc-toolchain; GCC ignores it).
if(NOT DEFINED CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN)
  set(CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN /usr)
endif()
if(NOT DEFINED CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN)
  set(CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN /usr)
endif()

if(CMAKE_SYSROOT)
  set(teskel_target_root ${CMAKE_SYSROOT})
else()
  set(teskel_target_root /usr/${teskel_cross_triple})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-target-root.cmake)
