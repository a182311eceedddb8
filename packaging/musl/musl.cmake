# SPDX-License-Identifier: MIT
# cmake -DARCH=... -DROOT=... [-DLAUNCHER_MUSL_SOURCE=... [-DLAUNCHER_MUSL_KEYRING=...]
#       [-DLAUNCHER_MUSL_UNSIGNED=ON]] -P musl.cmake
#
# Builds a static musl for row ARCH of the architecture table from Debian's own musl source
# package, for rows whose musl this machine's Debian ships no binary package of, or that are
# built for an older CPU than Debian's (the row's own flags), and installs it into ROOT:
# lib/ (libc.a, the start files, musl-gcc.specs, the headers in lib/include), and beside it the
# source's copyright notice (copyright), its Debian changelog (changelog), which the list of
# musl's vulnerabilities is checked against, and its Debian version (version), which the packages
# and the bill of materials name. The version is the one this machine's musl-dev has, so that
# every row links the same musl. The source comes from apt (apt-get source, which checks it
# against the signed archive), or from LAUNCHER_MUSL_SOURCE, a directory that holds its .dsc, whose
# signature must then be a Debian uploader's (the debian-keyring package's keyrings) or one of
# LAUNCHER_MUSL_KEYRING's, unless LAUNCHER_MUSL_UNSIGNED allows any; dpkg-source checks the
# files against the .dsc's checksums and applies Debian's patches. It is compiled as Debian's
# own build compiles it: the same configure options and the flags dpkg-buildflags gives for ARCH
# with Debian's hardening, then the row's own flags. Run by the musl-<arch> target, once a build
# tree.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/architectures.cmake")

launcher_script_needs(musl ARCH ROOT)
launcher_architecture(${ARCH} row)
if(NOT row_gnu)
  message(FATAL_ERROR "musl: the ${ARCH} build needs dpkg-architecture (Debian package dpkg-dev)")
endif()
find_program(cross_gcc ${row_gnu}-gcc)
if(NOT cross_gcc)
  message(FATAL_ERROR "musl: building musl for ${ARCH} needs ${row_gnu}-gcc (Debian package "
                      "gcc-${row_gnu})")
endif()

# musl's build and its install cannot take a path with a space or a quote, as build trees may
# have: it is built in a temporary directory of its own and installed there, then copied into
# ROOT.
launcher_plain_temp_dir(musl launcher-musl-${ARCH} work)
set(log "${ROOT}.log")

