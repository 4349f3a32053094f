# SPDX-FileCopyrightText: 2026 The dulo517 authors
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds that measure and harden the tester, each off by default and turned on
# by the script that needs it (scripts/test, scripts/fuzz,
# scripts/bench), each in a build folder of its own.

# AddressSanitizer and UndefinedBehaviorSanitizer on everything built here.
# The first report ends the program, so a test cannot pass over one.
option(DULO517_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(DULO517_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# libFuzzer targets under fuzz/. libFuzzer comes with clang only.
option(DULO517_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(DULO517_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR
      "DULO517_FUZZ needs clang, for libFuzzer; this build uses ${CMAKE_CXX_COMPILER_ID} "
      "(${CMAKE_CXX_COMPILER}). Configure a fresh build folder with "
      "-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang, as scripts/fuzz does.")
  endif()
  # Coverage feedback from the code under test; the fuzz targets add the
  # fuzzer's own main when they link.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Google Benchmark timings of the port path, under bench/.
option(DULO517_BENCHMARKS "Build the Google Benchmark programs" OFF)
if(DULO517_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
