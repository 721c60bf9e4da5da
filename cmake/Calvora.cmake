# One way to declare every target of the tree.
#
#   calvora_library(NAME KIND SHARED|STATIC|PLUGIN SOURCES f... [DEPS t...] [PRIVATE_DEPS t...]
#                   [EXPORTS file] [PRECOMPILE family])
#     Compiles SOURCES once into the object library NAME_objs, which the library links. `inc/`
#     beside the CMakeLists is public, `src/` private: white-box tests, fuzz targets and
#     benchmarks link NAME_internal, the objects with `src/` on the include path.
#     Symbols are hidden; a shared library exports what its export macro marks. A plug-in is
#     a module without the "lib" prefix. EXPORTS names a file of regular expressions over the
#     demangled dynamic exports (one a line, `#` comments): every export must match a line, and
#     a line that is a plain name must be exported. The check runs as a test. The list also
#     becomes the linker's version script (cmake/VersionScript.cmake), so nothing else can
#     leak out, not even template code from the standard library. PRECOMPILE names the family of
#     precompiled headers (calvora_precompile) the sources are compiled with, std if none.
#   calvora_library(NAME KIND INTERFACE [DEPS t...])
#     A header-only library: `inc/` and the DEPS, nothing compiled, nothing exported.
#   calvora_test(NAME SOURCES f... [DEPS t...] [LABEL unit|threads] [SHARDS n] [COST s])
#     A GoogleTest program run as n test processes (default: one per two sources). COST, the
#     seconds a process takes about: ctest starts the costliest first.
#   calvora_fuzz(NAME SOURCES f... [DEPS t...])      with CALVORA_FUZZ (clang) only
#   calvora_bench(NAME SOURCES f... [DEPS t...])     with CALVORA_BENCH only
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/VersionScript.cmake)

get_filename_component(CALVORA_REALDATA "${CMAKE_SOURCE_DIR}/../shared/realdata" ABSOLUTE)

function(_calvora_require_sources name)
  if(NOT ARGN)
    message(FATAL_ERROR "${name}: no sources listed")
  endif()
endfunction()