# run(COMMAND... [IN DIR]): runs it, its output in the log, and stops on failure.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" IN "")
  if(NOT arg_IN)
    set(arg_IN "${work}")
  endif()
  execute_process(COMMAND ${arg_UNPARSED_ARGUMENTS} WORKING_DIRECTORY "${arg_IN}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(APPEND "${log}" "${output}")
  if(NOT result EQUAL 0)
    list(JOIN arg_UNPARSED_ARGUMENTS " " command)
    file(REMOVE_RECURSE "${work}")
    string(REGEX MATCH "[^\n]*\n?$" last "${output}")
    string(STRIP "${last}" last)
    message(FATAL_ERROR "musl: '${command}' failed (${result}): ${last}; its whole output is in "
                        "${log}")
  endif()
endfunction()

# check_signature(DSC SIGNED): stops unless DSC is signed by a key of the keyrings it is checked
# against: LAUNCHER_MUSL_KEYRING where it names one, otherwise the Debian uploaders' of
# debian-keyring. SIGNED is then a file of what the key signed, as gpgv verified it; unchecked,
# it is DSC itself.
function(check_signature dsc signed)
  if(LAUNCHER_MUSL_UNSIGNED)
    message(STATUS "musl: LAUNCHER_MUSL_UNSIGNED: the signature of ${dsc} is not checked")
    set(${signed} "${dsc}" PARENT_SCOPE)
    return()
  endif()
  if(LAUNCHER_MUSL_KEYRING)
    set(keyrings "${LAUNCHER_MUSL_KEYRING}")
    set(whose "LAUNCHER_MUSL_KEYRING's (${LAUNCHER_MUSL_KEYRING})")
  else()
    set(keyrings /usr/share/keyrings/debian-keyring.gpg /usr/share/keyrings/debian-maintainers.gpg)
    set(whose "a Debian uploader's (Debian package debian-keyring)")
  endif()
  set(arguments "")
  foreach(keyring IN LISTS keyrings)
    if(NOT EXISTS "${keyring}")
      message(FATAL_ERROR "musl: no keyring ${keyring} to check ${dsc} against (Debian package "
                          "debian-keyring, or LAUNCHER_MUSL_KEYRING)")
    endif()
    list(APPEND arguments --keyring "${keyring}")
  endforeach()
  set(verified "${work}/verified.dsc")
  execute_process(COMMAND gpgv ${arguments} --output "${verified}" "${dsc}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0)
    string(REGEX REPLACE "[ \t\n]+" " " said "${said}")
    message(FATAL_ERROR "musl: ${dsc} is not signed by a key of ${whose}: ${said}. Name the "
                        "keyring that holds its signer's key with LAUNCHER_MUSL_KEYRING, or set "
                        "LAUNCHER_MUSL_UNSIGNED=ON to build from a source nobody signed")
  endif()
  set(${signed} "${verified}" PARENT_SCOPE)
endfunction()

# check_names(DSC SIGNED): stops unless the source is the one this build takes: the Source and
# Version that SIGNED, DSC's text as it was checked, gives (read as dpkg-source reads them) are
# musl and this machine's musl-dev version, which the packages and the bills of materials name.
function(check_names dsc signed)
  execute_process(
    COMMAND perl -MDpkg::Control -e "my $c = Dpkg::Control->new(type => CTRL_PKG_SRC);
      $c->load($ARGV[0]); print $c->{Source} // '', ' ', $c->{Version} // ''" "${signed}"
    OUTPUT_VARIABLE names RESULT_VARIABLE result ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR NOT names STREQUAL "musl ${version}")
    file(REMOVE_RECURSE "${work}")
  endif()
  if(NOT result EQUAL 0)
    string(STRIP "${said}" said)
    message(FATAL_ERROR "musl: dpkg cannot read ${dsc}: ${said}")
  elseif(NOT names STREQUAL "musl ${version}")
    message(FATAL_ERROR "musl: ${dsc} is the source of '${names}' (its Source and Version), not of "
                        "musl ${version}, the version this build takes (this machine's "
                        "musl-dev): give LAUNCHER_MUSL_SOURCE a directory that holds Debian's "
                        "musl ${version}")
  endif()
endfunction()

launcher_host_architecture(host)
execute_process(COMMAND dpkg-query -W -f=\${source:Version} musl-dev:${host}
                OUTPUT_VARIABLE version ERROR_QUIET)
if(NOT version)
  message(FATAL_ERROR "musl: the version to build is this machine's musl-dev, which is not "
                      "installed (Debian package musl-tools)")
endif()
string(REGEX REPLACE "^[0-9]+:" "" file_version "${version}")
string(REGEX REPLACE "-[^-]*$" "" upstream "${file_version}")

file(REMOVE_RECURSE "${log}" "${ROOT}")
if(LAUNCHER_MUSL_SOURCE)
  set(dsc "${LAUNCHER_MUSL_SOURCE}/musl_${file_version}.dsc")
  if(NOT EXISTS "${dsc}")
    message(FATAL_ERROR "musl: LAUNCHER_MUSL_SOURCE (${LAUNCHER_MUSL_SOURCE}) holds no "
                        "musl_${file_version}.dsc")
  endif()
  check_signature("${dsc}" signed)
else()
  execute_process(COMMAND apt-get source --download-only "musl=${version}"
                  WORKING_DIRECTORY "${work}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "musl: apt-get source found no musl ${version} for the ${ARCH} row: add "
                        "a deb-src entry for Debian's archive (setup.sh adds "
                        "one), run apt-get update, or set "
                        "LAUNCHER_MUSL_SOURCE to a directory holding musl_${file_version}.dsc. "
                        "apt-get said: ${output}")
  endif()
  set(dsc "${work}/musl_${file_version}.dsc")
  set(signed "${dsc}")
endif()
check_names("${dsc}" "${signed}")
set(src "${work}/musl-${upstream}")
# Its signature was checked above, or apt checked the files against the signed archive; the
# checksums of the files against the .dsc are always checked.
run(dpkg-source --require-strong-checksums -x "${dsc}" "${src}")

# What Debian's rules do before configuring: its fts joins the library.
file(MAKE_DIRECTORY "${src}/src/fts")
file(COPY "${src}/debian/musl-fts/fts.c" "${src}/debian/musl-fts/config.h"
     DESTINATION "${src}/src/fts")
file(COPY "${src}/debian/musl-fts/fts.h" DESTINATION "${src}/include")

# Debian's flags for the row, with its hardening, and its configure options; only the shared
# library, which no stub links, is left out.
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
launcher_row_field(${ARCH} MUSL_CFLAGS debian_cflags)
if(debian_cflags)
  string(REPLACE "," " " debian_cflags "${debian_cflags}")
  set(ENV{DEB_CFLAGS_MAINT_APPEND} "${debian_cflags}")
endif()
foreach(flags CFLAGS CPPFLAGS LDFLAGS)
  execute_process(COMMAND dpkg-architecture -a${ARCH} -c dpkg-buildflags --get ${flags}
                  WORKING_DIRECTORY "${src}" OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(ENV{${flags}} "${value}")
endforeach()
list(JOIN row_own " " own)
set(ENV{CFLAGS} "$ENV{CFLAGS} ${own}")
set(ENV{LDFLAGS} "$ENV{LDFLAGS} ${own}")
set(ENV{CC} "${row_gnu}-gcc")
set(ENV{CROSS_COMPILE} "${row_gnu}-")
set(prefix "${work}/prefix")
run(./configure --prefix=${prefix} --libdir=${prefix}/lib --includedir=${prefix}/lib/include
    --host=${row_gnu} --enable-gcc-wrapper=yes --enable-debug --disable-shared IN "${src}")
# A make of its own, not a part of the caller's, whose jobserver it is not handed: as many jobs
# as the build was asked for, by CMAKE_BUILD_PARALLEL_LEVEL or the -j of the make that runs us,
# else one for each of the machine's cores.
set(jobs "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}")
if(NOT jobs MATCHES "^[1-9][0-9]*$" AND " $ENV{MAKEFLAGS}" MATCHES " -j([1-9][0-9]*)")
  set(jobs "${CMAKE_MATCH_1}")
endif()
if(NOT jobs MATCHES "^[1-9][0-9]*$")
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})
unset(ENV{MAKELEVEL})
run(make -j${jobs} IN "${src}")
run(make install IN "${src}")

# The specs file names musl's files relative to the startfile prefix, -B ROOT/lib/, which the
# build passes as one argument, so that ROOT may hold a space; the headers lie in lib/include.
# Its cc1 replaces GCC's, so the MIPS byte-order options that GCC's own cc1 hands on (GCC 14
# passes -EB/-EL that way) are handed on here.
file(READ "${prefix}/lib/musl-gcc.specs" specs)
string(REPLACE "-isystem ${prefix}/lib/include " "" specs "${specs}")
string(REPLACE "-L${prefix}/lib " "" specs "${specs}")
string(REGEX REPLACE "${prefix}/lib/([A-Za-z0-9_]+\\.o)" "\\1%s" specs "${specs}")
string(REGEX REPLACE "(\n\\*cc1:\n[^\n]*)" "\\1 %{EB:-meb} %{EL:-mel}" specs "${specs}")
# A row built for an older CPU than Debian's links none of GCC's runtime objects, which Debian
# built for its own baseline: the start files are musl's, and the stub needs nothing of libgcc.
if(row_own)
  string(REGEX REPLACE " crtbegin[A-Z]?\\.o%s" "" specs "${specs}")
  string(REGEX REPLACE "crtend[A-Z]?\\.o%s " "" specs "${specs}")
  string(REGEX REPLACE "(\n\\*libgcc:\n)[^\n]*" "\\1" specs "${specs}")
endif()
if(specs MATCHES "${work}")
  message(FATAL_ERROR "musl: musl-gcc.specs still names ${work}: ${specs}")
endif()
file(WRITE "${prefix}/lib/musl-gcc.specs" "${specs}")
file(MAKE_DIRECTORY "${ROOT}")
file(COPY "${prefix}/lib" DESTINATION "${ROOT}")
file(COPY_FILE "${src}/debian/copyright" "${ROOT}/copyright")
file(COPY_FILE "${src}/debian/changelog" "${ROOT}/changelog")
file(REMOVE_RECURSE "${work}")
file(WRITE "${ROOT}/version" "${version}\n")
message(STATUS "musl: Debian's musl ${version} built for ${ARCH} in ${ROOT}")
