# SPDX-License-Identifier: MIT
# Toolchain file: the tool built against musl with Debian's musl-tools.
#
#   cmake -S . -B build-musl --toolchain cmake/musl.cmake -DBUILD_TESTING=OFF
#
# musl-tools gives musl's C headers and libraries and a specs file for gcc,
# not a C++ compiler of its own.  The tool calls no code of libstdc++ and
# throws nothing, so it is compiled with the system's g++ against
# libstdc++'s headers (which are only templates and inline functions here)
# and musl's C headers instead of glibc's, and linked statically through
# musl-gcc's specs.  libstdc++'s configuration header asks the C library's
# version through __GLIBC_PREREQ, which musl does not define: here every
# such question is answered "no".  .ci/musl checks that the program links
# no libstdc++ code.
set(CMAKE_SYSTEM_NAME Linux)

if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER g++)
endif()

# The gcc this g++ belongs to: its triple (x86_64-linux-gnu), its version,
# and the folder of its own headers (SSE2's among them).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                OUTPUT_VARIABLE musl_triplet_gnu OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpversion
                OUTPUT_VARIABLE musl_version_gcc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE musl_en_tetes_gcc OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "-gnu.*$" "-musl" musl_triplet "${musl_triplet_gnu}")
string(REGEX REPLACE "\\..*$" "" musl_version_gcc "${musl_version_gcc}")

set(musl_specs /usr/lib/${musl_triplet}/musl-gcc.specs)
set(musl_en_tetes /usr/include/${musl_triplet})
if(NOT EXISTS ${musl_specs} OR NOT EXISTS ${musl_en_tetes}/stdio_ext.h)
  message(FATAL_ERROR "musl not found for ${musl_triplet} "
                      "(${musl_specs}): install musl-tools")
endif()
set(musl_cxx /usr/include/c++/${musl_version_gcc})
if(NOT EXISTS ${musl_cxx}/cstdio)
  message(FATAL_ERROR "libstdc++'s headers not found in ${musl_cxx}")
endif()

# libstdc++'s headers first, since they include the C headers with
# #include_next; then gcc's own, then musl's.
string(JOIN " " musl_options_cxx
  -nostdinc
  -isystem ${musl_cxx}
  -isystem /usr/include/${musl_triplet_gnu}/c++/${musl_version_gcc}
  -isystem ${musl_cxx}/backward
  -isystem ${musl_en_tetes_gcc}
  -isystem ${musl_en_tetes}
  "'-D__GLIBC_PREREQ(majeure,mineure)=0'")
set(CMAKE_CXX_FLAGS_INIT "${musl_options_cxx}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-specs=${musl_specs} -static")

# Nothing of the build machine's own libraries is looked for.
set(CMAKE_FIND_ROOT_PATH /usr/lib/${musl_triplet} ${musl_en_tetes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
