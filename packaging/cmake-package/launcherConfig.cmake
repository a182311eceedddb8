# SPDX-License-Identifier: MIT
# find_package(launcher): the stub as the imported executable launcher::launcher, and
# launcher_install() to put a copy of it beside a project's launch.sh.
#
# The stubs of several architectures may lie under one prefix (the .deb of each installs beside
# the others, and so do the .rpm files of a multilib pair); this file, the same in every package,
# picks the one that the project builds for, a project with no compiler included:
#   1. LAUNCHER_ARCH, a Debian architecture name, where the project sets it;
#   2. the stub whose multiarch triplet is CMAKE_LIBRARY_ARCHITECTURE, where an enabled
#      language has set it;
#   3. in a cross build, the stub whose CPU is CMAKE_SYSTEM_PROCESSOR, if only one installed
#      stub has that CPU;
#   4. natively, the stub whose ELF header is that of the running cmake: this machine's.
# Where it cannot tell, or that architecture's stub is not installed here, the package is not
# found, and the message says what to set. It never hands out another architecture's stub.

get_filename_component(_launcher_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

# _launcher_elf_field(HEADER OFFSET SIZE ORDER OUT): a field of the hex dump HEADER.
function(_launcher_elf_field header offset size order out)
  math(EXPR at "${offset} * 2")
  math(EXPR length "${size} * 2")
  string(SUBSTRING "${header}" ${at} ${length} bytes)
  if(order STREQUAL "LSB")
    string(REGEX MATCHALL ".." pairs "${bytes}")
    list(REVERSE pairs)
    string(JOIN "" bytes ${pairs})
  endif()
  math(EXPR value "0x${bytes}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Whether HEADER, the hex dump of an ELF file's first 64 bytes, is of a row's "64 LSB 62" or
# "32 LSB 40 MASK=VALUE".
function(_launcher_elf_is header elf out)
  set(${out} FALSE PARENT_SCOPE)
  string(LENGTH "${header}" length)
  if(length LESS 128 OR NOT header MATCHES "^7f454c46")
    return()
  endif()
  separate_arguments(elf UNIX_COMMAND "${elf}")
  list(GET elf 0 bits)
  list(GET elf 1 order)
  list(GET elf 2 machine)
  set(class 01)
  set(data 01)
  set(flags_at 36)
  if(bits EQUAL 64)
    set(class 02)
    set(flags_at 48)
  endif()
  if(order STREQUAL "MSB")
    set(data 02)
  endif()
  if(NOT header MATCHES "^7f454c46${class}${data}")
    return()
  endif()
  _launcher_elf_field("${header}" 18 2 ${order} found_machine)
  _launcher_elf_field("${header}" ${flags_at} 4 ${order} found_flags)
  if(NOT found_machine EQUAL machine)
    return()
  endif()
  list(LENGTH elf fields)
  if(fields GREATER 3)
    list(GET elf 3 flags)
    string(REPLACE "=" ";" flags "${flags}")
    list(GET flags 0 mask)
    list(GET flags 1 value)
    math(EXPR found_flags "${found_flags} & ${mask}")
    if(NOT found_flags EQUAL value)
      return()
    endif()
  endif()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# Sets ARCH_OUT and DIR_OUT to the chosen stub's architecture and its directory of CMake files,
# or WHY_OUT to why there is none.
function(_launcher_choose arch_out dir_out why_out)
  file(GLOB rows "${_launcher_prefix}/lib*/cmake/launcher/launcher-*.cmake"
       "${_launcher_prefix}/lib/*/cmake/launcher/launcher-*.cmake")
  set(installed "")
  foreach(file IN LISTS rows)
    include("${file}") # what the stub's row says: launcher_row_arch, _cpu, _multiarch, _elf
    list(APPEND installed ${launcher_row_arch})
    get_filename_component(dir_${launcher_row_arch} "${file}" DIRECTORY)
    set(cpu_${launcher_row_arch} "${launcher_row_cpu}")
    set(multiarch_${launcher_row_arch} "${launcher_row_multiarch}")
    set(elf_${launcher_row_arch} "${launcher_row_elf}")
  endforeach()
  list(JOIN installed ", " listed)
  if(NOT installed)
    set(${why_out} "no stub is installed under ${_launcher_prefix}" PARENT_SCOPE)
    return()
  endif()
  set(chosen "")
  if(LAUNCHER_ARCH)
    set(chosen ${LAUNCHER_ARCH})
    set(how "LAUNCHER_ARCH ${LAUNCHER_ARCH}")
  elseif(CMAKE_LIBRARY_ARCHITECTURE)
    set(how "the library architecture ${CMAKE_LIBRARY_ARCHITECTURE}")
    foreach(arch IN LISTS installed)
      if(multiarch_${arch} STREQUAL CMAKE_LIBRARY_ARCHITECTURE)
        set(chosen ${arch})
      endif()
    endforeach()
  elseif(CMAKE_CROSSCOMPILING)
    set(how "the processor ${CMAKE_SYSTEM_PROCESSOR}")
    foreach(arch IN LISTS installed)
      if(cpu_${arch} STREQUAL CMAKE_SYSTEM_PROCESSOR)
        list(APPEND chosen ${arch})
      endif()
    endforeach()
  else()
    set(how "this machine's ELF header (${CMAKE_COMMAND})")
    file(READ "${CMAKE_COMMAND}" header LIMIT 64 HEX)
    foreach(arch IN LISTS installed)
      _launcher_elf_is("${header}" "${elf_${arch}}" native)
      if(native)
        set(chosen ${arch})
      endif()
    endforeach()
  endif()
  list(LENGTH chosen count)
  if(count GREATER 1)
    set(${why_out} "cannot tell by ${how} which stub to bundle; set LAUNCHER_ARCH to the \
Debian name of one of those installed under ${_launcher_prefix}: ${listed}" PARENT_SCOPE)
  elseif(count EQUAL 0 OR NOT chosen IN_LIST installed)
    set(${why_out} "no stub of ${how} is installed under ${_launcher_prefix}, only: ${listed}; \
install its package, or set LAUNCHER_ARCH to one of those" PARENT_SCOPE)
  else()
    set(${arch_out} ${chosen} PARENT_SCOPE)
    set(${dir_out} "${dir_${chosen}}" PARENT_SCOPE)
  endif()
endfunction()

if(NOT TARGET launcher::launcher)
  _launcher_choose(_launcher_arch _launcher_dir _launcher_why)
  if(NOT _launcher_arch)
    set(launcher_FOUND FALSE)
    set(launcher_NOT_FOUND_MESSAGE "${_launcher_why}")
    return()
  endif()
  include("${_launcher_dir}/launcherTargets-${_launcher_arch}.cmake")
  set(launcher_ARCH ${_launcher_arch})
endif()
include("${CMAKE_CURRENT_LIST_DIR}/launcherInstall.cmake")
