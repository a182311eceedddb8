# SPDX-License-Identifier: MIT
# Every architecture the launcher is built for, one row each, keyed by its Debian name. A row
# holds only what the machine cannot be asked; the GNU and multiarch triplets come from
# dpkg-architecture, and the binfmt magic from the files of Debian's qemu-user-static.
#
#   musl   Debian's musl for it lies in /usr/lib/<musl> (package musl-dev:<arch>)
#   qemu   qemu-user's name for it: /usr/bin/qemu-<qemu>-static
#   align  the LOAD alignment that every kernel of the architecture can map: 64 KiB where its
#          page may be 16 or 64 KiB
#   name   its name outside Debian, as rpm calls it: it names the archive and the .rpm
#   elf    ELF class, byte order and machine, then FLAGSMASK=VALUE where e_flags tell the ABI
#          apart (ARM's float ABI, ppc64's ELFv2, mips's o32 or n64)
include_guard(GLOBAL)

set(LAUNCHER_ARCHITECTURE_ROWS
  # arch    musl                   qemu     align   name     elf
  "amd64    x86_64-linux-musl      x86_64   0x1000  x86_64   64 LSB 62"
  "arm64    aarch64-linux-musl     aarch64  0x10000 aarch64  64 LSB 183"
  "armhf    arm-linux-musleabihf   arm      0x1000  armv7hl  32 LSB 40 0x600=0x400"
  "armel    arm-linux-musleabi     arm      0x1000  armv5tel 32 LSB 40 0x600=0x200"
  "i386     i386-linux-musl        i386     0x1000  i686     32 LSB 3"
  "ppc64el  powerpc64le-linux-musl ppc64le  0x10000 ppc64le  64 LSB 21 0x3=0x2"
  "s390x    s390x-linux-musl       s390x    0x1000  s390x    64 MSB 22"
  "mips64el mips64el-linux-musl    mips64el 0x10000 mips64el 64 LSB 8 0xf020=0x0"
  "mipsel   mipsel-linux-musl      mipsel   0x10000 mipsel   32 LSB 8 0xf020=0x1000")

set(LAUNCHER_ARCHITECTURES "")
foreach(row IN LISTS LAUNCHER_ARCHITECTURE_ROWS)
  separate_arguments(row UNIX_COMMAND "${row}")
  list(GET row 0 arch)
  list(APPEND LAUNCHER_ARCHITECTURES ${arch})
  set(_launcher_row_${arch} "${row}")
endforeach()

# launcher_architecture(ARCH PREFIX): sets PREFIX_musl_dir, PREFIX_qemu, PREFIX_align,
# PREFIX_name, PREFIX_elf (class, order, machine and flags, space-separated), PREFIX_gnu (GNU
# triplet), PREFIX_multiarch (Debian's multiarch triplet), PREFIX_cpu (the GNU CPU) and
# PREFIX_packages (the Debian packages that cross-build it) in the caller's scope.
function(launcher_architecture arch prefix)
  if(NOT DEFINED _launcher_row_${arch})
    list(JOIN LAUNCHER_ARCHITECTURES ", " known)
    message(FATAL_ERROR "launcher: unknown architecture '${arch}'; known: ${known}")
  endif()
  set(row "${_launcher_row_${arch}}")
  list(GET row 1 musl)
  list(GET row 2 qemu)
  list(GET row 3 align)
  list(GET row 4 name)
  list(SUBLIST row 5 -1 elf)
  list(JOIN elf " " elf)
  # Without dpkg-architecture (Debian package dpkg-dev) the triplets stay empty: a native build
  # needs none, and what does (cross builds, packages) says so. Each is asked once a configure.
  find_program(LAUNCHER_DPKG_ARCHITECTURE dpkg-architecture)
  foreach(var GNU_TYPE MULTIARCH GNU_CPU)
    get_property(asked GLOBAL PROPERTY _launcher_${arch}_${var} SET)
    if(NOT asked)
      set(value "")
      if(LAUNCHER_DPKG_ARCHITECTURE)
        execute_process(COMMAND "${LAUNCHER_DPKG_ARCHITECTURE}" -a${arch} -qDEB_HOST_${var}
                        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                        RESULT_VARIABLE result)
        if(NOT result EQUAL 0 OR value STREQUAL "")
          message(FATAL_ERROR "launcher: dpkg-architecture knows no DEB_HOST_${var} for ${arch}")
        endif()
      endif()
      set_property(GLOBAL PROPERTY _launcher_${arch}_${var} "${value}")
    endif()
    get_property(${var} GLOBAL PROPERTY _launcher_${arch}_${var})
  endforeach()
  set(${prefix}_musl_dir /usr/lib/${musl} PARENT_SCOPE)
  set(${prefix}_qemu ${qemu} PARENT_SCOPE)
  set(${prefix}_align ${align} PARENT_SCOPE)
  set(${prefix}_name ${name} PARENT_SCOPE)
  set(${prefix}_elf "${elf}" PARENT_SCOPE)
  set(${prefix}_gnu ${GNU_TYPE} PARENT_SCOPE)
  set(${prefix}_multiarch ${MULTIARCH} PARENT_SCOPE)
  set(${prefix}_cpu ${GNU_CPU} PARENT_SCOPE)
  launcher_host_architecture(host)
  if(arch STREQUAL host)
    set(${prefix}_packages gcc g++ musl-tools PARENT_SCOPE)
  else()
    set(${prefix}_packages gcc-${GNU_TYPE} g++-${GNU_TYPE} musl-dev:${arch} PARENT_SCOPE)
  endif()
