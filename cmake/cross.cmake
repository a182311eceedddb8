# SPDX-License-Identifier: MIT
# Cross build for one row of cmake/architectures.cmake, named by -DLAUNCHER_ARCH=<Debian name>,
# with Debian's cross compilers (gcc-<triplet>, g++-<triplet>); the launcher is linked against
# Debian's musl for that architecture (musl-dev:<arch>, after `dpkg --add-architecture <arch>`),
# or against the one that LAUNCHER_MUSL_ROOT names, which the release builds from Debian's source
# for the rows that need their own (packaging/musl/).
include("${CMAKE_CURRENT_LIST_DIR}/architectures.cmake")
if(NOT LAUNCHER_ARCH)
  list(JOIN LAUNCHER_ARCHITECTURES ", " known)
  message(FATAL_ERROR "cross.cmake: the toolchain needs -DLAUNCHER_ARCH=<one of: ${known}>")
endif()
# try_compile projects read this file again, and need the architecture too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LAUNCHER_ARCH)
launcher_architecture(${LAUNCHER_ARCH} cross)
if(NOT cross_gnu)
  message(FATAL_ERROR "cross.cmake: the ${LAUNCHER_ARCH} build needs dpkg-architecture: install "
                      "the Debian package dpkg-dev")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_cpu})
foreach(lang C CXX)
  set(driver ${cross_gnu}-gcc)
  if(lang STREQUAL "CXX")
    set(driver ${cross_gnu}-g++)
  endif()
  find_program(CMAKE_${lang}_COMPILER ${driver})
  if(NOT CMAKE_${lang}_COMPILER)
    list(JOIN cross_packages " " packages)
    message(FATAL_ERROR "cross.cmake: the ${LAUNCHER_ARCH} build needs ${driver}: install the "
                        "Debian packages ${packages} (after `dpkg --add-architecture "
                        "${LAUNCHER_ARCH}`)")
  endif()
endforeach()

# Programs are the build machine's; headers and libraries the target's.
set(CMAKE_FIND_ROOT_PATH /usr/${cross_gnu})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
