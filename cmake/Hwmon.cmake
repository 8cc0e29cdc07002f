# Project-wide compile settings and small helpers shared by every folder.

add_compile_options(-Wall -Wextra)

# HWMON_DEBUG_INFO=lines: debug information of line tables and function
# names only (-g1) where the build type asks for -g: backtraces, debuggers'
# stacks and the sanitizers' reports keep file and line, and the tree
# compiles and links in far less time; variables and types are left out.
# scripts/test builds its trees so. "full" (the default): the build type's
# own -g.
set(HWMON_DEBUG_INFO full CACHE STRING "Debug information: full or lines")
set_property(CACHE HWMON_DEBUG_INFO PROPERTY STRINGS full lines)
if(HWMON_DEBUG_INFO STREQUAL "lines")
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
elseif(NOT HWMON_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "HWMON_DEBUG_INFO is full or lines, not ${HWMON_DEBUG_INFO}")
endif()

# HWMON_LINKER: the linker the compiler driver runs (-fuse-ld=), e.g. lld,
# which links the many test programs several times faster than the
# default. Empty (the default): the compiler's own choice.
set(HWMON_LINKER "" CACHE STRING "Linker for -fuse-ld= (e.g. lld); empty: the default")
if(HWMON_LINKER)
    add_link_options(-fuse-ld=${HWMON_LINKER})
endif()

if(HWMON_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    add_compile_definitions(HWMON_SANITIZE=1)
endif()

# hwmon_test_code(<target>...)
#
# Test code is compiled without optimisation: it is built far more often
# than it runs long, and -O0 compiles it in about half the time. The code
# under test keeps the build type's flags.
function(hwmon_test_code)
    foreach(target ${ARGN})
        target_compile_options(${target} PRIVATE -O0)
    endforeach()
endfunction()

# Every test program's sources start from one precompiled header of
# GoogleTest and GoogleMock (hwmon_test_pch), which saves parsing them
# again in each of the many test files. Off by default where a compiler
# launcher (ccache) is set: a cache that cannot key a precompiled header
# would compile every test file again after each change.
if(CMAKE_CXX_COMPILER_LAUNCHER OR NOT "$ENV{CMAKE_CXX_COMPILER_LAUNCHER}" STREQUAL "")
    set(pch_default OFF)
else()
    set(pch_default ON)
endif()
option(HWMON_TEST_PCH "Precompile the test framework's headers once for every test" ${pch_default})

# hwmon_test_precompiled_headers(): the target whose precompiled header the
# test programs reuse (after find_package(GTest)). Its flags are every
# test program's: an executable, test code, GoogleTest.
function(hwmon_test_precompiled_headers)
    if(NOT HWMON_TEST_PCH)
        return()
    endif()
    add_executable(hwmon_test_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    hwmon_test_code(hwmon_test_pch)
    target_link_libraries(hwmon_test_pch PRIVATE GTest::gmock GTest::gtest)
    target_precompile_headers(hwmon_test_pch PRIVATE
        <gtest/gtest.h> <gmock/gmock.h>
        <algorithm> <chrono> <cstdint> <cstring> <fstream> <functional> <map>
        <memory> <sstream> <string> <thread> <vector>)
endfunction()

# hwmon_add_test(<name> SOURCES <src>... [LIBS <lib>...] [LABELS <label>...]
#                [RESOURCE_LOCK <lock>...] [TIMEOUT <seconds>])
#
# Builds one GoogleTest executable and registers its cases with CTest.
# Every test runs with HWMON_BUILD_DIR pointing at the build tree, so a test
# can find the programs and modules it starts (bin/, lib/); see also
# hwmon_testing::buildPath() and sourcePath().
function(hwmon_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
    if(NOT HWMON_BUILD_TESTS)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    hwmon_test_code(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    if(TARGET hwmon_test_pch)
        target_precompile_headers(${name} REUSE_FROM hwmon_test_pch)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # One variable only: a list value would not survive test discovery.
    # The source tree is compiled into the test helpers.
    set(props ENVIRONMENT "HWMON_BUILD_DIR=${PROJECT_BINARY_DIR}")
    if(T_LABELS)
        list(APPEND props LABELS "${T_LABELS}")
    endif()
    if(T_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ${props} TIMEOUT ${T_TIMEOUT})
endfunction()
