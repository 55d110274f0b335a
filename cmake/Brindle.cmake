# brindle_layer(NAME DIR DEPS ...): one static library per layer, built from
# every .cpp below DIR, so adding a file needs no edit here.
function(brindle_layer name dir)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# Seconds a single test may run before CTest stops it (sanitizer builds
# included). The tsan preset sets 720: ThreadSanitizer runs the engine's
# long property suites about three times slower than AddressSanitizer.
set(BRINDLE_TEST_TIMEOUT 240 CACHE STRING "Default CTest TIMEOUT of every test")

# Test sources are plain checks: a light optimisation level keeps their
# compile time down (their large bodies dominate the sanitizer build), while
# the code under test keeps the build type's flags.
set(BRINDLE_TEST_OPT_FLAGS "-Og" CACHE STRING "Extra compile flags of the test sources")

# A build of some suites only (scripts/test's ThreadSanitizer build of the
# thread suites): only the test sources with one of BRINDLE_TEST_LABELS are
# built, and the test programs link the layers of BRINDLE_TEST_LINK (with
# those below them) instead of all, so the other layers are not compiled.
set(BRINDLE_TEST_LABELS "" CACHE STRING "Build only the test sources with one of these labels (empty: all)")
set(BRINDLE_TEST_LINK brindle_all CACHE STRING "The layer libraries the test programs link")
# Test programs left out of a build, by name without "test_" (scripts/test's
# run on the release build leaves out the player's window suites and the
# fault sweep, which its sanitizer build runs, and the scripts' checks, which
# no build changes).
set(BRINDLE_TESTS_LEFT_OUT "" CACHE STRING "Test programs not built (app, app_sweep...; empty: none)")
# The test programs are built in batches (a unity build) in every build:
# they are not the players' code, and each batch reads the headers once.
set(BRINDLE_TEST_BATCH 16 CACHE STRING "Test sources per unity batch (0: each on its own)")

