# Shared settings for every target of our own.
function(vantor_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic)
  # g++ 12 at -O2 pairs Asio's coroutine frame allocation with the wrong
  # delete wherever such frames are inlined: a false alarm in every coroutine
  # file. The ASan build still catches a real mismatch at run time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-mismatched-new-delete)
  endif()
  if(VANTOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PUBLIC BOOST_ASIO_SEPARATE_COMPILATION BOOST_ASIO_NO_DEPRECATED)
  # A program loads only the libraries it uses: each costs start-up time.
  target_link_options(${target} PRIVATE -Wl,--as-needed)
endfunction()

# GoogleTest and GoogleMock, parsed once for every test program instead of
# once per test source: a precompiled header that the tests reuse.
function(vantor_test_precompiled_header target)
  if(NOT TARGET vantor_test_pch)
    add_library(vantor_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    vantor_target_defaults(vantor_test_pch)
    target_link_libraries(vantor_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(vantor_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    target_compile_options(vantor_test_pch PRIVATE -pthread)
  endif()
  target_precompile_headers(${target} REUSE_FROM vantor_test_pch)
  # The header is used only where it was made with the same macros: some
  # tests' libraries (GLib's) add -pthread, so every test has it.
  target_compile_options(${target} PRIVATE -pthread)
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
