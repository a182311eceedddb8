# SPDX-License-Identifier: MIT
# Cross build for aarch64 Linux with Debian's cross compilers (gcc-aarch64-linux-gnu,
# g++-aarch64-linux-gnu); the launcher is linked against Debian's arm64 musl (musl-dev:arm64,
# after `dpkg --add-architecture arm64`), found through its specs file by the build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

foreach(lang C CXX)
  set(driver aarch64-linux-gnu-gcc)
  if(lang STREQUAL "CXX")
    set(driver aarch64-linux-gnu-g++)
  endif()
  find_program(CMAKE_${lang}_COMPILER ${driver})
  if(NOT CMAKE_${lang}_COMPILER)
    message(FATAL_ERROR "the aarch64 build needs ${driver} "
                        "(Debian packages gcc-aarch64-linux-gnu and g++-aarch64-linux-gnu)")
  endif()
endforeach()

# Programs are the build machine's; headers and libraries the target's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
