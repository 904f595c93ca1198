# GoogleTest and the registration of test programs with CTest.
#
# Natively every test case is its own CTest test. When cross-building for
# Windows, GoogleTest is built from Debian's source package for the target and
# each program is one CTest test run under Wine: starting Wine costs far more
# than a test case, so cases are not listed one by one.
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
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${QV_WINE_ENV} ${QV_WINE})
  # Made once before the first test, so parallel tests do not race to create it.
  add_test(NAME wine_prefix
           COMMAND ${CMAKE_COMMAND} -E env ${QV_WINE_ENV} ${CMAKE_COMMAND} -DQV_WINE=${QV_WINE}
                   -DQV_WINEBOOT=${QV_WINEBOOT} -DQV_WINESERVER=${QV_WINESERVER} -P ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.cmake)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
endif()

function(qv_register_tests target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    if(WIN32)
      set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
