# Makes the Wine prefix the tests run in (cmake -P, with the environment set by
# the caller): a fresh prefix, and the null display driver so that windows can be
# created without a display.
execute_process(COMMAND ${QV_WINEBOOT} --init RESULT_VARIABLE booted)
if(NOT booted EQUAL 0)
  message(FATAL_ERROR "wineboot failed: ${booted}")
endif()
execute_process(COMMAND ${QV_WINE} reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f
                RESULT_VARIABLE added OUTPUT_QUIET)
if(NOT added EQUAL 0)
  message(FATAL_ERROR "could not select the null display driver: ${added}")
endif()
# The driver is read when the Wine server starts.
execute_process(COMMAND ${QV_WINESERVER} -w)
