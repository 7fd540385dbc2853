# Read by ctest before it runs a test. A ZANDREL_UNDER_TEST that names no
# program would fail every whole-run test alike (status 127, the program
# never started), so ctest stops here instead and says once what is wrong.
if(DEFINED ENV{ZANDREL_UNDER_TEST})
  set(zandrel_under_test "$ENV{ZANDREL_UNDER_TEST}")
  set(zandrel_under_test_problem "")
  if(NOT IS_ABSOLUTE "${zandrel_under_test}")
    # The tests start the program from directories of their own.
    set(zandrel_under_test_problem "not an absolute path")
  elseif(NOT EXISTS "${zandrel_under_test}")
    set(zandrel_under_test_problem "no such file")
  elseif(IS_DIRECTORY "${zandrel_under_test}")
    set(zandrel_under_test_problem "a directory, not a program")
  else()
    execute_process(COMMAND test -x "${zandrel_under_test}" RESULT_VARIABLE not_executable)
    if(not_executable)
      set(zandrel_under_test_problem "not executable")
    endif()
  endif()
  if(zandrel_under_test_problem)
    message(FATAL_ERROR "ZANDREL_UNDER_TEST=${zandrel_under_test}: ${zandrel_under_test_problem}; "
                        "no test was run")
  endif()
endif()
