# Warnings for the project's own code only; dependencies are system headers.
# -Wno-restrict: GCC 12 reports false overlaps inside std::string at -O3
# (GCC bug 105329), which would stop every release build.
set(VELTRA_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers -Wno-restrict)

# veltra_module(<target> DIR <folder> [DEPS <targets...>])
# One static library per source folder (not recursive). A folder without
# sources yet becomes an interface library so its dependents still link.
function(veltra_module target)
  cmake_parse_arguments(M "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${M_DIR}/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_compile_options(${target} PRIVATE ${VELTRA_WARNINGS})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_link_libraries(${target} ${scope} ${M_DEPS})
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/veltra-client)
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
