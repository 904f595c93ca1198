# GoogleTest and the registration of test programs with CTest.
#
# Natively every test case is its own CTest test. When cross-building for
# Windows, GoogleTest is built from Debian's source package for the target and
# each program is one CTest test run under Wine: starting Wine costs far more
# than a test case, so cases are not listed one by one.
# Every test's time limit, in seconds, kept here alone: far above the slowest passing run on a loaded 2-core
# machine, so that only a hang reaches it, and then fails under its own name. A native test is one case; a Windows
# test is a whole program under Wine, whose runner prints its threads' stacks and ends it at its own limit, before
# CTest's.
set(QV_TEST_TIMEOUT 300)
set(QV_WINE_TEST_SECONDS 600)
math(EXPR QV_WINE_TEST_TIMEOUT "${QV_WINE_TEST_SECONDS} + 180")

if(CMAKE_CROSSCOMPILING)
  set(QV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources built for the target")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

if(CMAKE_CROSSCOMPILING AND WIN32)
  find_program(QV_WINE wine REQUIRED)
  find_program(QV_WINEBOOT NAMES wineboot wineboot-stable REQUIRED)
  find_program(QV_WINESERVER NAMES wineserver wineserver-stable REQUIRED)
  # The Wine prefix lives in the build tree; no mono or gecko installer prompts. Wine stores Windows names
  # in the host's file names through the locale's character set: without a UTF-8 locale (a bare CI
  # environment) no non-ASCII name can be created.
  set(QV_WINE_ENV WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
      LC_ALL=C.UTF-8)
  set(QV_WINE_RUN bash ${PROJECT_SOURCE_DIR}/scripts/wine-test.sh ${QV_WINE})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${QV_WINE_ENV} QV_WINE_TEST_SECONDS=${QV_WINE_TEST_SECONDS}
                                    ${QV_WINE_RUN})
  # Made once before the first test, so parallel tests do not race to create it; headless, with fonts.
  add_test(NAME wine_prefix
           COMMAND ${CMAKE_COMMAND} -E env WINE=${QV_WINE} WINEBOOT=${QV_WINEBOOT} WINESERVER=${QV_WINESERVER}
                   bash ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh ${CMAKE_BINARY_DIR}/wineprefix --headless)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT ${QV_TEST_TIMEOUT})
  # Ends the Wine server the set-up left running for the tests.
  add_test(NAME wine_server_stop COMMAND ${CMAKE_COMMAND} -E env ${QV_WINE_ENV} ${QV_WINESERVER} -k)
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT ${QV_TEST_TIMEOUT})
endif()

# qv_limit_tests([WINE] <test>...): the time limit of a test that qv_register_tests does not make; WINE for one
# that runs a Windows program.
function(qv_limit_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "WINE" "" "")
  if(arg_WINE)
    set_tests_properties(${arg_UNPARSED_ARGUMENTS} PROPERTIES TIMEOUT ${QV_WINE_TEST_TIMEOUT})
  else()
    set_tests_properties(${arg_UNPARSED_ARGUMENTS} PROPERTIES TIMEOUT ${QV_TEST_TIMEOUT})
  endif()
endfunction()

# qv_start_first(<test>...): under Wine, test programs that take a minute or more, started before the others, so that
# on two cores none is left running alone at the end (CTest starts the highest COST first). Natively a no-op.
function(qv_start_first)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${ARGN} PROPERTIES COST 1000)
  endif()
endfunction()

# qv_test_programs(<merged> <test>...): the test programs to build for the tests <test>.cpp, in the list qv_programs,
# each with its sources in <program>_sources. Natively one program per test. Under Wine a program is one CTest test
# anyway, and each link of the static Qt takes about 20 s: there they are one program, <merged>.
function(qv_test_programs merged)
  if(CMAKE_CROSSCOMPILING)
    set(qv_programs ${merged} PARENT_SCOPE)
    list(TRANSFORM ARGN APPEND .cpp OUTPUT_VARIABLE sources)
    set(${merged}_sources ${sources} PARENT_SCOPE)
  else()
    set(qv_programs ${ARGN} PARENT_SCOPE)
    foreach(name IN LISTS ARGN)
      set(${name}_sources ${name}.cpp PARENT_SCOPE)
    endforeach()
  endif()
endfunction()

# qv_register_tests(<target> [NO_PRETTY_VALUES] [ENVIRONMENT <NAME=value>...])
function(qv_register_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_VALUES" "" "ENVIRONMENT")
  # A test program's own code is built for a quick build, not for speed: -O1 compiles its large test files in about
  # two thirds of the time. The code under test comes from the libraries, built as the program is.
  target_compile_options(${target} PRIVATE -O1)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    qv_limit_tests(WINE ${target})
    if(arg_ENVIRONMENT)
      # Wine hands a program the host's QT_* variables only under the name WINEQT_*.
      list(TRANSFORM arg_ENVIRONMENT REPLACE "^QT_" "WINEQT_")
      set_tests_properties(${target} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    if(WIN32)
      set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
  else()
    set(properties)
    # One value per property: discovery splits a list into separate arguments.
    foreach(assignment IN LISTS arg_ENVIRONMENT)
      if(NOT properties)
        list(APPEND properties ENVIRONMENT ${assignment})
      else()
        string(REPLACE "=" "=set:" modification "${assignment}")
        list(APPEND properties ENVIRONMENT_MODIFICATION ${modification})
      endif()
    endforeach()
    set(pretty)
    if(arg_NO_PRETTY_VALUES)
      set(pretty NO_PRETTY_VALUES)
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${pretty} PROPERTIES TIMEOUT ${QV_TEST_TIMEOUT} ${properties})
  endif()
endfunction()
