# The board-identity library, libvarnel.so.2, behind the target teskel::varnel.
#   stand-in  our own small library (stand-in/), for machines without one;
#   system    the library found through find_library, in the sysroot when
#             cross-building; the bare libvarnel.so.2 file is enough.
# teskel records only the SONAME, so the device's own library serves at run
# time either way.

if(CMAKE_CROSSCOMPILING)
  set(teskel_varnel_default system)
else()
  set(teskel_varnel_default stand-in)
endif()
set(TESKEL_VARNEL ${teskel_varnel_default} CACHE STRING
  "Board-identity library to link with: stand-in or system")
set_property(CACHE TESKEL_VARNEL PROPERTY STRINGS stand-in system)

if(TESKEL_VARNEL STREQUAL "stand-in")
  add_subdirectory(stand-in)
elseif(TESKEL_VARNEL STREQUAL "system")
  find_library(TESKEL_VARNEL_LIBRARY NAMES libvarnel.so.2 varnel
    DOC "The board-identity library libvarnel.so.2 to link with")
  if(NOT TESKEL_VARNEL_LIBRARY)
    set(teskel_searched "the system's library folders")
    if(CMAKE_SYSROOT OR CMAKE_FIND_ROOT_PATH)
      set(teskel_searched "the library folders under ${CMAKE_SYSROOT} ${CMAKE_FIND_ROOT_PATH}")
    endif()
    message(FATAL_ERROR
      "TESKEL_VARNEL=system, but no libvarnel.so.2 was found in ${teskel_searched}.\n"
      "Point CMAKE_SYSROOT (or CMAKE_FIND_ROOT_PATH) at a sysroot that has it,"
      " set TESKEL_VARNEL_LIBRARY to the file, or configure with"
      " -DTESKEL_VARNEL=stand-in to use the project's stand-in.")
  endif()
  add_library(teskel::varnel SHARED IMPORTED)
  set_target_properties(teskel::varnel PROPERTIES IMPORTED_LOCATION "${TESKEL_VARNEL_LIBRARY}")
  message(STATUS "Board-identity library: ${TESKEL_VARNEL_LIBRARY}")
else()
  message(FATAL_ERROR "TESKEL_VARNEL must be stand-in or system, not '${TESKEL_VARNEL}'")
endif()
