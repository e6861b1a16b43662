# Shared settings for every target of our own.
function(vantor_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic)
  # g++ 12 at -O2 pairs Asio's coroutine frame allocation with the wrong
  # delete wherever such frames are inlined: a false alarm in every coroutine
  # file. The ASan build still catches a real mismatch at run time.
  # It also takes the inlined copies of std::string's short buffer, as
  # `std::string(a) + b` makes them, for reads and writes past that buffer
  # (array-bounds, stringop-overflow, stringop-overread), in sources and
  # tests alike. ASan and clang's own checks (the fuzz build) still see a
  # real overflow.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-mismatched-new-delete -Wno-array-bounds -Wno-stringop-overflow
                                             -Wno-stringop-overread)
  endif()
  if(VANTOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PUBLIC BOOST_ASIO_SEPARATE_COMPILATION BOOST_ASIO_NO_DEPRECATED)
  # A program loads only the libraries it uses: each costs start-up time.
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  get_target_property(maker ${target} VANTOR_PCH_MAKER)
  if(VANTOR_PCH AND NOT maker)
    set_property(GLOBAL APPEND PROPERTY VANTOR_PCH_CANDIDATES ${target})
  endif()
endfunction()

# A program's functions laid out in the order of a list that a player's road
# wrote (bench/code_order.py): what its start runs, together at the beginning
# of its code, then the rest of the road. The kernel reads a program's code in
# around each page that it runs, so a start spread over the code kept most of
# it in memory. Names the code no longer has are passed over.
function(vantor_code_order target list)
  if(VANTOR_LLD)
    target_link_options(${target} PRIVATE -Wl,--symbol-ordering-file=${list} -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
  endif()
endfunction()

# Precompiled headers. Most of our sources include the standard library,
# Asio's coroutines and the json codec, and a quarter of them the protocol's
# answers, which hold every feature's records: parsed again in each source,
# they were most of the build's time. Each target reuses one header of its
# kind (library or test, which adds GoogleTest and GoogleMock) and tier: "base"
# or "protocol" (base and the answers), each with or without Asio, picked at
# the end of configuring from what its sources include (cmake/pch_tiers.py),
# since the larger header costs a source that does not include the answers
# more to load than it saves.
set(VANTOR_PCH_BASE_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <expected>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string>
  <string_view> <thread> <utility> <variant> <vector>
  [["json/codec.h"]] [["json/checked_codecs.h"]] [["json/value.h"]])
# Only for targets whose sources include Asio: its headers refer to the
# library that those link.
set(VANTOR_PCH_ASIO_HEADERS
  <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/io_context.hpp> <boost/asio/steady_timer.hpp>
  <boost/asio/this_coro.hpp> <boost/asio/use_awaitable.hpp>)
set(VANTOR_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)
# GCC 12 at -O2 takes a string concatenation in these sources for a copy out
# of bounds (-Warray-bounds) once they are compiled against a precompiled
# header, a known false alarm of that compiler: optimised, they parse their
# own headers.
set(VANTOR_PCH_OPTIMISED_SKIP
  daemon/src/environment/deep_link.cpp ui/src/framework/application_gtk.cpp
  ui/src/framework/desktop_entry_linux.cpp ui/src/framework/web_view_gtk.cpp)

# One target that compiles a precompiled header for others to reuse.
function(vantor_pch_maker name)
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  set_property(TARGET ${name} PROPERTY VANTOR_PCH_MAKER ON)
  vantor_target_defaults(${name})
  target_precompile_headers(${name} PRIVATE ${ARGN})
  # The header is used only where it was made with the same macros: some
  # libraries (GLib's) add -pthread, so every target that reuses one has it.
  target_compile_options(${name} PRIVATE -pthread)
  # Clang writes each header's time into the precompiled header, and a fresh
  # clone's headers are new: without it, no source that reuses the header
  # would ever be found in ccache there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# Marks a test program: its header adds GoogleTest and GoogleMock.
function(vantor_test_precompiled_header target)
  set_property(TARGET ${target} PROPERTY VANTOR_PCH_KIND test)
  if(NOT TARGET vantor_test_pch)
    vantor_pch_maker(vantor_test_pch ${VANTOR_PCH_TEST_HEADERS})
    target_link_libraries(vantor_test_pch PRIVATE GTest::gtest GTest::gmock)
  endif()
endfunction()

# Run once every target exists (cmake_language DEFER in the top CMakeLists).
function(vantor_assign_precompiled_headers)
  get_property(targets GLOBAL PROPERTY VANTOR_PCH_CANDIDATES)
  set(skipped "")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
     AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(TRANSFORM VANTOR_PCH_OPTIMISED_SKIP PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE skipped)
  endif()
  set(listing "")
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(paths "")
    foreach(source ${sources})
      if(NOT source MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} generated)
        if(generated OR path IN_LIST skipped)
          # protoc's sources include none of these headers; the skipped ones
          # parse their own.
          set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        else()
          list(APPEND paths ${path})
        endif()
      endif()
    endforeach()
    string(APPEND listing "${target}\t${paths}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/pch_sources.txt "${listing}")
  execute_process(COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/pch_tiers.py ${PROJECT_SOURCE_DIR}
                          ${CMAKE_BINARY_DIR}/pch_sources.txt
                  OUTPUT_VARIABLE tiers COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" tiers "${tiers}")
  foreach(line ${tiers})
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 target)
    list(GET fields 1 tier)
    get_target_property(kind ${target} VANTOR_PCH_KIND)
    if(NOT kind)
      set(kind lib)
    endif()
    if(tier STREQUAL "none")
      if(kind STREQUAL "test")
        target_precompile_headers(${target} REUSE_FROM vantor_test_pch)
        target_compile_options(${target} PRIVATE -pthread)
      endif()
    else()
      set(maker vantor_pch_${kind}_${tier})
      if(NOT TARGET ${maker})
        set(headers ${VANTOR_PCH_BASE_HEADERS})
        if(tier MATCHES "^protocol")
          list(APPEND headers [["protocol/response.h"]])
        endif()
        if(tier MATCHES "_asio$")
          list(APPEND headers ${VANTOR_PCH_ASIO_HEADERS})
        endif()
        if(kind STREQUAL "test")
          list(APPEND headers ${VANTOR_PCH_TEST_HEADERS})
        endif()
        vantor_pch_maker(${maker} ${headers})
        # The headers' folders, not their libraries: those reuse the header.
        target_include_directories(${maker} PRIVATE ${PROJECT_SOURCE_DIR}/daemon/src ${PROJECT_SOURCE_DIR})
        target_link_libraries(${maker} PRIVATE Boost::headers)
        if(kind STREQUAL "test")
          target_link_libraries(${maker} PRIVATE GTest::gtest GTest::gmock)
        endif()
      endif()
      target_precompile_headers(${target} REUSE_FROM ${maker})
      target_compile_options(${target} PRIVATE -pthread)
    endif()
  endforeach()
endfunction()

# A test program without its symbol table: the long names of its templates
# are half of each program's size, and two hundred of them are most of a build
# tree's disk. The debug information stays, which gdb and addr2line read for
# names and lines. The programs themselves keep theirs (code_order_test).
function(vantor_test_program target)
  if(CMAKE_STRIP)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_STRIP} --strip-all "--keep-section=.debug_*" $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()

# vantor_add_test(NAME name [LABELS unit] SOURCES ... LIBS ... [FILTER gtest-filter] [TIMEOUT seconds])
# Each GoogleTest case becomes its own CTest test, discovered when the tests run;
# FILTER leaves out cases that another CTest test runs in a set-up of its own.
function(vantor_add_test)
  cmake_parse_arguments(T "" "NAME;FILTER;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  vantor_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  vantor_test_precompiled_header(${T_NAME})
  vantor_test_program(${T_NAME})
  # For the helpers every module's tests share (tests/support).
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  set(filter "")
  if(T_FILTER)
    set(filter TEST_FILTER ${T_FILTER})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    ${filter}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${T_NAME}."
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
