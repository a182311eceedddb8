# SPDX-License-Identifier: MIT
# The project's facts, each written once: its version and settings, the Debian packages that
# build and test it, and every architecture it is built for, one row each, keyed by its Debian
# name, with the names of its packages and where each layout installs it. A row holds only what
# the machine cannot be asked; the GNU and multiarch triplets come from dpkg-architecture, the
# binfmt magic from the files of Debian's qemu, and whether Debian ships a row's musl and cross
# compilers from apt, so that one table serves every Debian release.
#
#   own    "-", or the target flags (comma-separated) of a row whose Debian build targets a newer
#          CPU than distributions that take our package run on: its stub is compiled with them
#          and linked against a musl built here with them (cmake/musl.cmake), whatever Debian
#          ships, and against none of GCC's runtime objects, which Debian built for that newer CPU
#   qemu   qemu-user's name for it: qemu-<qemu>
#   oldest the oldest CPU the row runs on, as qemu's model: the baseline Debian builds the row for
#          (the compiler's default -march), lowered to what distributions that take our package
#          build for (armhf: ARMv6 with VFPv2, as the Raspberry Pi Zero and 1); s390x: z900,
#          because qemu's user mode cannot run Debian's z196 baseline, and the closest model it
#          runs is older
#   align  the LOAD alignment that every kernel of the architecture can map: 64 KiB where its
#          page may be 16 or 64 KiB
#   name   its name outside Debian, as rpm calls it: it names the archive and the .rpm
#   image  its platforms in the container image's index, after linux/: architecture[/variant],
#          comma-separated where one stub serves several
#   elf    ELF class, byte order and machine, then FLAGSMASK=VALUE where e_flags tell the ABI
#          apart (ARM's EABI version and float ABI, ppc64's ELFv2, mips's o32 or n64,
#          LoongArch's LP64D)
#
# A row's musl is Debian's musl-dev:<arch> where apt has a candidate for it on this machine,
# and otherwise (or where the row has its own flags) the one built here from Debian's musl
# source, of this machine's musl-dev version. A row whose cross compiler this machine's Debian
# does not ship is left out of its builds, with one line to say why.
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
# The Debian release that a release is made on, whose compilers and musl the README's sizes are.
set(LAUNCHER_RELEASE_DEBIAN 13)

# The Debian packages: to build the launcher and run the demo; to run the tests, the benchmark
# and the package checks; to make a release (signed, with its repositories and image). The
# foreign rows' own, and the emulators that run them, are asked of apt (packages-cross below).
set(LAUNCHER_PACKAGES_BUILD cmake make gcc g++ musl-tools dpkg-dev)
set(LAUNCHER_PACKAGES_TEST libgtest-dev libbenchmark-dev lintian git pkgconf binutils rpm rpmlint
                           cpio meson ninja-build sqv dnf mmdebstrap skopeo podman busybox-static
                           jq python3 python3-jsonschema npm)
set(LAUNCHER_PACKAGES_RELEASE gpg apt-utils createrepo-c buildah xz-utils)

set(LAUNCHER_ARCHITECTURE_ROWS
  # arch   own                             qemu        oldest            align   name        image          elf
  "amd64    -                              x86_64      qemu64            0x1000  x86_64      amd64          64 LSB 62"
  "arm64    -                              aarch64     cortex-a53        0x10000 aarch64     arm64/v8       64 LSB 183"
  "armhf    -march=armv6+fp,-mfpu=vfp,-marm arm        arm1176           0x1000  armv7hl     arm/v7,arm/v6  32 LSB 40 0xff000600=0x05000400"
  "armel    -                              arm         arm926            0x1000  armv5tel    arm/v5         32 LSB 40 0xff000600=0x05000200"
  "i386     -                              i386        pentium2          0x1000  i686        386            32 LSB 3"
  "ppc64el  -                              ppc64le     power8            0x10000 ppc64le     ppc64le        64 LSB 21 0x3=0x2"
  "s390x    -                              s390x       z900              0x1000  s390x       s390x          64 MSB 22"
  "mips64el -                              mips64el    MIPS64R2-generic  0x10000 mips64el    mips64le       64 LSB 8 0xf020=0x0"
  "mipsel   -                              mipsel      24Kf              0x10000 mipsel      mipsle         32 LSB 8 0xf020=0x1000"
  "riscv64  -                              riscv64     rv64              0x1000  riscv64     riscv64        64 LSB 243 0x6=0x4"
  "loong64  -                              loongarch64 la464             0x10000 loongarch64 loong64        64 LSB 258 0x7=0x3")