# brindle_tests(DIR): every folder below DIR with *_test.cpp files becomes one
# GoogleTest program named after the folder (tests/engine/shots ->
# test_engine_shots). Each source names its CTest labels in a line
# "// ctest-label: NAME..."; each suite is one CTest test with the labels of
# the source that defines it. Every test gets the TIMEOUT BRINDLE_TEST_TIMEOUT
# (three times it for a suite labelled "long", cmake/SuiteTests.cmake).
function(brindle_tests dir)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  set(folders "")
  foreach(src ${tests})
    file(STRINGS ${src} label_line REGEX "^// ctest-label: ")
    set(labels "")
    foreach(line ${label_line})
      string(REGEX REPLACE "^// ctest-label: *" "" l "${line}")
      string(REPLACE " " ";" l "${l}")
      list(APPEND labels ${l})
    endforeach()
    if(NOT labels)
      message(FATAL_ERROR "${src} has no '// ctest-label:' line")
    endif()
    if(BRINDLE_TEST_LABELS)
      string(REPLACE ";" "|" wanted_labels "${BRINDLE_TEST_LABELS}")
      set(wanted ${labels})
      list(FILTER wanted INCLUDE REGEX "^(${wanted_labels})$")
      if(NOT wanted)
        continue()
      endif()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${src})
    get_filename_component(reldir ${rel} DIRECTORY)
    if(reldir STREQUAL "")
      set(reldir "top")
    endif()
    string(REPLACE "/" "_" prefix "${reldir}")
    list(APPEND folders ${prefix})
    list(APPEND srcs_${prefix} ${src})
    set(reldir_${prefix} ${reldir})
    list(APPEND labels_${prefix} ${labels})
    # The suites this source defines, for the per-test labels.
    file(STRINGS ${src} suite_lines REGEX "^ *(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|TYPED_TEST_SUITE) *\\( *[A-Za-z_0-9]+ *,")
    foreach(line ${suite_lines})
      string(REGEX REPLACE "^ *[A-Z_]+ *\\( *([A-Za-z_0-9]+) *,.*" "\\1" suite "${line}")
      list(APPEND suites_${prefix} ${suite})
      list(APPEND suite_labels_${prefix}_${suite} ${labels})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)

  foreach(prefix ${folders})
    if(prefix IN_LIST BRINDLE_TESTS_LEFT_OUT)
      continue()
    endif()
    set(target "test_${prefix}")
    set(reldir ${reldir_${prefix}})
    add_executable(${target} ${srcs_${prefix}})
    if(BRINDLE_TEST_BATCH GREATER 0)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BRINDLE_TEST_BATCH})
      # As for a unity build of everything (CMakeLists.txt): each source is
      # still alone in its anonymous namespace.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
    target_link_libraries(${target} PRIVATE ${BRINDLE_TEST_LINK} brindle_testsupport GTest::gtest_main GTest::gmock)
    target_compile_options(${target} PRIVATE ${BRINDLE_TEST_OPT_FLAGS})
    # A program that counts its heap (tests/support/HeapPeak.h) counts by the
    # sanitizer's hooks, or elsewhere by a counting operator new of its own.
    if(NOT BRINDLE_SANITIZE AND NOT BRINDLE_TSAN)
      foreach(src ${srcs_${prefix}})
        file(STRINGS ${src} counts REGEX "^#include \"tests/support/HeapPeak.h\"")
        if(counts)
          target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/heap/CountingNew.cpp)
          set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/support/heap/CountingNew.cpp TARGET_DIRECTORY ${target}
                                      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
          break()
        endif()
      endforeach()
    endif()
    # The data tools' tests link the tools' code and run the programs.
    if(reldir MATCHES "^tools" AND TARGET brindle_tools)
      target_link_libraries(${target} PRIVATE brindle_tools)
      add_dependencies(${target} make-sample-project brindle-data brindle-run)
      target_compile_definitions(${target} PRIVATE BRINDLE_TOOLS_BIN="${CMAKE_BINARY_DIR}/tools")
    endif()
    # The player's tests run the program on a generated sample project.
    if(reldir MATCHES "^app" AND TARGET brindle AND TARGET make-sample-project)
      add_dependencies(${target} brindle make-sample-project)
      target_compile_definitions(${target} PRIVATE BRINDLE_BIN_DIR="${CMAKE_BINARY_DIR}")
    endif()
    # One CTest test per GoogleTest suite: a test program starts once per
    # suite instead of once per test (sanitizer start-up is most of a small
    # test's time). After each link the program lists its suites
    # (cmake/ListSuites.cmake); CTest reads the list through the include file
    # below (cmake/SuiteTests.cmake), so the labels and settings written here
    # at configure time always apply.
    set(all_labels ${labels_${prefix}})
    list(REMOVE_DUPLICATES all_labels)
    set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt)
    set(settings "set(_target ${target})\n")
    string(APPEND settings "set(_exe [==[$<TARGET_FILE:${target}>]==])\n")
    string(APPEND settings "set(_suites [==[${suites_file}]==])\n")
    string(APPEND settings "set(_timeout ${BRINDLE_TEST_TIMEOUT})\n")
    string(APPEND settings "set(_workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n")
    string(APPEND settings "set(_env [==[SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;BRINDLE_TEST_MEDIA=${BRINDLE_TEST_MEDIA};BRINDLE_SOURCE_DIR=${CMAKE_SOURCE_DIR}]==])\n")
    string(APPEND settings "set(_all [==[${all_labels}]==])\n")
    set(known ${suites_${prefix}})
    if(known)
      list(REMOVE_DUPLICATES known)
    endif()
    foreach(suite ${known})
      set(l ${suite_labels_${prefix}_${suite}})
      list(REMOVE_DUPLICATES l)
      string(APPEND settings "set(_lbl_${target}_${suite} [==[${l}]==])\n")
    endforeach()
    set(settings_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_settings.cmake)
    file(GENERATE OUTPUT ${settings_file} CONTENT "${settings}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D SETTINGS=${settings_file}
        -D OUT=${suites_file} -P ${CMAKE_SOURCE_DIR}/cmake/ListSuites.cmake
      VERBATIM)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
    file(WRITE ${include_file}
      "include([==[${settings_file}]==])\ninclude([==[${CMAKE_SOURCE_DIR}/cmake/SuiteTests.cmake]==])\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endforeach()
endfunction()
