# Shared by the aarch64 toolchain files: teskel_target_root (the C
# library's folder, or the sysroot) is where libraries are found, and where
# qemu-aarch64 finds the loader to run target programs (the tests).
if(NOT teskel_target_root IN_LIST CMAKE_FIND_ROOT_PATH)
  # The toolchain file is read again for each compiler check: add it once.
  list(APPEND CMAKE_FIND_ROOT_PATH ${teskel_target_root})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TESKEL_QEMU_AARCH64 qemu-aarch64)
  if(TESKEL_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TESKEL_QEMU_AARCH64} -L ${teskel_target_root})
  endif()
endif()