set(LAUNCHER_ARCHITECTURES "")
foreach(row IN LISTS LAUNCHER_ARCHITECTURE_ROWS)
  separate_arguments(row UNIX_COMMAND "${row}")
  list(GET row 0 arch)
  list(APPEND LAUNCHER_ARCHITECTURES ${arch})
  set(_launcher_row_${arch} "${row}")
endforeach()

# launcher_architecture(ARCH PREFIX) sets, in the caller's scope:
#   PREFIX_qemu PREFIX_oldest PREFIX_align PREFIX_name   the row's columns
#   PREFIX_own      the row's own target flags, as a list; empty for none
#   PREFIX_images   its platforms in the image's index, as a list; PREFIX_image the first
#   PREFIX_musl_source   whether the release builds its musl here; PREFIX_musl_dir is Debian's
#                   where apt has it, LAUNCHER_MUSL_ROOT where that says where one was built,
#                   and otherwise empty
#   PREFIX_musl_copyright   musl's copyright notice, as the musl that the stub links has it
#   PREFIX_built    whether this machine's Debian ships what builds it; PREFIX_why says why not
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
  list(GET row 1 own)
  list(GET row 2 qemu)
  list(GET row 3 oldest)
  list(GET row 4 align)
  list(GET row 5 name)
  list(GET row 6 images)
  list(GET row 7 bits)
  list(SUBLIST row 7 -1 elf)
  list(JOIN elf " " elf)
  string(REPLACE "," ";" images "${images}")
  list(GET images 0 image)
  if(own STREQUAL "-")
    set(own "")
  endif()
  string(REPLACE "," ";" own "${own}")
  launcher_dpkg_architecture(${arch} triplets)
  launcher_host_architecture(host)
  # Debian's musl for the row, where apt has one: the same as musl-gcc's own directory name.
  string(REGEX REPLACE "-gnu(abi64)?" "-musl" musl "${triplets_MULTIARCH}")
  set(debian_musl TRUE)
  set(built TRUE)
  set(why "")
  if(NOT arch STREQUAL host)
    launcher_apt_candidate(musl-dev:${arch} debian_musl)
    launcher_apt_candidate(gcc-${triplets_GNU_TYPE} gcc_candidate)
    if(NOT gcc_candidate AND triplets_GNU_TYPE)
      set(built FALSE)
      set(why "this machine's Debian ships no gcc-${triplets_GNU_TYPE}")
    endif()
  endif()
  # The release builds its own musl for a row with flags of its own too; a build that is given
  # none (someone's cross build of this tree) takes Debian's where there is one.
  set(musl_source FALSE)
  if(own OR NOT debian_musl)
    set(musl_source TRUE)
  endif()
  set(${prefix}_musl_source ${musl_source} PARENT_SCOPE)
  # A musl built here (LAUNCHER_MUSL_ROOT, as cmake/musl.cmake installs it) serves any row.
  if(LAUNCHER_MUSL_ROOT)
    set(${prefix}_musl_dir "${LAUNCHER_MUSL_ROOT}/lib" PARENT_SCOPE)
    set(${prefix}_musl_copyright "${LAUNCHER_MUSL_ROOT}/copyright" PARENT_SCOPE)
  elseif(NOT debian_musl)
    set(${prefix}_musl_dir "" PARENT_SCOPE)
    set(${prefix}_musl_copyright "" PARENT_SCOPE)
  else()
    set(${prefix}_musl_dir /usr/lib/${musl} PARENT_SCOPE)
    set(${prefix}_musl_copyright /usr/share/doc/musl-dev/copyright PARENT_SCOPE)
  endif()
  set(${prefix}_own "${own}" PARENT_SCOPE)
  set(${prefix}_built ${built} PARENT_SCOPE)
  set(${prefix}_why "${why}" PARENT_SCOPE)
  set(${prefix}_qemu ${qemu} PARENT_SCOPE)
  set(${prefix}_oldest ${oldest} PARENT_SCOPE)
  set(${prefix}_align ${align} PARENT_SCOPE)
  set(${prefix}_name ${name} PARENT_SCOPE)
  set(${prefix}_image ${image} PARENT_SCOPE)
  set(${prefix}_images "${images}" PARENT_SCOPE)
  set(${prefix}_elf "${elf}" PARENT_SCOPE)
  set(${prefix}_bits ${bits} PARENT_SCOPE)
  set(${prefix}_gnu "${triplets_GNU_TYPE}" PARENT_SCOPE)
  set(${prefix}_multiarch "${triplets_MULTIARCH}" PARENT_SCOPE)
  set(${prefix}_cpu "${triplets_GNU_CPU}" PARENT_SCOPE)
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

