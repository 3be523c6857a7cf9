# Builds for this machine against Debian's musl (musl-tools), to test teskel
# on musl where no musl toolchain is at hand. A Yocto or Buildroot musl
# toolchain needs no file of this kind.
# No CMAKE_SYSTEM_NAME: this is a native build, run and tested here as it is.
set(teskel_musl_specs /usr/lib/x86_64-linux-musl/musl-gcc.specs)
if(NOT EXISTS ${teskel_musl_specs})
  message(FATAL_ERROR "No ${teskel_musl_specs}: install Debian's musl-tools")
endif()

# The specs go in as the compiler's first argument (CMake's ARG1): in the
# flags they would reach the link line too and be read twice, and flags of
# our own would take away the Release default.
set(CMAKE_C_COMPILER gcc "-specs=${teskel_musl_specs}")
set(CMAKE_CXX_COMPILER g++ "-specs=${teskel_musl_specs}")
# g++ links the C++ runtime, which here is glibc's: keep it out of the
# dynamic section. teskel itself uses nothing from it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static-libstdc++)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static-libstdc++)
