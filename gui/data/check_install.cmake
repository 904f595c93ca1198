# Installs the build into a fresh prefix and checks that each installed file is there.
# cmake -DBUILD=<build dir> -DPREFIX=<scratch dir> [-DWINDOWS=1] -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE status
                OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
if(WINDOWS)
  set(installed bin/quorvantis.exe)
else()
  set(installed bin/quorvantis
                share/applications/app.quorvantis.Quorvantis.desktop
                share/mime/packages/quorvantis.xml
                share/icons/hicolor/256x256/apps/quorvantis.png)
endif()
foreach(f IN LISTS installed)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