# The rows this machine's Debian builds, in the table's order.
function(launcher_built_architectures out)
  set(built "")
  foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
    launcher_architecture(${arch} row)
    if(row_built)
      list(APPEND built ${arch})
    endif()
  endforeach()
  set(${out} "${built}" PARENT_SCOPE)
endfunction()

# launcher_apt_candidate(PACKAGE OUT): the version apt would install of PACKAGE, installed or
# not, so that what a build links never depends on what happens to be installed; empty where
# apt has none (or there is no apt). Every package the table asks about is asked in one run.
function(launcher_apt_candidate package out)
  get_property(asked GLOBAL PROPERTY _launcher_apt SET)
  if(NOT asked)
    set(packages qemu-user qemu-user-static)
    foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
      launcher_dpkg_architecture(${arch} triplets)
      list(APPEND packages musl-dev:${arch})
      if(triplets_GNU_TYPE)
        list(APPEND packages gcc-${triplets_GNU_TYPE})
      endif()
    endforeach()
    find_program(LAUNCHER_APT_CACHE apt-cache)
    set(policy "")
    if(LAUNCHER_APT_CACHE)
      execute_process(COMMAND env LC_ALL=C "${LAUNCHER_APT_CACHE}" policy ${packages}
                      OUTPUT_VARIABLE policy ERROR_QUIET)
    endif()
    set_property(GLOBAL PROPERTY _launcher_apt "${policy}")
  endif()
  get_property(policy GLOBAL PROPERTY _launcher_apt)
  string(REPLACE "+" "\\+" pattern "${package}")
  set(version "")
  if(policy MATCHES "(^|\n)${pattern}:\n  Installed: [^\n]*\n  Candidate: ([^\n]+)"
     AND NOT CMAKE_MATCH_2 STREQUAL "(none)")
    set(version "${CMAKE_MATCH_2}")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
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

# launcher_emulation_packages(OUT): the Debian packages of the static qemu-user emulators and
# their binfmt files. Debian 12 builds them as qemu-user-static; from Debian 13 on qemu-user is
# static itself, and qemu-user-static only a transitional package, as its description says.
function(launcher_emulation_packages out)
  get_property(packages GLOBAL PROPERTY _launcher_emulation_packages)
  if(NOT packages)
    set(packages qemu-user-static)
    launcher_apt_candidate(qemu-user-static static)
    launcher_apt_candidate(qemu-user user)
    if(static)
      execute_process(COMMAND env LC_ALL=C apt-cache show --no-all-versions qemu-user-static
                      OUTPUT_VARIABLE fields ERROR_QUIET)
    endif()
    if((static AND fields MATCHES "(^|\n)Description: [^\n]*transitional") OR (user AND NOT static))
      set(packages qemu-user qemu-user-binfmt)
    endif()
    set_property(GLOBAL PROPERTY _launcher_emulation_packages "${packages}")
  endif()
  set(${out} ${packages} PARENT_SCOPE)
