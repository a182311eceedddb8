# SPDX-License-Identifier: MIT
# cmake -DARCH=... -DSBOM=... -DMAP=... -DEPOCH=... -DCYCLONEDX=... -DOPENVEX=...
#       [-DLAUNCHER_MAINTAINER=...] [-DVULNERABILITIES=...] -P vex.cmake
#
# Writes the VEX of row ARCH's stub, which says of each known vulnerability of musl
# (vulnerabilities.txt beside this, or VULNERABILITIES) that affects the musl its bill of
# materials SBOM names whether the stub holds the vulnerable code: twice, as a CycloneDX
# document (CYCLONEDX) that points at SBOM's musl by BOM-Link, and as OpenVEX (OPENVEX), which
# names the stub's and musl's package URLs. MAP is the link map of the stub, as it ships:
# what the link took from libc.a is in its "Archive member included" section, and nowhere else.
# Each vulnerability is
#   resolved      where the Debian version of that musl carries its fix,
#   not_affected  (code_not_present) where the link took no code of the member that holds it,
#   exploitable   where it took that member.
# Equal inputs give equal bytes: the time is EPOCH's, the ids are derived from the content.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/architectures.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../sbom/json.cmake")

launcher_script_needs(vex ARCH SBOM MAP EPOCH CYCLONEDX OPENVEX)
if(NOT VULNERABILITIES)
  set(VULNERABILITIES "${CMAKE_CURRENT_LIST_DIR}/vulnerabilities.txt")
