# cmake -DCXX=... -DINCLUDES=... -DSEES=... -DBLIND=... -DWORK=... -P layer_check.cmake
# Includes one header at a time with a module's include folders: each header
# in SEES must resolve with all it includes, each in BLIND must not be found.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
# The preprocessor is what finds or misses a file; the build compiles the rest.
set(flags -std=c++23 -E -o /dev/null)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()

set(failures "")
foreach(expect SEES BLIND)
  foreach(header IN LISTS ${expect})
    string(MAKE_C_IDENTIFIER ${header} probe)
    set(probe ${WORK}/${probe}.cpp)
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${CXX} ${flags} ${probe} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    if(expect STREQUAL "SEES" AND NOT rc EQUAL 0)
      string(APPEND failures "${header} should be found with all it includes:\n${err}\n")
    elseif(expect STREQUAL "BLIND" AND NOT err MATCHES "${header}: No such file")
      string(APPEND failures "${header} should not be found, compiler said (exit ${rc}):\n${err}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