endfunction()

# launcher_emulator(ARCH OUT): this machine's static emulator of ARCH's executables, whether or
# not its kernel runs them itself: qemu-<qemu>-static where Debian builds the static one apart,
# else qemu-<qemu> where that one is static; NOTFOUND where neither is installed.
function(launcher_emulator arch out)
  launcher_architecture(${arch} row)
  launcher_emulation_packages(packages)
  set(emulator /usr/bin/qemu-${row_qemu}-static)
  if(NOT packages STREQUAL "qemu-user-static")
    set(emulator /usr/bin/qemu-${row_qemu})
  endif()
  if(NOT EXISTS "${emulator}")
    set(emulator NOTFOUND)
  endif()
  set(${out} "${emulator}" PARENT_SCOPE)
endfunction()

# launcher_emulation(ARCH QEMU_OUT BINFMT_OUT): how this machine runs ARCH's executables. Both
# empty: natively. Otherwise the static emulator and the binfmt file that gives its magic and
# mask; an entry set to NOTFOUND when the emulator is missing.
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
    launcher_emulator(${arch} qemu)
  endif()
  set(${qemu_out} "${qemu}" PARENT_SCOPE)
  set(${binfmt_out} "${binfmt}" PARENT_SCOPE)
endfunction()

# launcher_deb_src(OUT): a deb-src twin, in deb822 form, of each Debian source that apt uses
# here for binary packages: the same mirror, suites, components and keyring, whatever form and
# file it was written in, so that apt-get source fetches what this machine's apt trusts.
function(launcher_deb_src out)
  execute_process(COMMAND env LC_ALL=C apt-get indextargets --format
                          "$(SOURCESENTRY) $(REPO_URI) $(RELEASE) $(COMPONENT)"
                          "Identifier: Packages" "Origin: Debian"
                  OUTPUT_VARIABLE targets RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR targets STREQUAL "")
    message(FATAL_ERROR "architectures.cmake: apt uses no source of Debian's here; run "
                        "apt-get update first")
  endif()
  string(REGEX REPLACE "\n$" "" targets "${targets}")
  string(REPLACE "\n" ";" targets "${targets}")
  list(REMOVE_DUPLICATES targets)
  set(stanzas "")
  set(uris "")
  foreach(target IN LISTS targets)
    separate_arguments(target UNIX_COMMAND "${target}")
    list(GET target 0 entry)
    list(GET target 1 uri)
    list(GET target 2 suite)
    list(GET target 3 component)
    string(MAKE_C_IDENTIFIER "${uri}" id)
    if(NOT uri IN_LIST uris)
      list(APPEND uris "${uri}")
      _launcher_signed_by("${entry}" signed_by_${id})
    endif()
    list(APPEND suites_${id} ${suite})
    list(APPEND components_${id} ${component})
  endforeach()
  set(lines "")
  foreach(uri IN LISTS uris)
    string(MAKE_C_IDENTIFIER "${uri}" id)
    list(REMOVE_DUPLICATES suites_${id})
    list(REMOVE_DUPLICATES components_${id})
    list(JOIN suites_${id} " " suites)
    list(JOIN components_${id} " " components)
    if(lines)
      list(APPEND lines "")
    endif()
    list(APPEND lines "Types: deb-src" "URIs: ${uri}" "Suites: ${suites}"
                      "Components: ${components}")
    if(signed_by_${id})
      list(APPEND lines "Signed-By: ${signed_by_${id}}")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# _launcher_signed_by(FILE:LINE OUT): the keyring that the apt source written there names, in a