endif()
foreach(file "${SBOM}" "${MAP}" "${VULNERABILITIES}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "vex: no ${file}; the build makes the bill of materials and the map")
  endif()
endforeach()
get_filename_component(map_name "${MAP}" NAME)
get_filename_component(list_name "${VULNERABILITIES}" NAME)

# What the bill of materials says of the stub and of musl, its one home.
file(READ "${SBOM}" sbom)
string(JSON sbom_serial GET "${sbom}" serialNumber)
string(JSON sbom_version GET "${sbom}" version)
string(JSON stub_purl GET "${sbom}" metadata component purl)
string(JSON count LENGTH "${sbom}" components)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${sbom}" components ${i} name)
  if(name STREQUAL "musl")
    string(JSON musl_purl GET "${sbom}" components ${i} purl)
    string(JSON musl_ref GET "${sbom}" components ${i} bom-ref)
    string(JSON musl_version GET "${sbom}" components ${i} version)
  endif()
endforeach()
if(NOT musl_purl)
  message(FATAL_ERROR "vex: ${SBOM} names no musl")
endif()
string(REGEX REPLACE "^[0-9]+:" "" upstream "${musl_version}")
string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
string(REGEX REPLACE "^urn:uuid:" "" sbom_uuid "${sbom_serial}")
uri_escape("${musl_ref}" "A-Za-z0-9._~!$&'()*+,;=:@/?-" fragment)
set(musl_link "urn:cdx:${sbom_uuid}/${sbom_version}#${fragment}")

# The members of libc.a that the link took.
file(STRINGS "${MAP}" lines ENCODING UTF-8)
set(linked "")
set(section "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(Archive member included|Discarded input sections|Linker script and memory)")
    set(section "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "Archive member included" AND line MATCHES "^[^ ]*libc\\.a\\(([^)]+)\\)")
    list(APPEND linked "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT linked)
  message(FATAL_ERROR "vex: ${MAP} shows no member of libc.a linked: it is not the map of a "
                      "musl link")
endif()

# affects(AFFECTED ROWS OUT): whether the row's musl is in the upstream range FIRST..LAST and its
# architecture among ROWS.
function(affects range rows out)
  string(REPLACE ".." ";" range "${range}")
  list(GET range 0 first)
  list(GET range 1 last)
  string(REPLACE "," ";" rows "${rows}")
  set(${out} FALSE PARENT_SCOPE)
  if(upstream VERSION_GREATER_EQUAL first AND upstream VERSION_LESS_EQUAL last
     AND (rows STREQUAL "all" OR ARCH IN_LIST rows))
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# debian_fixes(FIXED OUT): whether the row's Debian version of musl is FIXED or later. A stable
# release's update of a version (1.2.5-3.1~deb13u1 of 1.2.5-3.1) carries that version's fixes,
# though it sorts before it.
function(debian_fixes fixed out)
  set(${out} FALSE PARENT_SCOPE)
  string(REGEX REPLACE "~deb[0-9]+u[0-9]+$" "" version "${musl_version}")
  if(NOT fixed STREQUAL "-")
    execute_process(COMMAND dpkg --compare-versions "${version}" ge "${fixed}"
                    RESULT_VARIABLE result)
    if(result EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The two documents, with no statement yet. Their ids are set once they are whole.
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)
set(cdx [[{ "bomFormat": "CycloneDX", "version": 1, "metadata": {}, "vulnerabilities": [] }]])
json_set(cdx "1.7" specVersion)
json_set(cdx "${timestamp}" metadata timestamp)
set(openvex [[{ "version": 1, "statements": [] }]])
json_set(openvex "https://openvex.dev/ns/v0.2.0" "@context")
if(NOT LAUNCHER_MAINTAINER)
  set(LAUNCHER_MAINTAINER "the launcher's maintainer")
endif()
json_set(openvex "${LAUNCHER_MAINTAINER}" author)
json_set(openvex "${timestamp}" timestamp)
json_set(openvex "launcher's packaging/vex/vex.cmake" tooling)

# statement(CVE WHAT STATE DETAIL): the analysis of one vulnerability in both documents. STATE
# is CycloneDX's; OpenVEX names it its own way.
function(statement cve what state detail)
  string(JSON at LENGTH "${cdx}" vulnerabilities)
  set(item [[{ "source": { "name": "NVD" }, "affects": [ {} ], "analysis": {} }]])
  json_set(item "${cve}" id)
  json_set(item "${cve}" bom-ref)
  json_set(item "https://nvd.nist.gov/vuln/detail/${cve}" source url)
  json_set(item "${what}" description)
  json_set(item "${musl_link}" affects 0 ref)
  json_set(item "${state}" analysis state)
  if(state STREQUAL "not_affected")
    json_set(item "code_not_present" analysis justification)
  endif()
  json_set(item "${detail}" analysis detail)
  string(JSON json SET "${cdx}" vulnerabilities ${at} "${item}")
  set(cdx "${json}" PARENT_SCOPE)

  set(item [[{ "vulnerability": {}, "products": [ { "subcomponents": [ {} ] } ] }]])
  json_set(item "${cve}" vulnerability name)
  json_set(item "${stub_purl}" products 0 "@id")
  json_set(item "${musl_purl}" products 0 subcomponents 0 "@id")
  if(state STREQUAL "not_affected")
    json_set(item "not_affected" status)
    json_set(item "vulnerable_code_not_present" justification)
    json_set(item "${detail}" impact_statement)
  elseif(state STREQUAL "resolved")
    json_set(item "fixed" status)
    json_set(item "${detail}" status_notes)
  else()
    json_set(item "affected" status)
    json_set(item "${detail}" status_notes)
    json_set(item "Do not release this stub: link it without the member, or with a musl that \
carries the fix" action_statement)
  endif()
  string(JSON at LENGTH "${openvex}" statements)
  string(JSON json SET "${openvex}" statements ${at} "${item}")
  set(openvex "${json}" PARENT_SCOPE)
endfunction()

file(STRINGS "${VULNERABILITIES}" entries REGEX "^CVE-" ENCODING UTF-8)
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" fields "${entry}")
  list(LENGTH fields count)
  if(NOT count EQUAL 8)
    message(FATAL_ERROR "vex: ${list_name}: not 8 fields separated by |: ${entry}")
  endif()
  list(GET fields 0 cve)
  list(GET fields 1 range)
  list(GET fields 2 fixed)
  list(GET fields 3 rows)
  list(GET fields 5 member)
  list(GET fields 7 what)
  affects("${range}" "${rows}" affected)
  if(NOT affected)
    continue()
  endif()
  debian_fixes("${fixed}" resolved)
  if(resolved)
    statement(${cve} "${what}" resolved
              "Debian's musl ${musl_version} carries the fix, as Debian's ${fixed} and later do")
  elseif(member STREQUAL "-")
    statement(${cve} "${what}" exploitable
              "The advisory names no member of libc.a that holds the vulnerable code, so the \
link map cannot show that the stub lacks it")
  elseif(member IN_LIST linked)
    statement(${cve} "${what}" exploitable
              "The stub links libc.a(${member}), which holds the vulnerable code: ${map_name}'s \
\"Archive member included\" section lists it")
  else()
    statement(${cve} "${what}" not_affected
              "The vulnerable code is in libc.a(${member}), which the link did not take: \
${map_name}'s \"Archive member included\" section, which lists every member of libc.a in the \
stub, does not list it")
  endif()
endforeach()

# Name-based UUIDs (in RFC 4122's URL namespace) of everything else each document says.
string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${cdx}" TYPE SHA1)
json_set(cdx "urn:uuid:${serial}" serialNumber)
string(UUID id NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${openvex}" TYPE SHA1)
json_set(openvex "urn:uuid:${id}" "@id")
file(WRITE "${CYCLONEDX}" "${cdx}\n")
file(WRITE "${OPENVEX}" "${openvex}\n")
