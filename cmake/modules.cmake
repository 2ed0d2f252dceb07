# Warnings for the project's own code only; dependencies are system headers.
# -Wno-restrict: GCC 12 reports false overlaps inside std::string at -O3
# (GCC bug 105329), which would stop every release build.
set(VELTRA_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers -Wno-restrict)

# The roots that includes are spelled from, most specific first:
# "internal/engine/tick_engine.h" is below veltra-client/, "common/json/json.h"
# below the project.
set(VELTRA_INCLUDE_ROOTS ${PROJECT_SOURCE_DIR}/veltra-client ${PROJECT_SOURCE_DIR})

# veltra_layer(<target> <PUBLIC|INTERFACE|PRIVATE> <folder>)
# Gives the target an include root of its own in the build tree that holds
# only this folder's headers, linked under their root-relative path. Whoever
# links the target sees them; an include of a module above or beside it (or
# of a folder nested in this one) finds nothing: "No such file or directory".
function(veltra_layer target scope dir)
  foreach(root IN LISTS VELTRA_INCLUDE_ROOTS)
    cmake_path(IS_PREFIX root "${dir}" NORMALIZE below)
    if(below)
      cmake_path(RELATIVE_PATH dir BASE_DIRECTORY "${root}" OUTPUT_VARIABLE rel)
      break()
    endif()
  endforeach()
  if(NOT below)
    message(FATAL_ERROR "veltra_layer: ${dir} is below none of ${VELTRA_INCLUDE_ROOTS}")
  endif()
  set(layer ${CMAKE_BINARY_DIR}/layers/${target})
  # Laid anew at each configure, so a removed or renamed header leaves no link.
  file(REMOVE_RECURSE ${layer})
  file(MAKE_DIRECTORY ${layer}/${rel})
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${layer}/${rel}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${layer})
  set_property(GLOBAL APPEND PROPERTY VELTRA_LAYERS "${target}|${rel}|${dir}")
endfunction()

# veltra_unity(<target>)
# Compiles the library's sources a few to a file: each of them includes much
# the same standard, Boost and project headers, which are then read once for
# the batch instead of once a file. A source that cannot share a file with
# others (its anonymous namespace names what another's does, or a type of its
# own becomes a member of a named class) sets SKIP_UNITY_BUILD_INCLUSION.
# -DVELTRA_UNITY_BUILD=OFF compiles every file alone (a quicker rebuild of one).
option(VELTRA_UNITY_BUILD "Compile the libraries' sources in batches" ON)
function(veltra_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${VELTRA_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# veltra_module(<target> DIR <folder> [DEPS <targets...>] [NO_UNITY])
# One static library per source folder (not recursive). A folder without
# sources yet becomes an interface library so its dependents still link.
# DEPS names what the folder's files include directly: the module sees its
# own headers and those of what it links, nothing else (veltra_layer).
# Its sources are compiled in batches (veltra_unity) unless NO_UNITY is given.
function(veltra_module target)
  cmake_parse_arguments(M "NO_UNITY" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${M_DIR}/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_compile_options(${target} PRIVATE ${VELTRA_WARNINGS})
    if(NOT M_NO_UNITY)
      veltra_unity(${target})
    endif()
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_link_libraries(${target} ${scope} ${M_DEPS})
  veltra_layer(${target} ${scope} ${M_DIR})
  set_property(GLOBAL PROPERTY VELTRA_DEPS_${target} "${M_DEPS}")
endfunction()

# veltra_tests(DIR <folder> LIBS <targets...> [SERIAL <programs...>])
# Every *_test.cpp below the folder becomes its own test program, so one
# broken test file never hides the others. The SERIAL programs measure what
# the machine can carry and run with nothing else beside them.
function(veltra_tests)
  cmake_parse_arguments(T "" "DIR" "LIBS;SERIAL" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${T_DIR}/*_test.cpp")
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE ${VELTRA_WARNINGS})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    set(properties "")
    if(name IN_LIST T_SERIAL)
      set(properties PROPERTIES RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${properties})
  endforeach()
endfunction()

# veltra_deps_test(<folder>)
# A test that each module below the folder names in DEPS exactly the modules
# its files include: none missing (it would see them only through another),
# none extra (a link that no include needs).
function(veltra_deps_test folder)
  get_property(layers GLOBAL PROPERTY VELTRA_LAYERS)
  set(manifest "")
  foreach(layer IN LISTS layers)
    string(REPLACE "|" ";" fields "${layer}")
    list(GET fields 0 target)
    list(GET fields 2 dir)
    get_property(deps GLOBAL PROPERTY VELTRA_DEPS_${target})
    get_property(module GLOBAL PROPERTY VELTRA_DEPS_${target} SET)
    if(NOT module OR dir MATCHES "/tests(/|$)")
      continue()
    endif()
    cmake_path(IS_PREFIX folder "${dir}" NORMALIZE below)
    if(below)
      string(REPLACE ";" "," deps "${deps}")
      string(APPEND manifest "${layer}|${deps}\n")
    endif()
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/layer_deps.txt "${manifest}")
  add_test(NAME layers_deps
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/layer_deps.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/deps_check.cmake)
endfunction()

# veltra_layer_test(<module> [SEES <headers...>] [BLIND <headers...>])
# A test that includes each header with the module's include folders: the
# SEES ones must resolve, the BLIND ones (above or beside it) must not be found.
function(veltra_layer_test target)
  cmake_parse_arguments(L "" "" "SEES;BLIND" ${ARGN})
  add_test(NAME layers_${target}
    COMMAND ${CMAKE_COMMAND}
      -DCXX=${CMAKE_CXX_COMPILER}
      "-DINCLUDES=$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
      "-DSEES=${L_SEES}" "-DBLIND=${L_BLIND}"
      -DWORK=${CMAKE_CURRENT_BINARY_DIR}/layer_check/${target}
      -P ${PROJECT_SOURCE_DIR}/cmake/layer_check.cmake)
endfunction()