# deb822 stanza (Signed-By:) or a one-line entry ([signed-by=...]); empty for none.
function(_launcher_signed_by entry out)
  string(REGEX MATCH "^(.*):([0-9]+)$" _ "${entry}")
  set(file "${CMAKE_MATCH_1}")
  set(number "${CMAKE_MATCH_2}")
  set(keyring "")
  if(EXISTS "${file}")
    file(STRINGS "${file}" lines)
    if(file MATCHES "\\.sources$")
      # deb822: the number counts stanzas; a blank line ends one.
      set(stanza 1)
      set(blank TRUE)
      foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*$")
          set(blank TRUE)
        elseif(blank)
          set(blank FALSE)
          if(NOT line MATCHES "^#")
            math(EXPR stanza "${stanza} + 1")
          endif()
        endif()
        math(EXPR this "${stanza} - 1")
        if(this EQUAL number AND line MATCHES "^Signed-By: *(.+)$")
          set(keyring "${CMAKE_MATCH_1}")
        endif()
      endforeach()
    else()
      math(EXPR index "${number} - 1")
      list(GET lines ${index} line)
      if(line MATCHES "signed-by=([^] ]+)")
        set(keyring "${CMAKE_MATCH_1}")
      endif()
    endif()
  endif()
  set(${out} "${keyring}" PARENT_SCOPE)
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
      launcher_emulation_packages(emulation)
      list(APPEND missing ${emulation})
    endif()
  endif()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# The answers, one a line, each a plain value or key=value:
#   cmake -P cmake/architectures.cmake                    every row's Debian name
#   cmake -DLAUNCHER_PRINT=built -P ...                   the rows this machine's Debian builds
#   cmake -DLAUNCHER_PRINT=version -P ...                 the project's version
#   cmake -DLAUNCHER_PRINT=packages-build -P ...          the Debian packages that build it here
#   cmake -DLAUNCHER_PRINT=packages-test -P ...           ... that test it and check its packages
#   cmake -DLAUNCHER_PRINT=packages-release -P ...        ... that make a release directory
#   cmake -DLAUNCHER_PRINT=packages-cross -P ...          ... that build and run the foreign rows
#   cmake -DLAUNCHER_PRINT=deb-src -P ...                 the deb-src entries, in deb822 form, of
#                                                         the Debian sources apt uses here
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
  elseif(LAUNCHER_PRINT STREQUAL "built")
    launcher_built_architectures(lines)
  elseif(LAUNCHER_PRINT STREQUAL "deb-src")
    launcher_deb_src(lines)
  elseif(LAUNCHER_PRINT STREQUAL "packages-cross")
    launcher_emulation_packages(lines)
    launcher_host_architecture(host)
    launcher_built_architectures(built)
    foreach(arch IN LISTS built)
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
              "suite=${LAUNCHER_APT_SUITE}" "url=${LAUNCHER_RELEASE_URL}" "image=${LAUNCHER_IMAGE}"
              "debian=${LAUNCHER_RELEASE_DEBIAN}")
  elseif(LAUNCHER_PRINT STREQUAL "row" AND DEFINED LAUNCHER_ARCH)
    launcher_architecture(${LAUNCHER_ARCH} row)
    foreach(key musl_dir musl_source built why qemu oldest align name image elf bits gnu multiarch
                cpu tarball deb rpm sbom)
      list(APPEND lines "${key}=${row_${key}}")
    endforeach()
    launcher_emulator(${LAUNCHER_ARCH} emulator)
    foreach(list packages own images)
      list(JOIN row_${list} " " ${list})
    endforeach()
    list(APPEND lines "arch=${LAUNCHER_ARCH}" "packages=${packages}" "own=${own}"
                      "images=${images}" "emulator=${emulator}")
    foreach(layout IN LISTS LAUNCHER_LAYOUTS)
      launcher_layout(${LAUNCHER_ARCH} ${layout} paths)
      list(APPEND lines "${layout}_stubdir=${paths_stubdir}" "${layout}_libdir=${paths_libdir}")
    endforeach()
  else()
    message(FATAL_ERROR "architectures.cmake: LAUNCHER_PRINT is one of built, deb-src, version, "
                        "packages-build, packages-test, packages-release, packages-cross, files, "
                        "release, or row with LAUNCHER_ARCH")
  endif()
  list(JOIN lines "\n" text)
  file(APPEND /dev/stdout "${text}\n")
endif()
