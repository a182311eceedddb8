# SPDX-License-Identifier: MIT
# The project's facts, each written once: its version and settings, the Debian packages that
# build and test it, and every architecture it is built for, one row each, keyed by its Debian
# name, with the names of its packages and where each layout installs it. A row holds only what
# the machine cannot be asked; the GNU and multiarch triplets come from dpkg-architecture, and
# the binfmt magic from the files of Debian's qemu-user-static.
#
#   musl   Debian's musl for it lies in /usr/lib/<musl> (package musl-dev:<arch>); "source"
#          where Debian ships none, and the build makes it from Debian's musl source package
#          (cmake/musl.cmake), of the same version
#   qemu   qemu-user's name for it: /usr/bin/qemu-<qemu>-static
#   align  the LOAD alignment that every kernel of the architecture can map: 64 KiB where its
#          page may be 16 or 64 KiB
#   name   its name outside Debian, as rpm calls it: it names the archive and the .rpm
#   image  its platform in the container image's index, after linux/: architecture[/variant]
#   elf    ELF class, byte order and machine, then FLAGSMASK=VALUE where e_flags tell the ABI
#          apart (ARM's EABI version and float ABI, ppc64's ELFv2, mips's o32 or n64)
#
# `cmake -P cmake/architectures.cmake` answers questions about them; see the end of this file.
include_guard(GLOBAL)
cmake_policy(VERSION 3.25)

set(LAUNCHER_VERSION 1.0.0)
# Who publishes the packages, where users find the project, where the release directory is
# published as it is (any static web server, or file:) and the name its container image is
# pushed under: set them when configuring (-DLAUNCHER_HOMEPAGE=... and so on); the packages, the
# repository files and the README's lines name them. The key that signs a release is the
# maintainer's, named by fingerprint (-DLAUNCHER_SIGNING_KEY=..., from the maintainer's
# GNUPGHOME); without one the release is unsigned and says so.
foreach(setting "LAUNCHER_HOMEPAGE=https://launcher.example/"
                "LAUNCHER_MAINTAINER=the launcher authors <authors@launcher.example>"
                "LAUNCHER_RELEASE_URL=https://launcher.example/release"
                "LAUNCHER_IMAGE=launcher.example/launcher")
  string(FIND "${setting}" "=" at)
  string(SUBSTRING "${setting}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${setting}" ${at} -1 value)
  if(NOT DEFINED ${name})
    set(${name} "${value}")
  endif()
endforeach()
# The release's own files beside the packages: the public key (.pgp binary, .asc armoured), the
# container image as one OCI archive, and the apt repository's suite.
set(LAUNCHER_KEYRING launcher-archive-keyring)
set(LAUNCHER_IMAGE_ARCHIVE launcher-${LAUNCHER_VERSION}-oci.tar)
set(LAUNCHER_APT_SUITE stable)

# The Debian packages: to build the launcher and run the demo; to run the tests, the benchmark
# and the package checks; to make a release (signed, with its repositories and image); and,
# besides each foreign row's own, to run the foreign rows.
set(LAUNCHER_PACKAGES_BUILD cmake make gcc g++ musl-tools dpkg-dev)
set(LAUNCHER_PACKAGES_TEST libgtest-dev libbenchmark-dev lintian git pkgconf binutils rpm rpmlint
                           cpio meson ninja-build sqv dnf mmdebstrap skopeo podman busybox-static
                           jq)
set(LAUNCHER_PACKAGES_RELEASE gpg apt-utils createrepo-c buildah xz-utils)
set(LAUNCHER_PACKAGES_EMULATION qemu-user-static)

set(LAUNCHER_ARCHITECTURE_ROWS
  # arch    musl                   qemu     align   name     image    elf
  "amd64    x86_64-linux-musl      x86_64   0x1000  x86_64   amd64    64 LSB 62"
  "arm64    aarch64-linux-musl     aarch64  0x10000 aarch64  arm64/v8 64 LSB 183"
  "armhf    arm-linux-musleabihf   arm      0x1000  armv7hl  arm/v7   32 LSB 40 0xff000600=0x05000400"
  "armel    arm-linux-musleabi     arm      0x1000  armv5tel arm/v5   32 LSB 40 0xff000600=0x05000200"
  "i386     i386-linux-musl        i386     0x1000  i686     386      32 LSB 3"
  "ppc64el  powerpc64le-linux-musl ppc64le  0x10000 ppc64le  ppc64le  64 LSB 21 0x3=0x2"
  "s390x    s390x-linux-musl       s390x    0x1000  s390x    s390x    64 MSB 22"
  "mips64el mips64el-linux-musl    mips64el 0x10000 mips64el mips64le 64 LSB 8 0xf020=0x0"
  "mipsel   mipsel-linux-musl      mipsel   0x10000 mipsel   mipsle   32 LSB 8 0xf020=0x1000"
  "riscv64  source                 riscv64  0x1000  riscv64  riscv64  64 LSB 243 0x6=0x4")

