# Checks at configure time that the board-identity library teskel is to link
# with is there and links for the target, so that a wrong file is named now
# rather than as a linker error halfway through the build.

function(teskel_check_varnel library)
  if(NOT EXISTS "${library}")
    message(FATAL_ERROR "The board-identity library ${library} does not exist."
      " Set TESKEL_VARNEL_LIBRARY to the device's libvarnel.so.2.")
  endif()
  if(IS_DIRECTORY "${library}")
    message(FATAL_ERROR "The board-identity library ${library} is a folder, not a file."
      " Set TESKEL_VARNEL_LIBRARY to the libvarnel.so.2 inside it, or the folder as TESKEL_VARNEL_DIR.")
  endif()
  # Checked again only when the file or the compiler changes.
  file(TIMESTAMP "${library}" stamp)
  set(key "${library} ${stamp} ${CMAKE_CXX_COMPILER} ${CMAKE_SYSROOT}")
  if(TESKEL_VARNEL_CHECKED STREQUAL key)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/teskel-varnel-check)
  file(WRITE ${dir}/uses_varnel.cpp
    "extern \"C\" char *varnel_get_single(const char *name);\n"
    "int main() { return varnel_get_single(\"HWID\") != nullptr; }\n")
  try_compile(links SOURCES ${dir}/uses_varnel.cpp NO_CACHE
    LINK_LIBRARIES "${library}" OUTPUT_VARIABLE output)
  if(NOT links)
    # The linker's own words say what is wrong: another architecture, not a
    # shared library, no varnel_get_single.
    string(REGEX MATCHALL "[^\n]*(error|wrong format|incompatible|undefined reference|not recognized)[^\n]*"
      reasons "${output}")
    list(JOIN reasons "\n  " reasons)
    message(FATAL_ERROR "The board-identity library ${library} does not link for this target"
      " (${CMAKE_SYSTEM_PROCESSOR}, ${CMAKE_CXX_COMPILER}):\n  ${reasons}")
  endif()
  set(TESKEL_VARNEL_CHECKED "${key}" CACHE INTERNAL "The board-identity library last found to link")
endfunction()
