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
  # A vendor folder is taken as it is, before the sysroot: image builders set
  # CMAKE_LIBRARY_PATH themselves, so that is no way to name one.
  set(TESKEL_VARNEL_DIR "" CACHE PATH "A folder holding the device's libvarnel.so.2")
  if(TESKEL_VARNEL_DIR)
    find_library(TESKEL_VARNEL_LIBRARY NAMES libvarnel.so.2 varnel PATHS ${TESKEL_VARNEL_DIR}
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
      DOC "The board-identity library libvarnel.so.2 to link with")
  endif()
  find_library(TESKEL_VARNEL_LIBRARY NAMES libvarnel.so.2 varnel
    DOC "The board-identity library libvarnel.so.2 to link with")
  if(NOT TESKEL_VARNEL_LIBRARY)
    set(teskel_roots ${TESKEL_VARNEL_DIR} ${CMAKE_SYSROOT} ${CMAKE_FIND_ROOT_PATH})
    list(REMOVE_DUPLICATES teskel_roots)
    list(JOIN teskel_roots ", " teskel_roots)
    if(teskel_roots STREQUAL "")
      set(teskel_roots "the system's library folders")
    else()
      set(teskel_roots "the library folders under ${teskel_roots}")
    endif()
    message(FATAL_ERROR
      "TESKEL_VARNEL=system, but no libvarnel.so.2 was found in ${teskel_roots}.\n"
      "Point CMAKE_SYSROOT (or CMAKE_FIND_ROOT_PATH) at a sysroot that has it,"
      " name its folder with TESKEL_VARNEL_DIR or the file with TESKEL_VARNEL_LIBRARY,"
      " or configure with -DTESKEL_VARNEL=stand-in to use the project's stand-in.")
  endif()
  include(cmake/TeskelVarnelCheck.cmake)
  teskel_check_varnel("${TESKEL_VARNEL_LIBRARY}")
  add_library(teskel::varnel SHARED IMPORTED)
  set_target_properties(teskel::varnel PROPERTIES IMPORTED_LOCATION "${TESKEL_VARNEL_LIBRARY}")
  message(STATUS "Board-identity library: ${TESKEL_VARNEL_LIBRARY}")
else()
  message(FATAL_ERROR "TESKEL_VARNEL must be stand-in or system, not '${TESKEL_VARNEL}'")
endif()