set(LAUNCHER_ARCHITECTURES "")
foreach(row IN LISTS LAUNCHER_ARCHITECTURE_ROWS)
  separate_arguments(row UNIX_COMMAND "${row}")
  list(GET row 0 arch)
  list(APPEND LAUNCHER_ARCHITECTURES ${arch})
  set(_launcher_row_${arch} "${row}")
endforeach()

# launcher_architecture(ARCH PREFIX) sets, in the caller's scope:
#   PREFIX_musl_dir PREFIX_qemu PREFIX_align PREFIX_name PREFIX_image   the row's columns
#   PREFIX_musl_source   whether its musl is built here; PREFIX_musl_dir is then empty unless
#                   LAUNCHER_MUSL_ROOT says where it was built
#   PREFIX_musl_copyright   musl's copyright notice, as the musl that the stub links has it
#   PREFIX_elf      class, order, machine and flags, space-separated
#   PREFIX_bits     32 or 64
#   PREFIX_gnu PREFIX_multiarch PREFIX_cpu   GNU triplet, Debian multiarch triplet, GNU CPU
#   PREFIX_packages the Debian packages that build it here
#   PREFIX_tarball PREFIX_deb PREFIX_rpm    the file names of its packages
#   PREFIX_sbom     the file name of its software bill of materials (CycloneDX JSON)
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
  list(GET row 5 image)
  list(GET row 6 bits)
  list(SUBLIST row 6 -1 elf)
  list(JOIN elf " " elf)
  launcher_dpkg_architecture(${arch} triplets)
  # A musl built here (LAUNCHER_MUSL_ROOT, as cmake/musl.cmake installs it) serves any row.
  set(musl_source FALSE)
  if(musl STREQUAL "source")
    set(musl_source TRUE)
  endif()
  set(${prefix}_musl_source ${musl_source} PARENT_SCOPE)
  if(LAUNCHER_MUSL_ROOT)
    set(${prefix}_musl_dir "${LAUNCHER_MUSL_ROOT}/lib" PARENT_SCOPE)
    set(${prefix}_musl_copyright "${LAUNCHER_MUSL_ROOT}/copyright" PARENT_SCOPE)
  elseif(musl_source)
    set(${prefix}_musl_dir "" PARENT_SCOPE)
    set(${prefix}_musl_copyright "" PARENT_SCOPE)
  else()
    set(${prefix}_musl_dir /usr/lib/${musl} PARENT_SCOPE)
    set(${prefix}_musl_copyright /usr/share/doc/musl-dev/copyright PARENT_SCOPE)
  endif()
  set(${prefix}_qemu ${qemu} PARENT_SCOPE)
  set(${prefix}_align ${align} PARENT_SCOPE)
  set(${prefix}_name ${name} PARENT_SCOPE)
  set(${prefix}_image ${image} PARENT_SCOPE)
  set(${prefix}_elf "${elf}" PARENT_SCOPE)
  set(${prefix}_bits ${bits} PARENT_SCOPE)
  set(${prefix}_gnu "${triplets_GNU_TYPE}" PARENT_SCOPE)
  set(${prefix}_multiarch "${triplets_MULTIARCH}" PARENT_SCOPE)
  set(${prefix}_cpu "${triplets_GNU_CPU}" PARENT_SCOPE)
  launcher_host_architecture(host)
  if(arch STREQUAL host)
    set(${prefix}_packages ${LAUNCHER_PACKAGES_BUILD} PARENT_SCOPE)
  else()
    set(packages gcc-${triplets_GNU_TYPE} g++-${triplets_GNU_TYPE})
    if(NOT musl_source)
      list(APPEND packages musl-dev:${arch})
    endif()
    set(${prefix}_packages ${packages} PARENT_SCOPE)
  endif()
  set(${prefix}_tarball launcher-${LAUNCHER_VERSION}-linux-${name}.tar.gz PARENT_SCOPE)
  set(${prefix}_deb launcher_${LAUNCHER_VERSION}_${arch}.deb PARENT_SCOPE)
  set(${prefix}_rpm launcher-${LAUNCHER_VERSION}-1.${name}.rpm PARENT_SCOPE)
  set(${prefix}_sbom launcher-${LAUNCHER_VERSION}-linux-${name}.cdx.json PARENT_SCOPE)