endfunction()

# The Debian name of the machine that runs the build, or empty where dpkg is not there.
function(launcher_host_architecture out)
  get_property(asked GLOBAL PROPERTY _launcher_host SET)
  if(NOT asked)
    find_program(LAUNCHER_DPKG dpkg)
    set(arch "")
    if(LAUNCHER_DPKG)
      execute_process(COMMAND "${LAUNCHER_DPKG}" --print-architecture OUTPUT_VARIABLE arch
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    set_property(GLOBAL PROPERTY _launcher_host "${arch}")
  endif()
  get_property(arch GLOBAL PROPERTY _launcher_host)
  set(${out} "${arch}" PARENT_SCOPE)
endfunction()

# The row a build is for: LAUNCHER_ARCH where given (our cross toolchain gives it), this machine's
# in a native build, and in someone else's cross build the row whose multiarch triplet is the
# compiler's library architecture, or failing that the one row of its CPU. Empty where none fits.
function(launcher_target_architecture out)
  set(found "")
  if(LAUNCHER_ARCH)
    set(found ${LAUNCHER_ARCH})
  elseif(NOT CMAKE_CROSSCOMPILING)
    launcher_host_architecture(found)
  else()
    set(by_cpu "")
    foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
      launcher_architecture(${arch} row)
      if(CMAKE_LIBRARY_ARCHITECTURE AND row_multiarch STREQUAL CMAKE_LIBRARY_ARCHITECTURE)
        set(found ${arch})
        break()
      elseif(row_cpu STREQUAL CMAKE_SYSTEM_PROCESSOR)
        list(APPEND by_cpu ${arch})
      endif()
    endforeach()
    list(LENGTH by_cpu count)
    if(NOT found AND count EQUAL 1)
      set(found ${by_cpu})
    endif()
  endif()
  if(NOT found IN_LIST LAUNCHER_ARCHITECTURES)
    set(found "")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# launcher_emulation(ARCH QEMU_OUT BINFMT_OUT): how this machine runs ARCH's executables. Both
# empty: natively, as Debian's qemu-user-static ships no binfmt entry for what the host runs
# itself (amd64 runs i386). Otherwise the static emulator and the binfmt file that gives its magic
# and mask; an entry set to NOTFOUND when qemu-user-static is missing.
function(launcher_emulation arch qemu_out binfmt_out)
  launcher_host_architecture(host)
  launcher_architecture(${arch} row)
  set(qemu "")
  set(binfmt "")
  if(NOT arch STREQUAL host)
    set(binfmt NOTFOUND)
    foreach(file /usr/lib/binfmt.d/qemu-${row_qemu}.conf /usr/share/binfmts/qemu-${row_qemu})
      if(EXISTS "${file}")
        set(binfmt "${file}")
        break()
      endif()
    endforeach()
    set(qemu /usr/bin/qemu-${row_qemu}-static)
    if(NOT EXISTS "${qemu}")
      set(qemu NOTFOUND)
    elseif(NOT binfmt)
      # The emulator is there but registers nothing for this host: the kernel runs it itself.
      set(qemu "")
      set(binfmt "")
    endif()
  endif()
  set(${qemu_out} "${qemu}" PARENT_SCOPE)
  set(${binfmt_out} "${binfmt}" PARENT_SCOPE)
endfunction()

# launcher_missing_packages(ARCH OUT [EMULATED]): the Debian packages that this machine lacks to
# build ARCH's launcher (its cross compilers and musl) and, with EMULATED, to run it.
function(launcher_missing_packages arch out)
  launcher_architecture(${arch} row)
  set(missing "")
  find_program(LAUNCHER_${arch}_CC ${row_gnu}-gcc)
  find_program(LAUNCHER_${arch}_CXX ${row_gnu}-g++)
  if(NOT LAUNCHER_${arch}_CC OR NOT LAUNCHER_${arch}_CXX OR NOT EXISTS
                                                            "${row_musl_dir}/musl-gcc.specs")
    list(APPEND missing ${row_packages})
  endif()
  if(ARGN STREQUAL "EMULATED")
    launcher_emulation(${arch} qemu binfmt)
    if(qemu STREQUAL "NOTFOUND" OR binfmt STREQUAL "NOTFOUND")
      list(APPEND missing qemu-user-static)
    endif()
  endif()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# `cmake -P cmake/architectures.cmake` prints the Debian name of every row, one a line, for
# `dpkg --add-architecture`; with -DLAUNCHER_PRINT=packages, the Debian packages that build them;
# with -DLAUNCHER_PRINT=rows, every row as the table gives it.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
    set(lines ${arch})
    if(LAUNCHER_PRINT STREQUAL "rows")
      list(JOIN _launcher_row_${arch} " " lines)
    elseif(LAUNCHER_PRINT STREQUAL "packages")
      launcher_architecture(${arch} row)
      set(lines ${row_packages})
    endif()
    foreach(line IN LISTS lines)
      execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${line}")
    endforeach()
  endforeach()
endif()
