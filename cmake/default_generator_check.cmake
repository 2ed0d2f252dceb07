# cmake -DSOURCE=<project> -DTARGET=<target> -P default_generator_check.cmake
# Configures the project with CMake's default generator (Unix Makefiles on
# Linux, which, unlike Ninja, makes no output folders by itself) in a scratch
# folder and builds one target, so a build step that writes into a folder
# nobody made fails here and not only on a plain `cmake --build`.
cmake_minimum_required(VERSION 3.25)
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(tmp "$ENV{TMPDIR}")
else()
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(work "${tmp}/veltra-default-generator-${suffix}")

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

# A CMAKE_GENERATOR in the environment would stand in for the default.
step("configure with the default generator"
  ${CMAKE_COMMAND} -E env --unset=CMAKE_GENERATOR ${CMAKE_COMMAND} -S "${SOURCE}" -B "${work}")
step("build ${TARGET}" ${CMAKE_COMMAND} --build "${work}" --target ${TARGET} -j 2)
file(REMOVE_RECURSE "${work}")