endfunction()

# launcher_musl_version(ARCH OUT): the Debian version of the musl that ARCH's stub links: the
# one built here (LAUNCHER_MUSL_ROOT), or musl-dev:ARCH's.
function(launcher_musl_version arch out)
  if(LAUNCHER_MUSL_ROOT)
    file(STRINGS "${LAUNCHER_MUSL_ROOT}/version" version LIMIT_COUNT 1)
  else()
    execute_process(COMMAND dpkg-query -W -f=\${Version} "musl-dev:${arch}"
                    OUTPUT_VARIABLE version ERROR_QUIET)
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

# launcher_dpkg_architecture(ARCH PREFIX): PREFIX_GNU_TYPE, PREFIX_MULTIARCH and PREFIX_GNU_CPU
# as dpkg-architecture gives them, asked once a run. Without dpkg-architecture (Debian package
# dpkg-dev) they stay empty: a native build needs none, and what does (cross builds, packages)
# says so.
function(launcher_dpkg_architecture arch prefix)
  get_property(asked GLOBAL PROPERTY _launcher_${arch}_dpkg SET)
  if(NOT asked)
    find_program(LAUNCHER_DPKG_ARCHITECTURE dpkg-architecture)
    set(lines "")
    if(LAUNCHER_DPKG_ARCHITECTURE)
      execute_process(COMMAND "${LAUNCHER_DPKG_ARCHITECTURE}" -a${arch} OUTPUT_VARIABLE lines
                      ERROR_QUIET RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "launcher: dpkg-architecture does not know ${arch}")
      endif()
    endif()
    set_property(GLOBAL PROPERTY _launcher_${arch}_dpkg "${lines}")
  endif()
  get_property(lines GLOBAL PROPERTY _launcher_${arch}_dpkg)
  foreach(var GNU_TYPE MULTIARCH GNU_CPU)
    set(value "")
    if(lines MATCHES "(^|\n)DEB_HOST_${var}=([^\n]*)")
      set(value "${CMAKE_MATCH_2}")
    endif()
    set(${prefix}_${var} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

# launcher_layout(ARCH LAYOUT PREFIX): where LAYOUT installs ARCH's files, relative to the
# install prefix: PREFIX_stubdir (the stub's directory) and PREFIX_libdir (below it
# cmake/launcher/ with the row's imported target, and pkgconfig/launcher.pc). What no row owns
# (the package's entry point in share/cmake/launcher/, the documents) is the same in all.
#   archive    relocatable, one architecture: libexec/launcher/, lib/
#   multiarch  Debian's, so that every architecture installs side by side: lib/<triplet>/
#   rpm        Fedora's, so that multilib pairs install side by side: its libdir, lib64 or lib
function(launcher_layout arch layout prefix)
  launcher_architecture(${arch} row)
  if(layout STREQUAL "archive")
    set(stubdir libexec/launcher)
    set(libdir lib)
  elseif(layout STREQUAL "multiarch")
    set(libdir lib/${row_multiarch})
    set(stubdir ${libdir}/launcher)
  elseif(layout STREQUAL "rpm")
    set(libdir lib)
    if(row_bits EQUAL 64)
      set(libdir lib64)
    endif()
    set(stubdir ${libdir}/launcher)
  else()
    message(FATAL_ERROR "launcher: no install layout '${layout}'")
  endif()
  set(${prefix}_stubdir ${stubdir} PARENT_SCOPE)
  set(${prefix}_libdir ${libdir} PARENT_SCOPE)
endfunction()
set(LAUNCHER_LAYOUTS archive multiarch rpm)

# launcher_source_epoch(SOURCE_DIR OUT): the time that the packages and the manual page give, in
# seconds: SOURCE_DATE_EPOCH where it is set, otherwise the last commit's; empty outside a git
# checkout.
function(launcher_source_epoch source_dir out)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]*$")
    message(FATAL_ERROR "launcher: SOURCE_DATE_EPOCH must be a number of seconds, not '${epoch}'")
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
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

