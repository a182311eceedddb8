# SPDX-License-Identifier: MIT
# The VEX in a release: each row's VEX and the link map they are made from, beside its SBOM, and
# the release's verdict on them. A signed release states no vulnerability exploitable; an unsigned
# try-out is made all the same, and says so. Included by ../release/dist.cmake; run as
#   cmake -DARCH=... -DVEX=... [-DSIGNED=ON] -P release.cmake
# it gives the verdict on one VEX (CycloneDX) of row ARCH.

# launcher_vex_exploitable(ARCH VEX OUT): what VEX, row ARCH's CycloneDX VEX, states exploitable,
# each as "CVE in ARCH (libc.a(MEMBER))", in OUT.
function(launcher_vex_exploitable arch vex out)
  file(READ "${vex}" json)
  string(JSON count LENGTH "${json}" vulnerabilities)
  set(found "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON state GET "${json}" vulnerabilities ${i} analysis state)
      if(state STREQUAL "exploitable")
        string(JSON cve GET "${json}" vulnerabilities ${i} id)
        string(JSON detail GET "${json}" vulnerabilities ${i} analysis detail)
        set(member "no member the advisory names")
        if(detail MATCHES "libc\\.a\\([^)]+\\)")
          set(member "${CMAKE_MATCH_0}")
        endif()
        list(APPEND found "${cve} in ${arch} (${member})")
      endif()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# launcher_vex_verdict(SIGNED OUT EXPLOITABLE...): stops a signed release while anything is
# exploitable; for an unsigned one, OUT is the words its summary adds ("" where nothing is).
function(launcher_vex_verdict signed out)
  set(${out} "" PARENT_SCOPE)
  if(NOT ARGN)
    return()
  endif()
  list(JOIN ARGN ", " exploitable)
  if(signed)
    message(FATAL_ERROR "dist: a signed release states no vulnerability exploitable, and the VEX "
                        "says ${exploitable}: the stub links the code that holds it. Link the "
                        "stub without it, or with a musl that carries the fix, and check "
                        "packaging/vex/vulnerabilities.txt")
  endif()
  set(${out} "; EXPLOITABLE: ${exploitable}" PARENT_SCOPE)
endfunction()

# launcher_release_vex(BUILD_DIR DIST_DIR SIGNED OUT ARCH...): copies each row's VEX and link map
# from BUILD_DIR/arch/<arch>/ into DIST_DIR, then gives the verdict on them.
function(launcher_release_vex build_dir dist_dir signed out)
  set(all "")
  foreach(arch IN LISTS ARGN)
    launcher_architecture(${arch} row)
    foreach(name IN LISTS row_evidence)
      set(file "${build_dir}/arch/${arch}/${name}")
      if(NOT EXISTS "${file}")
        message(FATAL_ERROR "dist: the ${arch} build made no ${file}")
      endif()
      file(COPY "${file}" DESTINATION "${dist_dir}")
    endforeach()
    launcher_vex_exploitable(${arch} "${dist_dir}/${row_vex}" found)
    list(APPEND all ${found})
  endforeach()
  launcher_vex_verdict("${signed}" verdict ${all})
  set(${out} "${verdict}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  launcher_vex_exploitable("${ARCH}" "${VEX}" found)
  launcher_vex_verdict("${SIGNED}" verdict ${found})
  if(verdict)
    message(STATUS "dist: unsigned, the release would be made${verdict}")
  else()
    message(STATUS "dist: the VEX of ${ARCH} states nothing exploitable")
  endif()
endif()
