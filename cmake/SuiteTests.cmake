# Read by CTest (through a test program's include file, which sets _exe,
# _target, _suites and the settings): one test per suite listed in _suites,
# or one failing "<program>_NOT_BUILT" test while the list is missing.
if(NOT EXISTS "${_suites}")
  add_test(${_target}_NOT_BUILT ${_target}_NOT_BUILT)
  return()
endif()
file(STRINGS "${_suites}" _suite_names)
foreach(_suite IN LISTS _suite_names)
  # "Prefix/Suite" and "Suite/0" take the labels of Suite; a suite not found
  # in any source takes every label of its folder.
  string(REPLACE "/" ";" _parts "${_suite}")
  set(_labels "")
  foreach(_part IN LISTS _parts)
    if(DEFINED _lbl_${_target}_${_part})
      list(APPEND _labels ${_lbl_${_target}_${_part}})
    endif()
  endforeach()
  if(NOT _labels)
    set(_labels ${_all})
  endif()
  list(REMOVE_DUPLICATES _labels)
  # A suite labelled "long" plays many whole runs in one process: on two
  # loaded cores it takes minutes, so it gets three times the time.
  set(_suite_timeout ${_timeout})
  list(FIND _labels long _long)
  if(_long GREATER -1)
    math(EXPR _suite_timeout "${_timeout} * 3")
  endif()
  # CTest starts the dearest first when it has no times of its own yet (a
  # fresh build): the long suites, then those that start an X server, then
  # the player's, so no long one is left to run alone at the end.
  list(FIND _labels window _window)
  list(FIND _labels app _app)
  set(_cost 0)
  if(_long GREATER -1)
    set(_cost 1000)
  elseif(_window GREATER -1)
    set(_cost 100)
  elseif(_app GREATER -1)
    set(_cost 10)
  endif()
  add_test("${_suite}" "${_exe}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_suite}" PROPERTIES WORKING_DIRECTORY "${_workdir}"
    TIMEOUT "${_suite_timeout}" ENVIRONMENT "${_env}" LABELS "${_labels}" COST "${_cost}")
endforeach()
