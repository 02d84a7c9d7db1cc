# kestrava_module(<name> SOURCES ... [DEPS ...])
# One library per module folder, named kestrava_<name>; includes are rooted at src/. Static,
# except in the sanitizer builds: there every test program would carry its own instrumented
# copy of the modules it links (an app test program 250 MB, the build folder 22 GB), and
# shared ones keep those builds within the disk.
if(KESTRAVA_SANITIZE)
  set(KESTRAVA_LIBRARY_TYPE SHARED)
else()
  set(KESTRAVA_LIBRARY_TYPE STATIC)
endif()
function(kestrava_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(kestrava_${name} ${KESTRAVA_LIBRARY_TYPE} ${M_SOURCES})
  target_include_directories(kestrava_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kestrava_${name} PUBLIC ${M_DEPS})
endfunction()

# kestrava_glob_module(<name> DIRS <dir>... [EXCLUDE <file>...] [DEPS ...])
# The module's library from every .cpp in the given folders except the *_test.cpp files
# and the EXCLUDE files (paths relative to the current folder).
function(kestrava_glob_module name)
  cmake_parse_arguments(M "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(srcs)
  # Paths are made absolute and normal ("." folded away) so that EXCLUDE matches them.
  foreach(d ${M_DIRS})
    get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR}/${d} ABSOLUTE)
    file(GLOB s CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(FILTER s EXCLUDE REGEX "_test\\.cpp$")
    list(APPEND srcs ${s})
  endforeach()
  foreach(f ${M_EXCLUDE})
    get_filename_component(f ${CMAKE_CURRENT_SOURCE_DIR}/${f} ABSOLUTE)
    if(NOT f IN_LIST srcs)
      message(FATAL_ERROR "kestrava_glob_module(${name}): EXCLUDE ${f} is none of its sources")
    endif()
    list(REMOVE_ITEM srcs ${f})
  endforeach()
  if(srcs)
    kestrava_module(${name} SOURCES ${srcs} DEPS ${M_DEPS})
  else()
    # nothing compiled yet: headers only
    add_library(kestrava_${name} INTERFACE)
    target_include_directories(kestrava_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kestrava_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# How a test program's own code is compiled. Line tables only: its failures are read from its
# output, and full debug information made its objects a third slower to compile (the modules
# it tests keep the build's own level). -fPIC, which Qt asks of its users, for all of them:
# one precompiled header then fits every test program.
function(kestrava_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1> -fPIC)
endfunction()

# GoogleTest and GoogleMock are parsed once for every test program: a precompiled header
# that kestrava_test's programs reuse (a third of a small test's compile time).
add_library(kestrava_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
target_link_libraries(kestrava_test_pch PRIVATE GTest::gtest GTest::gmock)
# The programs are compiled with -pthread, whose _REENTRANT the header must see too, and with
# the options of kestrava_test_code, which the header must be built with.
target_compile_options(kestrava_test_pch PRIVATE -pthread)
kestrava_test_code(kestrava_test_pch)
target_precompile_headers(kestrava_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)

# kestrava_test(<name> LABEL <module> SOURCES ... [DATA <dir>] [DEPS ...])
# One GoogleTest program registered with CTest under the module's label (a list gives several).
# KESTRAVA_TESTDATA names the testdata/ folder beside the test (or DATA), in its environment.
function(kestrava_test name)
  # PARSE_ARGV keeps a list given as LABEL ("a;b") whole.
  cmake_parse_arguments(PARSE_ARGV 1 T "" "LABEL;DATA" "SOURCES;DEPS")
  if(NOT T_DATA)
    set(T_DATA ${CMAKE_CURRENT_SOURCE_DIR}/testdata)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM kestrava_test_pch)
  kestrava_test_code(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT 900)
  set_property(GLOBAL PROPERTY KESTRAVA_TESTDATA_OF_${name} ${T_DATA})
  kestrava_test_paths(${name} ${T_DATA})
endfunction()

# kestrava_test_paths(<test> <data folder>)
# The folders a test finds through base/test_paths.h, given in its environment: no absolute path
# of the checkout is compiled in, so another clone's build reuses the compiler cache.
function(kestrava_test_paths test data)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
    "KESTRAVA_TESTDATA=set:${data}"
    "KESTRAVA_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
    "KESTRAVA_DATA=set:${PROJECT_SOURCE_DIR}/../shared/data"
    "KESTRAVA_GOCACHE=set:${KESTRAVA_GOCACHE}"
    "KESTRAVA_BUILD_DIR=set:${PROJECT_BINARY_DIR}")
endfunction()

# kestrava_path(<target> <NAME> SOURCE|BUILD <absolute path>)
# NAME, in the target's code (which includes base/test_paths.h), is that path at run time.
# The compile command holds it relative to the checkout or the build folder only.
function(kestrava_path target name root path)
  if(root STREQUAL "SOURCE")
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
    set(fn InSource)
  else()
    file(RELATIVE_PATH rel ${PROJECT_BINARY_DIR} ${path})
    set(fn InBuild)
  endif()
  target_compile_definitions(${target} PRIVATE "${name}=::kestrava::testpaths::${fn}(\"${rel}\")")
endfunction()

# kestrava_program_path(<target> <NAME> <program target>)
# NAME is the program's path in the build folder (kestrava_path), and the target depends on it.
function(kestrava_program_path target name program)
  get_target_property(dir ${program} BINARY_DIR)
  get_target_property(out ${program} OUTPUT_NAME)
  if(NOT out)
    set(out ${program})
  endif()
  kestrava_path(${target} ${name} BUILD ${dir}/${out})
  add_dependencies(${target} ${program})
endfunction()

# kestrava_test_like(<test> <test of kestrava_test>)
# A further test of the same program (under X, without AVX2 ...) with that program's folders.
function(kestrava_test_like test base)
  get_property(data GLOBAL PROPERTY KESTRAVA_TESTDATA_OF_${base})
  kestrava_test_paths(${test} ${data})
endfunction()

# kestrava_glob_tests(<label> [DIR <dir>] [DEPS ...])
# One test program per <dir>/*_test.cpp, named <label>_<file>.
function(kestrava_glob_tests label)
  cmake_parse_arguments(T "" "DIR" "DEPS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR .)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${T_DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    kestrava_test(${label}_${n} LABEL ${label} SOURCES ${t}
      DATA ${CMAKE_CURRENT_SOURCE_DIR}/${T_DIR}/testdata DEPS ${T_DEPS})
  endforeach()
endfunction()

# kestrava_bench(<name> SOURCES ... [DEPS ...])
# A Google Benchmark program. KESTRAVA_DATA names the shared benchmark data folder.
function(kestrava_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  # bench/ headers (the shared corpus) are included from the project root.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
endfunction()
