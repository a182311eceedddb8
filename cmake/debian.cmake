# SPDX-License-Identifier: MIT
# What this machine's Debian is asked: dpkg's names for a row, the candidates apt has, the
# emulator packages of its release, and deb-src twins of the sources apt uses.
include_guard(GLOBAL)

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
    _launcher_apt_cache(policy policy ${packages})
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
      _launcher_apt_cache(fields show --no-all-versions qemu-user-static)
    endif()
    if((static AND fields MATCHES "(^|\n)Description: [^\n]*transitional") OR (user AND NOT static))
      set(packages qemu-user qemu-user-binfmt)
    endif()
    set_property(GLOBAL PROPERTY _launcher_emulation_packages "${packages}")
  endif()
  set(${out} ${packages} PARENT_SCOPE)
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

# _launcher_apt_cache(OUT ARGS...): what apt-cache ARGS prints, in the C locale; empty without
# apt. Where apt keeps no cache of its lists (as container images set it up), apt-cache reads
# every list of every architecture again, for seconds, at each of the many times a build asks:
# so it keeps one of its own, in the user's cache directory, which apt checks against the lists
# and remakes when they change.
function(_launcher_apt_cache out)
  find_program(LAUNCHER_APT_CACHE apt-cache)
  set(text "")
  if(LAUNCHER_APT_CACHE)
    set(cache "$ENV{XDG_CACHE_HOME}")
    if(NOT cache AND DEFINED ENV{HOME})
      set(cache "$ENV{HOME}/.cache")
    endif()
    set(options "")
    if(cache)
      file(MAKE_DIRECTORY "${cache}/launcher-apt")
      set(options -o "Dir::Cache::pkgcache=${cache}/launcher-apt/pkgcache.bin"
                  -o "Dir::Cache::srcpkgcache=${cache}/launcher-apt/srcpkgcache.bin")
    endif()
    execute_process(COMMAND env LC_ALL=C "${LAUNCHER_APT_CACHE}" ${options} ${ARGN}
                    OUTPUT_VARIABLE text ERROR_QUIET)
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
