# SPDX-License-Identifier: MIT
# A row's derived facts: its columns, triplets, musl, package names and install layouts, and
# the row a build is for.
include_guard(GLOBAL)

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
#   PREFIX_<format> the file name of its package in each format of LAUNCHER_PACKAGE_FORMATS
#                   (packaging/formats.cmake), PREFIX_<format>_arch its architecture as the
#                   format names it; PREFIX_package_files all of the files
#   PREFIX_sbom     the file name of its software bill of materials (CycloneDX JSON)
#   PREFIX_vex PREFIX_openvex PREFIX_linkmap   the file names of its VEX (CycloneDX JSON and
#                   OpenVEX) and of the link map they are made from; PREFIX_evidence all three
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
  set(gnu "${triplets_GNU_TYPE}")
  set(multiarch "${triplets_MULTIARCH}")
  set(cpu "${triplets_GNU_CPU}")
  launcher_host_architecture(host)
  _launcher_row_musl()
  if(arch STREQUAL host)
    set(packages ${LAUNCHER_PACKAGES_BUILD})
  else()
    set(packages gcc-${gnu} g++-${gnu})
    if(NOT musl_source)
      list(APPEND packages musl-dev:${arch})
    endif()
  endif()
  foreach(key own built why qemu oldest align name image images elf bits gnu multiarch cpu
              packages musl_source musl_dir musl_copyright)
    set(${prefix}_${key} "${${key}}" PARENT_SCOPE)
  endforeach()
  _launcher_row_files()
endfunction()

# Within launcher_architecture: whether the row is built here and why not (built, why), and its
# musl: whether the release builds it from source (musl_source), where it is and its notice
# (musl_dir, musl_copyright).
macro(_launcher_row_musl)
  # Debian's musl for the row, where apt has one: the same as musl-gcc's own directory name.
  string(REGEX REPLACE "-gnu(abi64)?" "-musl" musl "${multiarch}")
  set(debian_musl TRUE)
  set(built TRUE)
  set(why "")
  if(NOT arch STREQUAL host)
    launcher_apt_candidate(musl-dev:${arch} debian_musl)
    launcher_apt_candidate(gcc-${gnu} gcc_candidate)
    if(NOT gcc_candidate AND gnu)
      set(built FALSE)
      set(why "this machine's Debian ships no gcc-${gnu}")
    endif()
  endif()
  # The release builds its own musl for a row with flags of its own too; a build that is given
  # none (someone's cross build of this tree) takes Debian's where there is one.
  set(musl_source FALSE)
  if(own OR NOT debian_musl)
    set(musl_source TRUE)
  endif()
  # A musl built here (LAUNCHER_MUSL_ROOT, as packaging/musl/musl.cmake installs it) serves any
  # row.
  if(LAUNCHER_MUSL_ROOT)
    set(musl_dir "${LAUNCHER_MUSL_ROOT}/lib")
    set(musl_copyright "${LAUNCHER_MUSL_ROOT}/copyright")
  elseif(NOT debian_musl)
    set(musl_dir "")
    set(musl_copyright "")
  else()
    set(musl_dir /usr/lib/${musl})
    set(musl_copyright /usr/share/doc/musl-dev/copyright)
  endif()
endmacro()

# Within launcher_architecture: the names of the row's packages, one a format, of its SBOM, and
# of its VEX and link map.
macro(_launcher_row_files)
  set(files "")
  foreach(format IN LISTS LAUNCHER_PACKAGE_FORMATS)
    launcher_package_format(${format} package)
    string(REPLACE "VERSION" "${LAUNCHER_VERSION}" file "${package_file}")
    string(REPLACE "ARCH" "${${package_arch}}" file "${file}")
    set(${prefix}_${format} ${file} PARENT_SCOPE)
    set(${prefix}_${format}_arch ${${package_arch}} PARENT_SCOPE)
    list(APPEND files ${file})
  endforeach()
  set(${prefix}_package_files ${files} PARENT_SCOPE)
  set(${prefix}_sbom launcher-${LAUNCHER_VERSION}-linux-${name}.cdx.json PARENT_SCOPE)
  set(base launcher-${LAUNCHER_VERSION}-linux-${name})
  set(${prefix}_vex ${base}.vex.cdx.json PARENT_SCOPE)
  set(${prefix}_openvex ${base}.openvex.json PARENT_SCOPE)
  set(${prefix}_linkmap ${base}.map PARENT_SCOPE)
  set(${prefix}_evidence ${base}.vex.cdx.json ${base}.openvex.json ${base}.map PARENT_SCOPE)
endmacro()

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

# The rows this machine's Debian does not build, each as "ARCH (why)", comma-separated.
function(launcher_lacked_architectures out)
  set(lacked "")
  foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
    launcher_architecture(${arch} row)
    if(NOT row_built)
      list(APPEND lacked "${arch} (${row_why})")
    endif()
  endforeach()
  list(JOIN lacked ", " lacked)
  set(${out} "${lacked}" PARENT_SCOPE)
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
