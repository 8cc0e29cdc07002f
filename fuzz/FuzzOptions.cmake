# The fuzz tree: -DHWMON_FUZZ=ON with clang builds every library with
# coverage instrumentation and the address and undefined-behaviour
# sanitizers, and fuzz/ adds the libFuzzer targets and their short runs as
# CTest tests (label "fuzz"). Included from the top-level CMakeLists.txt
# before any folder, so the flags reach every library the targets link.
#
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHWMON_FUZZ=ON -DHWMON_BUILD_TESTS=OFF
#   cmake --build build-fuzz --target fuzz_targets
#   ctest --test-dir build-fuzz -L fuzz            # or scripts/fuzz [TARGET] [SECONDS]
#
# scripts/test's sanitizer tree (build-asan) turns it on together with the
# tests and HWMON_SANITIZE: the tests then run instrumented, which costs
# little, and the short fuzz runs need no tree of their own.
option(HWMON_FUZZ "Build the libFuzzer targets of fuzz/ (clang only)" OFF)

if(HWMON_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "HWMON_FUZZ needs clang: configure a fresh tree with "
                            "CC=clang CXX=clang++ (found ${CMAKE_CXX_COMPILER_ID})")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    add_compile_definitions(HWMON_FUZZ=1)
    # The fuzz runs are tests of this tree even when the unit tests are off.
    enable_testing()
endif()
