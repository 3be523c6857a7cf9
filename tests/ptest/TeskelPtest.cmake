# The black-box suite for the target, in <libdir>/teskel/ptest as Yocto's
# ptest class expects: run-ptest, the suite's program, the program that
# prints the C library's error texts, and the test double of
# libvarnel.so.2 in a folder of its own there, never in the loader's path,
# so that the device's own library is not shadowed. run-ptest names the
# installed teskel, so it is written at install time, as the unit is. All of
# it is the "ptest" component: `cmake --install --component Unspecified`
# leaves it out. (bench/ adds the board's start-up benchmark to it.)
install(TARGETS teskel_blackbox teskel_errno_texts RUNTIME DESTINATION ${teskel_ptest_dir}
  COMPONENT ptest)
install(TARGETS varnel_double LIBRARY DESTINATION ${teskel_ptest_dir}/lib NAMELINK_SKIP
  COMPONENT ptest)
set(teskel_run_ptest ${CMAKE_CURRENT_BINARY_DIR}/ptest/run-ptest)
install(CODE "
  set(TESKEL_EXEC \"${teskel_installed_exec}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/ptest/run-ptest.in\" \"${teskel_run_ptest}\" @ONLY)
" COMPONENT ptest)
install(PROGRAMS ${teskel_run_ptest} DESTINATION ${teskel_ptest_dir} COMPONENT ptest)