# Compiles a target's sources in batches (CALVORA_UNITY): the heavy headers every source of a
# library, a test program or the host includes (the standard library, GoogleTest, CLI11) are
# then parsed and instantiated once per batch rather than once per source, which halves the
# sanitizer builds' compile time.
# A source that cannot share a batch is marked SKIP_UNITY_BUILD_INCLUSION.
function(calvora_unity target)
  if(CALVORA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# Headers compiled once per build (CALVORA_PCH) instead of once per batch, one header for each
# family of targets. g++ takes a precompiled header only from a compile with the same
# code-generation flags (-fPIC for libraries, -fPIE for programs, the sanitizer) and otherwise
# says so (-Winvalid-pch, an error with -Werror): a family holds targets of one kind only. The
# first target of a family compiles the header, the others reuse it.
#   tests  every test program: GoogleTest and GoogleMock.
#   cli    the host's libraries and command modules that include CLI11.
#   std    every other library: the standard headers nearly all their sources include anyway
#          (not <cmath>, whose overloads could change what a call means where it was missing).
set(CALVORA_PCH_tests <gtest/gtest.h> <gmock/gmock.h>)
set(CALVORA_PCH_cli <CLI/CLI.hpp>)
set(CALVORA_PCH_std <array> <atomic> <cstdint> <cstdio> <functional> <limits> <memory> <string>
  <string_view> <unordered_map> <utility> <vector>)

function(calvora_precompile target family)
  if(NOT DEFINED CALVORA_PCH_${family})
    message(FATAL_ERROR "${target}: no precompiled header family '${family}'")
  endif()
  # The flag check that keeps a family honest is g++'s.
  if(NOT CALVORA_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_property(donor GLOBAL PROPERTY CALVORA_PCH_DONOR_${family})
  # A target with C sources too would need the donor's C header, which no donor has: it
  # compiles its own.
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.c$")
  if(donor AND NOT sources)
    target_precompile_headers(${target} REUSE_FROM ${donor})
    return()
  endif()
  set(headers)
  foreach(header IN LISTS CALVORA_PCH_${family})
    string(REPLACE ">" "$<ANGLE-R>" header "${header}")
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
  if(NOT donor)
    set_property(GLOBAL PROPERTY CALVORA_PCH_DONOR_${family} ${target})
  endif()
endfunction()

function(calvora_library name)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "KIND;EXPORTS;PRECOMPILE" "SOURCES;DEPS;PRIVATE_DEPS")
  # A value spelled like a keyword (an export list named "EXPORTS") would silently vanish.
  if(A_KEYWORDS_MISSING_VALUES OR A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${name}: no value for ${A_KEYWORDS_MISSING_VALUES}, or unknown arguments "
                        "${A_UNPARSED_ARGUMENTS} (a file named like a keyword needs another name)")
  endif()
  if(A_KIND STREQUAL "INTERFACE")
    if(A_SOURCES OR A_EXPORTS OR A_PRIVATE_DEPS OR A_PRECOMPILE)
      message(FATAL_ERROR "${name}: a header-only library takes DEPS only")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/inc)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  _calvora_require_sources(${name} ${A_SOURCES})
  if(NOT A_KIND MATCHES "^(SHARED|STATIC|PLUGIN)$")
    message(FATAL_ERROR "${name}: KIND must be SHARED, STATIC, PLUGIN or INTERFACE")
  endif()
  # What a shared library exports is its interface: it is written down and checked.
  if(NOT A_KIND STREQUAL "STATIC" AND NOT A_EXPORTS)
    message(FATAL_ERROR "${name}: a shared library or plug-in needs an EXPORTS list")
  endif()

  add_library(${name}_objs OBJECT ${A_SOURCES})
  calvora_unity(${name}_objs)
  if(NOT A_PRECOMPILE)
    set(A_PRECOMPILE std)
  endif()
  calvora_precompile(${name}_objs ${A_PRECOMPILE})
  set_target_properties(${name}_objs PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON POSITION_INDEPENDENT_CODE ON)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/inc)
    target_include_directories(${name}_objs PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/inc)
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_include_directories(${name}_objs PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
  target_link_libraries(${name}_objs PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  # White-box tests, fuzz targets and benchmarks link NAME_internal: the objects with the
  # private headers of src/, which no other target sees.
  add_library(${name}_internal INTERFACE)
  # Objects reach a program only from a target it links directly: hand them over as sources.
  target_link_libraries(${name}_internal INTERFACE ${name}_objs)
  target_sources(${name}_internal INTERFACE $<TARGET_OBJECTS:${name}_objs>)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_include_directories(${name}_internal INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()

  if(A_KIND STREQUAL "STATIC")
    add_library(${name} STATIC)
  elseif(A_KIND STREQUAL "PLUGIN")
    add_library(${name} MODULE)
    set_target_properties(${name} PROPERTIES PREFIX "")
  else()
    add_library(${name} SHARED)
  endif()
  target_link_libraries(${name} PUBLIC ${name}_objs)
  # In the fuzz build the coverage hooks come from the fuzzer program, not from the library.
  if(NOT A_KIND STREQUAL "STATIC" AND NOT CALVORA_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()

  if(A_EXPORTS AND NOT A_KIND STREQUAL "STATIC")
    set(vs ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    calvora_version_script(${CMAKE_CURRENT_SOURCE_DIR}/${A_EXPORTS} ${vs})
    target_link_options(${name} PRIVATE -Wl,--version-script=${vs})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${vs})
  endif()
  if(A_EXPORTS AND CALVORA_TESTS)
    add_test(NAME ${name}.exports
      COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${name}>
              -DLIST=${CMAKE_CURRENT_SOURCE_DIR}/${A_EXPORTS}
              -P ${CMAKE_SOURCE_DIR}/cmake/CheckExports.cmake)
  endif()
endfunction()

function(calvora_test name)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "LABEL;SHARDS;COST" "SOURCES;DEPS")
  _calvora_require_sources(${name} ${A_SOURCES})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} calvora_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main)
  calvora_unity(${name})
  calvora_precompile(${name} tests)
  # g++ at -O2 and above reports overlapping copies inside std::string concatenations that cannot
  # overlap (a false positive of its restrict check); the test programs build with -Werror in
  # every configuration.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
  endif()
  # One label per test program: "threads" marks those the ThreadSanitizer pass runs.
  set(label unit)
  if(A_LABEL)
    set(label ${A_LABEL})
  endif()
  # A test process per shard of the program, not per test: each start of a sanitizer program
  # loads the instrumented libraries, which costs more than most tests take. GoogleTest splits
  # the tests over the shards; a failing shard's output names the failing tests.
  list(LENGTH A_SOURCES shards)
  math(EXPR shards "(${shards} + 1) / 2")
  if(A_SHARDS)
    set(shards ${A_SHARDS})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    set(test ${name}.${n}of${shards})
    add_test(NAME ${test} COMMAND ${name})
    set_tests_properties(${test} PROPERTIES LABELS ${label} ENVIRONMENT
      "CALVORA_REALDATA=${CALVORA_REALDATA};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/gtest-results/${test}.xml")
    # A fresh build folder has no times of an earlier run: without a cost, ctest starts the
    # processes in the order of the tree, and on two cores a long one started late held the run.
    if(A_COST)
      set_tests_properties(${test} PROPERTIES COST ${A_COST})
    endif()
  endforeach()
  # The ThreadSanitizer pass builds only these (scripts/tsan.sh).
  if(label STREQUAL "threads")
    if(NOT TARGET calvora_threads_tests)
      add_custom_target(calvora_threads_tests)
    endif()
    add_dependencies(calvora_threads_tests ${name})
  endif()
endfunction()

function(calvora_fuzz name)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "" "SOURCES;DEPS")
  _calvora_require_sources(${name} ${A_SOURCES})
  if(NOT CALVORA_FUZZ)
    return()
  endif()
  # The whole fuzz build carries coverage instrumentation; only the target gets the driver.
  add_executable(${name} ${A_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  # A short run from an empty corpus (ctest --test-dir build/fuzz), so a target that cannot
  # start or falls over on its first inputs is seen before a long run is planned on it; it runs
  # in a temporary folder of its own that it must leave empty.
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DTMP=${CMAKE_BINARY_DIR}/fuzz-tmp/${name}
                   "-DARGS=-runs=500;-seed=1;-artifact_prefix=${CMAKE_BINARY_DIR}/"
                   -P ${CMAKE_SOURCE_DIR}/cmake/FuzzLeavesNothing.cmake
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endfunction()

function(calvora_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "" "SOURCES;DEPS")
  _calvora_require_sources(${name} ${A_SOURCES})
  if(NOT CALVORA_BENCH)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
