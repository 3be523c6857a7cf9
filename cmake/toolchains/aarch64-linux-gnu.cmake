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

if(CMAKE_SYSROOT)
  set(teskel_target_root ${CMAKE_SYSROOT})
else()
  set(teskel_target_root /usr/${teskel_cross_triple})
endif()
# The toolchain file is read again for each compiler check: add the root once.
if(NOT teskel_target_root IN_LIST CMAKE_FIND_ROOT_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH ${teskel_target_root})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Runs target programs (the tests) under user-mode emulation, where present.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TESKEL_QEMU_AARCH64 qemu-aarch64)
  if(TESKEL_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TESKEL_QEMU_AARCH64} -L ${teskel_target_root})
  endif()
endif()