# _launcher_bytes(VAR ORDER VALUE SIZE...): appends each VALUE as SIZE bytes in byte order ORDER
# (LSB or MSB) to VAR, as printf's octal escapes.
function(_launcher_bytes var order)
  set(text "${${var}}")
  while(ARGN)
    list(POP_FRONT ARGN value size)
    set(bytes "")
    foreach(i RANGE 1 ${size})
      math(EXPR byte "${value} & 255")
      math(EXPR value "${value} >> 8")
      math(EXPR high "${byte} >> 6")
      math(EXPR middle "(${byte} >> 3) & 7")
      math(EXPR low "${byte} & 7")
      if(order STREQUAL "MSB")
        set(bytes "\\${high}${middle}${low}${bytes}")
      else()
        string(APPEND bytes "\\${high}${middle}${low}")
      endif()
    endforeach()
    string(APPEND text "${bytes}")
  endwhile()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# launcher_run(SCRIPT COMMAND...): runs COMMAND quietly, and stops the build script SCRIPT with
# what it printed where it fails.
function(launcher_run script)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${script}: '${command}' failed (${result}): ${output}")
  endif()
endfunction()

# launcher_signing_key(KEY EPOCH OUT): OUT is KEY, a release key's fingerprint, in capitals, or
# empty for none; stops unless GNUPGHOME holds its secret key, made no later than EPOCH (gpg
# makes no signature older than its key), that signs deterministically (RSA or EdDSA: an ECDSA
# or DSA signature differs each time, and the release would with it). Sets GPG to gpg.
function(launcher_signing_key key epoch out)
  string(TOUPPER "${key}" key)
  set(${out} "${key}" PARENT_SCOPE)
  if(key STREQUAL "")
    return()
  endif()
  string(LENGTH "${key}" length)
  if(NOT key MATCHES "^[0-9A-F]+$" OR NOT length MATCHES "^(40|64)$")
    message(FATAL_ERROR "launcher: LAUNCHER_SIGNING_KEY is '${key}', not the full fingerprint of "
                        "a key (40 or 64 hex digits without spaces, as gpg --with-colons gives it)")
  endif()
  find_program(GPG gpg)
  if(NOT GPG)
    message(FATAL_ERROR "launcher: a signed release needs gpg (Debian package gpg)")
  endif()
  execute_process(COMMAND "${GPG}" --batch --with-colons --list-secret-keys "${key}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT listing MATCHES "(^|\n)sec:[^:]*:[^:]*:[^:]*:[^:]*:([0-9]+):")
    message(FATAL_ERROR "launcher: GNUPGHOME ($ENV{GNUPGHOME}) holds no secret key ${key}; set "
                        "GNUPGHOME to the keyring that holds the release key")
  endif()
  if(CMAKE_MATCH_2 GREATER epoch)
    message(FATAL_ERROR "launcher: key ${key} was made after the commit (${CMAKE_MATCH_2} > "
                        "${epoch}); a signature cannot be older than its key")
  endif()
  # Every key of it that can sign: sec or ssb, algorithm (field 4), capabilities (field 12).
  string(REGEX MATCHALL "(^|\n)(sec|ssb):[^:]*:[^:]*:[0-9]+:[^\n]*" keys "${listing}")
  foreach(line IN LISTS keys)
    string(REPLACE ":" ";" fields "${line}")
    list(GET fields 3 algorithm)
    list(GET fields 11 usage)
    if(usage MATCHES "s" AND NOT algorithm MATCHES "^(1|3|22)$")
      message(FATAL_ERROR "launcher: key ${key} signs with OpenPGP algorithm ${algorithm}, whose "
                          "signatures differ each time; sign releases with an RSA or Ed25519 key")
    endif()
  endforeach()
endfunction()

# launcher_script_needs(SCRIPT NAME...): stops the build script SCRIPT.cmake where a -DNAME=...
# it needs is missing; each is run by the target of its name.
function(launcher_script_needs script)
  foreach(name IN LISTS ARGN)
    if("${${name}}" STREQUAL "")
      message(FATAL_ERROR "${script}: -D${name}=... is missing; this script is run by the "
                          "${script} target")
    endif()
  endforeach()
endfunction()

# launcher_runs_natively(ARCH OUT): whether this machine's kernel itself runs ARCH's executables,
# asked of the kernel: a header-only executable of the row's class, byte order, machine and ABI
# flags, whose one segment starts at code that faults. A kernel that cannot run it refuses the
# exec; one that can starts it, and it dies of a signal. An emulator that this machine's
# binfmt_misc registers for the row does not count: the kernel only hands the file on.
function(launcher_runs_natively arch out)
  get_property(asked GLOBAL PROPERTY _launcher_${arch}_native SET)
  if(asked)
    get_property(native GLOBAL PROPERTY _launcher_${arch}_native)
    set(${out} ${native} PARENT_SCOPE)
    return()
  endif()
  launcher_architecture(${arch} row)
  separate_arguments(elf UNIX_COMMAND "${row_elf}")
  list(GET elf 1 order)
  list(GET elf 2 machine)
  set(flags 0)
  if(row_elf MATCHES "=(0x[0-9a-f]+)$")
    set(flags ${CMAKE_MATCH_1})
  endif()
  set(native FALSE)
  set(registered /proc/sys/fs/binfmt_misc/qemu-${row_qemu})
  if(EXISTS "${registered}")
    file(STRINGS "${registered}" state LIMIT_COUNT 1)
  endif()
  if(NOT state STREQUAL "enabled")
    set(wide 0)
    set(class 1)
    if(row_bits EQUAL 64)
      set(wide 1)
      set(class 2)
    endif()
    math(EXPR word "4 + 4 * ${wide}")
    math(EXPR ehsize "52 + 12 * ${wide}")
    math(EXPR phentsize "32 + 24 * ${wide}")
    math(EXPR size "${ehsize} + ${phentsize}")
    set(base 0x10000)
    math(EXPR entry "${base} + ${size}")
    set(data 1)
    if(order STREQUAL "MSB")
      set(data 2)
    endif()
    set(image "\\177ELF")
    _launcher_bytes(image ${order} ${class} 1 ${data} 1 1 1 0 9)
    _launcher_bytes(image ${order} 2 2 ${machine} 2 1 4 ${entry} ${word} ${ehsize} ${word}
                    0 ${word} ${flags} 4 ${ehsize} 2 ${phentsize} 2 1 2 0 2 0 2 0 2)
    # PT_LOAD, read+execute: ELF64 puts p_flags after p_type, ELF32 after p_memsz.
    if(wide)
      _launcher_bytes(image ${order} 1 4 5 4)
    else()
      _launcher_bytes(image ${order} 1 4)
    endif()
    _launcher_bytes(image ${order} 0 ${word} ${base} ${word} ${base} ${word} ${size} ${word}
                    ${size} ${word})
    if(NOT wide)
      _launcher_bytes(image ${order} 5 4)
    endif()
    _launcher_bytes(image ${order} ${row_align} ${word})
    set(file "${CMAKE_BINARY_DIR}/CMakeFiles/launcher-runs-${arch}")
    execute_process(COMMAND printf "${image}" OUTPUT_FILE "${file}")
    file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    # A refused exec is reported as 127; a started one dies of a signal.
    execute_process(COMMAND "${file}" RESULT_VARIABLE result TIMEOUT 10 OUTPUT_QUIET ERROR_QUIET)
    if(NOT result MATCHES "^[0-9]+$")
      set(native TRUE)
    endif()
  endif()
  set_property(GLOBAL PROPERTY _launcher_${arch}_native ${native})
  set(${out} ${native} PARENT_SCOPE)
endfunction()

# launcher_emulation(ARCH QEMU_OUT BINFMT_OUT): how this machine runs ARCH's executables. Both
# empty: natively. Otherwise the static emulator and the binfmt file that gives its magic and
# mask; an entry set to NOTFOUND when qemu-user-static is missing.
function(launcher_emulation arch qemu_out binfmt_out)
  launcher_runs_natively(${arch} native)
  set(qemu "")
  set(binfmt "")
  if(NOT native)
    launcher_architecture(${arch} row)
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
  # A musl built here is the build's to make; a Debian one must be installed.
  if(NOT LAUNCHER_${arch}_CC OR NOT LAUNCHER_${arch}_CXX
     OR (NOT row_musl_source AND NOT EXISTS "${row_musl_dir}/musl-gcc.specs"))
    list(APPEND missing ${row_packages})
  endif()
  if(ARGN STREQUAL "EMULATED")
    launcher_emulation(${arch} qemu binfmt)
    if(qemu STREQUAL "NOTFOUND" OR binfmt STREQUAL "NOTFOUND")
      list(APPEND missing ${LAUNCHER_PACKAGES_EMULATION})
    endif()
  endif()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# The answers, one a line, each a plain value or key=value:
#   cmake -P cmake/architectures.cmake                    every row's Debian name
#   cmake -DLAUNCHER_PRINT=version -P ...                 the project's version
#   cmake -DLAUNCHER_PRINT=packages-build -P ...          the Debian packages that build it here
#   cmake -DLAUNCHER_PRINT=packages-test -P ...           ... that test it and check its packages
#   cmake -DLAUNCHER_PRINT=packages-release -P ...        ... that make a release directory
#   cmake -DLAUNCHER_PRINT=packages-cross -P ...          ... that build and run the foreign rows
#   cmake -DLAUNCHER_PRINT=files -P ...                   every package file of a release
#   cmake -DLAUNCHER_PRINT=release -P ...                 the release's own names, key=value
#   cmake -DLAUNCHER_PRINT=row -DLAUNCHER_ARCH=A -P ...   row A: its columns, triplets, package
#                                                         files and each layout's paths
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(lines "")
  if(NOT DEFINED LAUNCHER_PRINT)
    set(lines ${LAUNCHER_ARCHITECTURES})
  elseif(LAUNCHER_PRINT STREQUAL "version")
    set(lines ${LAUNCHER_VERSION})
  elseif(LAUNCHER_PRINT STREQUAL "packages-build")
    set(lines ${LAUNCHER_PACKAGES_BUILD})
  elseif(LAUNCHER_PRINT STREQUAL "packages-test")
    set(lines ${LAUNCHER_PACKAGES_TEST})
  elseif(LAUNCHER_PRINT STREQUAL "packages-release")
    set(lines ${LAUNCHER_PACKAGES_RELEASE})
  elseif(LAUNCHER_PRINT STREQUAL "packages-cross")
    set(lines ${LAUNCHER_PACKAGES_EMULATION})
    launcher_host_architecture(host)
    foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
      if(NOT arch STREQUAL host)
        launcher_architecture(${arch} row)
        if(NOT row_gnu)
          message(FATAL_ERROR "architectures.cmake: the cross packages are named by "
                              "dpkg-architecture: install the Debian package dpkg-dev")
        endif()
        list(APPEND lines ${row_packages})
      endif()
    endforeach()
  elseif(LAUNCHER_PRINT STREQUAL "files")
    foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
      launcher_architecture(${arch} row)
      list(APPEND lines ${row_tarball} ${row_deb} ${row_rpm})
    endforeach()
  elseif(LAUNCHER_PRINT STREQUAL "release")
    set(lines "keyring=${LAUNCHER_KEYRING}" "image_archive=${LAUNCHER_IMAGE_ARCHIVE}"
              "suite=${LAUNCHER_APT_SUITE}" "url=${LAUNCHER_RELEASE_URL}" "image=${LAUNCHER_IMAGE}")
  elseif(LAUNCHER_PRINT STREQUAL "row" AND DEFINED LAUNCHER_ARCH)
    launcher_architecture(${LAUNCHER_ARCH} row)
    foreach(key musl_dir musl_source qemu align name image elf bits gnu multiarch cpu tarball deb
                rpm sbom)
      list(APPEND lines "${key}=${row_${key}}")
    endforeach()
    list(JOIN row_packages " " packages)
    list(APPEND lines "arch=${LAUNCHER_ARCH}" "packages=${packages}")
    foreach(layout IN LISTS LAUNCHER_LAYOUTS)
      launcher_layout(${LAUNCHER_ARCH} ${layout} paths)
      list(APPEND lines "${layout}_stubdir=${paths_stubdir}" "${layout}_libdir=${paths_libdir}")
    endforeach()
  else()
    message(FATAL_ERROR "architectures.cmake: LAUNCHER_PRINT is one of version, packages-build, "
                        "packages-test, packages-release, packages-cross, files, release, or "
                        "row with LAUNCHER_ARCH")
  endif()
  list(JOIN lines "\n" text)
  file(APPEND /dev/stdout "${text}\n")
endif()
