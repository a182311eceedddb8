# SPDX-License-Identifier: MIT
# A row of the architecture table as a record of named fields, and what is derived from it: its
# triplets, musl, package names and install layouts, and the row a build is for.
include_guard(GLOBAL)

# The fields of a row (cmake/architectures.cmake says what each holds): those every row gives,
# and those a row may leave out. ELF takes several words; every other field one.
set(LAUNCHER_ROW_FIELDS QEMU OLDEST ALIGN NAME IMAGE AUDIT ELF)
set(LAUNCHER_ROW_OPTIONAL_FIELDS OWN MUSL_CFLAGS)
set(LAUNCHER_ARCHITECTURES "")

# _launcher_record(WHAT REQUIRED OPTIONAL MULTI ARGS...): ARGS, a record's FIELD VALUE... pairs,
# into the caller's field_<FIELD> for each field of REQUIRED and OPTIONAL (empty where left out),
# where a field of MULTI takes the words up to the next field. A required field left out, a
# field given twice or without its value, and a word that is no field each stop configure with
# one line that names WHAT and the field.
function(_launcher_record what required optional multi)
  set(fields ${required} ${optional})
  set(single ${fields})
  list(REMOVE_ITEM single ${multi})
  cmake_parse_arguments(PARSE_ARGV 4 field "" "${single}" "${multi}")
  list(JOIN fields " " known)
  if(field_UNPARSED_ARGUMENTS)
    list(GET field_UNPARSED_ARGUMENTS 0 word)
    message(FATAL_ERROR "${what}: '${word}' is no field; its fields are ${known}")
  endif()
  if(field_KEYWORDS_MISSING_VALUES)
    list(JOIN field_KEYWORDS_MISSING_VALUES ", " empty)
    message(FATAL_ERROR "${what}: ${empty} given without a value")
  endif()
  foreach(name IN LISTS fields)
    set(given ${ARGN})
    list(FILTER given INCLUDE REGEX "^${name}$")
    list(LENGTH given count)
    if(count GREATER 1)
      message(FATAL_ERROR "${what}: ${name} given ${count} times")
    endif()
    if(name IN_LIST required AND NOT DEFINED field_${name})
      message(FATAL_ERROR "${what}: lacks its field ${name}")
    endif()
    list(JOIN field_${name} " " value)
    set(field_${name} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

# launcher_row(ARCH FIELD VALUE...): the table's row ARCH, its Debian name, and its fields.
function(launcher_row arch)
  set(what "architectures.cmake: row ${arch}")
  if(arch IN_LIST LAUNCHER_ARCHITECTURES)
    message(FATAL_ERROR "${what}: is in the table twice")
  endif()
  _launcher_record("${what}" "${LAUNCHER_ROW_FIELDS}" "${LAUNCHER_ROW_OPTIONAL_FIELDS}" ELF ${ARGN})
  # A word that is no field, after ELF's own, would read as part of it.
  if(NOT field_ELF MATCHES "^(32|64) (LSB|MSB) [0-9]+( 0x[0-9a-f]+=0x[0-9a-f]+)?$")
    message(FATAL_ERROR "${what}: ELF is its class (32 or 64), byte order (LSB or MSB), machine "
                        "and, where flags tell the ABI apart, MASK=VALUE, not '${field_ELF}'")
  endif()
  # The suite names the kernel's constant AUDIT_ARCH_<AUDIT> in C.
  if(NOT field_AUDIT MATCHES "^[A-Z][A-Z0-9_]*$")
    message(FATAL_ERROR "${what}: AUDIT is the name after AUDIT_ARCH_ of its constant in "
                        "<linux/audit.h>, not '${field_AUDIT}'")
  endif()
  foreach(name IN LISTS LAUNCHER_ROW_FIELDS LAUNCHER_ROW_OPTIONAL_FIELDS)
    set(_launcher_row_${arch}_${name} "${field_${name}}" PARENT_SCOPE)
  endforeach()
  set(LAUNCHER_ARCHITECTURES ${LAUNCHER_ARCHITECTURES} ${arch} PARENT_SCOPE)
endfunction()

# launcher_row_field(ARCH FIELD OUT): row ARCH's FIELD as the table gives it, the words of ELF
# space-separated; empty for an optional field that the row leaves out.
function(launcher_row_field arch field out)
  if(NOT arch IN_LIST LAUNCHER_ARCHITECTURES)
    list(JOIN LAUNCHER_ARCHITECTURES ", " known)
    message(FATAL_ERROR "architectures.cmake: unknown architecture '${arch}'; known: ${known}")
  endif()
  if(NOT field IN_LIST LAUNCHER_ROW_FIELDS AND NOT field IN_LIST LAUNCHER_ROW_OPTIONAL_FIELDS)
    list(JOIN LAUNCHER_ROW_FIELDS " " known)
    message(FATAL_ERROR "rows.cmake: a row has no field ${field}; its fields are ${known} "
                        "${LAUNCHER_ROW_OPTIONAL_FIELDS}")
  endif()
  set(${out} "${_launcher_row_${arch}_${field}}" PARENT_SCOPE)
endfunction()

# launcher_architecture(ARCH PREFIX) sets, in the caller's scope:
#   PREFIX_qemu PREFIX_oldest PREFIX_align PREFIX_name   the row's fields of those names
#   PREFIX_own      the row's own target flags, as a list; empty for none
#   PREFIX_images   its platforms in the image's index, as a list; PREFIX_image the first
#   PREFIX_musl_source   whether the release builds its musl here; PREFIX_musl_dir is Debian's
#                   where apt has it, LAUNCHER_MUSL_ROOT where that says where one was built,
#                   and otherwise empty
#   PREFIX_musl_copyright   musl's copyright notice, as the musl that the stub links has it
#   PREFIX_built    whether this machine's Debian ships what builds it; PREFIX_why says why not
#   PREFIX_elf      its ELF field: class, order, machine and flags, space-separated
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
  foreach(field OWN QEMU OLDEST ALIGN NAME IMAGE ELF)
    string(TOLOWER ${field} key)
    launcher_row_field(${arch} ${field} ${key})
  endforeach()
  string(REGEX MATCH "^[0-9]+" bits "${elf}")
  string(REPLACE "," ";" images "${image}")
  list(GET images 0 image)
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
    message(FATAL_ERROR "architectures.cmake: no install layout '${layout}'")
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
