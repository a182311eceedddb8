# SPDX-License-Identifier: MIT
# cmake -DARCH=... -DSTUB=... -DMAP=... -DEPOCH=... -DOUTPUT=... -DLINKMAP=...
#       [-DLAUNCHER_HOMEPAGE=...] [-DLAUNCHER_MAINTAINER=...] [-DLAUNCHER_RELEASE_URL=...]
#       -P sbom.cmake
#
# Writes the software bill of materials (CycloneDX JSON) of row ARCH's stub STUB to OUTPUT:
# the stub itself, and every Debian package whose code the link put into it, as the link map
# MAP of that same link tells: the objects it loaded and the archive members it pulled in. A
# scanner cannot see a statically linked library, so what the link took is named here or
# nowhere. The map ships as LINKMAP, the evidence of what the stub holds, which the document names
# with its hash (a musl built here is named there by what it is, not by its path in this build
# tree). Equal inputs give equal bytes: the time is EPOCH's, the serial number is derived
# from the rest of the document.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/architectures.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/json.cmake")

launcher_script_needs(sbom ARCH STUB MAP OUTPUT LINKMAP)
foreach(file "${STUB}" "${MAP}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "sbom: no ${file}; the launcher's link makes it")
  endif()
endforeach()
launcher_architecture(${ARCH} row)

# The newest CycloneDX that its own validator library checks strictly (schema.py beside it checks
# that it still is).
set(cyclonedx 1.7)

# linked_inputs(OUT): the build machine's files that the link took code from, each as
# path|name: an object it loaded (name: the object's), or an archive and a member it pulled in
# (name: archive(member)). Our own objects (relative paths, in the build tree) are the stub's.
function(linked_inputs out)
  file(STRINGS "${MAP}" lines ENCODING UTF-8)
  set(inputs "")
  set(section "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(Archive member included|Discarded input sections|Linker script and memory)")
      set(section "${CMAKE_MATCH_1}")
    elseif(section STREQUAL "Archive member included" AND line MATCHES "^(/[^(]+)\\(([^)]+)\\)")
      set(member "${CMAKE_MATCH_2}")
      get_filename_component(archive "${CMAKE_MATCH_1}" NAME)
      list(APPEND inputs "${CMAKE_MATCH_1}|${archive}(${member})")
    elseif(section STREQUAL "Linker script and memory" AND line MATCHES "^LOAD (/.+\\.o)$")
      get_filename_component(name "${CMAKE_MATCH_1}" NAME)
      list(APPEND inputs "${CMAKE_MATCH_1}|${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES inputs)
  set(${out} "${inputs}" PARENT_SCOPE)
endfunction()

# owner_of(PATH OUT): the Debian package that installed PATH, as dpkg names it (with :arch where
# it is Multi-Arch: same); asked once a file, since an archive gives many members.
function(owner_of path out)
  string(MAKE_C_IDENTIFIER "${path}" id)
  get_property(owner GLOBAL PROPERTY _sbom_owner_${id})
  if(owner)
    set(${out} "${owner}" PARENT_SCOPE)
    return()
  endif()
  file(REAL_PATH "${path}" real)
  execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner RESULT_VARIABLE result
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT owner MATCHES "^([^ ,]+): ")
    message(FATAL_ERROR "sbom: the link took ${real}, which no Debian package installed")
  endif()
  set_property(GLOBAL PROPERTY _sbom_owner_${id} "${CMAKE_MATCH_1}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# debian_package(PACKAGE PREFIX): PREFIX_version and PREFIX_arch as dpkg has them installed.
function(debian_package package prefix)
  execute_process(COMMAND dpkg-query -W "-f=\${Version} \${Architecture}" "${package}"
                  OUTPUT_VARIABLE fields RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT fields MATCHES "^([^ ]+) ([^ ]+)$")
    message(FATAL_ERROR "sbom: dpkg knows no installed ${package}")
  endif()
  set(${prefix}_version "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${prefix}_arch "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# purl_escape(TEXT OUT): TEXT with every character that a package URL's version must not hold
# as it is percent-encoded (Debian versions hold + and :).
function(purl_escape text out)
  uri_escape("${text}" "A-Za-z0-9._~-" escaped)
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# Each input goes to the component of its package: musl, the C library; or GCC's runtime
# (libgcc's archives and its start and end objects, whose code every static link carries). A
# package of any other name stops the build: its code would ship unnamed.
linked_inputs(inputs)
set(libgcc_package "")
set(libgcc_names "")
set(has_musl FALSE)
set(musl_files "")
set(libgcc_files "")
# A musl built here from Debian's source belongs to no installed package: it is musl all the same.
set(musl_root "")
if(LAUNCHER_MUSL_ROOT)
  file(REAL_PATH "${LAUNCHER_MUSL_ROOT}" musl_root)
endif()
foreach(input IN LISTS inputs)
  string(REPLACE "|" ";" input "${input}")
  list(GET input 0 path)
  list(GET input 1 name)
  file(REAL_PATH "${path}" real)
  string(FIND "${real}" "${musl_root}/" at)
  if(musl_root AND at EQUAL 0)
    set(has_musl TRUE)
    list(APPEND musl_files "${real}")
    continue()
  endif()
  owner_of("${path}" package)
  if(package STREQUAL "musl-dev:${ARCH}")
    set(has_musl TRUE)
    list(APPEND musl_files "${real}")
  elseif(package MATCHES "^libgcc-[0-9]+-dev(:|-|$)")
    if(libgcc_package AND NOT libgcc_package STREQUAL package)
      message(FATAL_ERROR "sbom: the link took libgcc from both ${libgcc_package} and ${package}")
    endif()
    set(libgcc_package "${package}")
    list(APPEND libgcc_names "${name}")
    list(APPEND libgcc_files "${real}")
  else()
    message(FATAL_ERROR "sbom: the link took ${path} from the Debian package ${package}, which "
                        "the bill of materials does not name; name it in packaging/sbom/sbom.cmake")
  endif()
endforeach()
# The map as it ships: the same in every clone.
file(READ "${MAP}" shipped_map)
if(musl_root)
  foreach(root "${LAUNCHER_MUSL_ROOT}" "${musl_root}")
    string(REPLACE "${root}/" "[musl-${ARCH}-built-here-from-Debian-source]/" shipped_map
                   "${shipped_map}")
  endforeach()
endif()
file(WRITE "${LINKMAP}" "${shipped_map}")

if(NOT has_musl)
  message(FATAL_ERROR "sbom: ${MAP} shows no musl of ${ARCH} in the link; the packages are "
                      "musl builds")
endif()

# component(OUT TYPE NAME VERSION LICENCE PURL DESCRIPTION): one component as JSON, LICENCE an
# SPDX identifier or, where it holds a space, an expression.
function(component out type name version licence purl description)
  set(item "{}")
  foreach(key type name version description purl)
    json_set(item "${${key}}" ${key})
  endforeach()
  json_set(item "${purl}" bom-ref)
  if(licence MATCHES " ")
    set(licence_json "{}")
    json_set(licence_json "${licence}" expression)
  else()
    set(licence_json [[{ "license": {} }]])
    json_set(licence_json "${licence}" license id)
  endif()
  string(JSON item SET "${item}" licenses "[ ${licence_json} ]")
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

# party(OUT PERSON URL): an organizational entity of CycloneDX for PERSON, "Name <email>", with
# the URL where it is not empty.
function(party out person url)
  string(REGEX MATCH "^(.+) <(.+)>$" _ "${person}")
  set(who [[{ "contact": [ {} ] }]])
  json_set(who "${CMAKE_MATCH_1}" name)
  json_set(who "${CMAKE_MATCH_1}" contact 0 name)
  json_set(who "${CMAKE_MATCH_2}" contact 0 email)
  if(NOT url STREQUAL "")
    string(JSON who SET "${who}" url "[]")
    json_set(who "${url}" url 0)
  endif()
  set(${out} "${who}" PARENT_SCOPE)
endfunction()

# supplied(VAR PACKAGE): the component in VAR supplied by the maintainer of the Debian package
# PACKAGE, whose .deb the linked files came from.
function(supplied var package)
  execute_process(COMMAND dpkg-query -W "-f=\${Maintainer}" "${package}" OUTPUT_VARIABLE maintainer
                  ERROR_QUIET)
  if(NOT maintainer MATCHES "^.+ <.+>$")
    message(FATAL_ERROR "sbom: dpkg gives no maintainer of ${package}")
  endif()
  party(who "${maintainer}" "")
  string(JSON json SET "${${var}}" supplier "${who}")
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# hashed(VAR FILE): the component in VAR with the SHA-256 and SHA-512 of FILE.
function(hashed var file)
  set(hashes "[]")
  foreach(alg 256 512)
    file(SHA${alg} "${file}" sum)
    string(JSON hashes SET "${hashes}" 999 "{}")
    string(JSON last LENGTH "${hashes}")
    math(EXPR last "${last} - 1")
    json_set(hashes "SHA-${alg}" ${last} alg)
    json_set(hashes "${sum}" ${last} content)
  endforeach()
  string(JSON json SET "${${var}}" hashes "${hashes}")
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# bsi(VAR FILENAME EXECUTABLE ARCHIVE STRUCTURED LICENCE): the component in VAR with the
# properties of the BSI's CycloneDX taxonomy (bsi:component:*) that TR-03183-2 asks of every
# component: its file's name, whether it is executable, an archive, structured, and the licence
# under which it is used.
function(bsi var filename executable archive structured licence)
  set(json "${${var}}")
  string(JSON json SET "${json}" properties "[]")
  set(i 0)
  foreach(pair "filename|${filename}" "executable|${executable}" "archive|${archive}"
               "structured|${structured}" "effectiveLicence|${licence}")
    string(REGEX MATCH "^([^|]+)\\|(.*)$" _ "${pair}")
    string(JSON json SET "${json}" properties ${i} "{}")
    json_set(json "bsi:component:${CMAKE_MATCH_1}" properties ${i} name)
    json_set(json "${CMAKE_MATCH_2}" properties ${i} value)
    math(EXPR i "${i} + 1")
  endforeach()
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# with_files(VAR PURL LICENCE FILE...): the package's component in VAR with a component of each
# file the link took code from, hashed, so that a reader can check the very files.
function(with_files var purl licence)
  set(json "${${var}}")
  string(JSON json SET "${json}" components "[]")
  set(files ${ARGN})
  list(REMOVE_DUPLICATES files)
  set(i 0)
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    set(item [[{ "type": "file" }]])
    json_set(item "${name}" name)
    json_set(item "${purl}#${name}" bom-ref)
    hashed(item "${file}")
    set(archive "no archive")
    if(name MATCHES "\\.a$")
      set(archive "archive")
    endif()
    bsi(item "${name}" "non-executable" "${archive}" "unstructured" "${licence}")
    string(JSON json SET "${json}" components ${i} "${item}")
    math(EXPR i "${i} + 1")
  endforeach()
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# listed(VAR COMPONENT PURL): the document in VAR with COMPONENT last of its components, and
# the stub depending on it.
function(listed var item purl)
  string(JSON count LENGTH "${${var}}" components)
  string(JSON json SET "${${var}}" components ${count} "${item}")
  json_set(json "${purl}" dependencies 0 dependsOn ${count})
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# The document and its own component, the stub, with no other yet.
set(stub_purl "pkg:generic/launcher@${LAUNCHER_VERSION}?arch=${ARCH}")
component(stub application launcher "${LAUNCHER_VERSION}" MIT "${stub_purl}"
          "Stub that ${LAUNCHER_SUMMARY}, for ${row_name}")
hashed(stub "${STUB}")
set(stub_licence "MIT")
if(libgcc_package)
  set(stub_licence "MIT AND GPL-3.0-or-later WITH GCC-exception-3.1")
endif()
bsi(stub launcher executable "no archive" unstructured "${stub_licence}")
# The link map, beside this document wherever it ships, is the evidence of what the stub holds.
file(SHA256 "${LINKMAP}" map_sha256)
get_filename_component(map_name "${LINKMAP}" NAME)
string(JSON stub SET "${stub}" externalReferences [[ [ { "type": "evidence",
  "hashes": [ { "alg": "SHA-256" } ] } ] ]])
json_set(stub "${map_name}" externalReferences 0 url)
json_set(stub "${map_sha256}" externalReferences 0 hashes 0 content)
json_set(stub "The link map of the stub: every archive member and object it holds code of"
         externalReferences 0 comment)
if(NOT LAUNCHER_HOMEPAGE STREQUAL "")
  string(JSON stub SET "${stub}" externalReferences 1 [[ { "type": "website" } ]])
  json_set(stub "${LAUNCHER_HOMEPAGE}" externalReferences 1 url)
endif()
set(doc [[{ "bomFormat": "CycloneDX", "version": 1, "metadata": {}, "components": [],
            "dependencies": [ { "dependsOn": [] } ] }]])
json_set(doc "${cyclonedx}" specVersion)
if(EPOCH MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
  string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)
  json_set(doc "${timestamp}" metadata timestamp)
endif()
string(JSON doc SET "${doc}" metadata component "${stub}")
# Who makes the stub and this document: the release's maintainer, at its home page.
if(LAUNCHER_MAINTAINER MATCHES "^(.+) <(.+)>$")
  party(who "${LAUNCHER_MAINTAINER}" "${LAUNCHER_HOMEPAGE}")
  string(JSON doc SET "${doc}" metadata supplier "${who}")
  string(JSON doc SET "${doc}" metadata component manufacturer "${who}")
  string(JSON doc SET "${doc}" metadata manufacturer "${who}")
  string(JSON doc SET "${doc}" metadata authors "[ {} ]")
  json_set(doc "${CMAKE_MATCH_1}" metadata authors 0 name)
  json_set(doc "${CMAKE_MATCH_2}" metadata authors 0 email)
endif()
string(JSON doc SET "${doc}" metadata tools [[ { "components": [ { "type": "application" } ] } ]])
json_set(doc "launcher-sbom" metadata tools components 0 name)
json_set(doc "${LAUNCHER_VERSION}" metadata tools components 0 version)
json_set(doc "packaging/sbom/sbom.cmake of launcher's source, reading the link map"
         metadata tools components 0 description)
# Where the document itself is published, with the release.
string(REGEX REPLACE "/$" "" release_url "${LAUNCHER_RELEASE_URL}")
if(NOT release_url STREQUAL "")
  get_filename_component(sbom_name "${OUTPUT}" NAME)
  string(JSON doc SET "${doc}" externalReferences [[ [ { "type": "bom" } ] ]])
  json_set(doc "${release_url}/${sbom_name}" externalReferences 0 url)
endif()
json_set(doc "${stub_purl}" dependencies 0 ref)

# The Debian release the packages are of, as the purl's distro qualifier names it (debian-12):
# a scanner matches a deb against that release's advisories, and skips one without it.
file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
foreach(line IN LISTS os_release)
  string(REGEX MATCH "^[A-Z_]+" key "${line}")
  string(REGEX REPLACE "^[A-Z_]+=\"?([^\"]*)\"?$" "\\1" os_${key} "${line}")
endforeach()
if(os_VERSION_ID)
  set(distro "${os_ID}-${os_VERSION_ID}")
else()
  set(distro "${os_ID}-${os_VERSION_CODENAME}")
endif()

launcher_musl_version(${ARCH} musl_version)
purl_escape("${musl_version}" escaped)
set(musl_purl "pkg:deb/debian/musl@${escaped}?arch=${ARCH}&distro=${distro}")
component(musl library musl "${musl_version}" MIT "${musl_purl}"
          "The C library, linked statically into the stub")
# Scanners that match by CPE know musl by its upstream version.
string(REGEX REPLACE "^[0-9]+:" "" musl_upstream "${musl_version}")
string(REGEX REPLACE "-[^-]*$" "" musl_upstream "${musl_upstream}")
json_set(musl "cpe:2.3:a:musl-libc:musl:${musl_upstream}:*:*:*:*:*:*:*" cpe)
bsi(musl libc.a non-executable archive unstructured MIT)
# A musl built here is of the source of this machine's musl-dev, and supplied by its maintainer.
launcher_host_architecture(host)
if(musl_root)
  supplied(musl "musl-dev:${host}")
else()
  supplied(musl "musl-dev:${ARCH}")
endif()
with_files(musl "${musl_purl}" MIT ${musl_files})
listed(doc "${musl}" "${musl_purl}")
if(libgcc_package)
  debian_package("${libgcc_package}" libgcc)
  string(REGEX REPLACE ":.*" "" libgcc_name "${libgcc_package}")
  purl_escape("${libgcc_version}" escaped)
  set(libgcc_purl "pkg:deb/debian/${libgcc_name}@${escaped}?arch=${libgcc_arch}&distro=${distro}")
  list(JOIN libgcc_names ", " linked)
  component(libgcc library libgcc "${libgcc_version}" "GPL-3.0-or-later WITH GCC-exception-3.1"
            "${libgcc_purl}" "GCC's runtime library; the stub holds code of ${linked}")
  set(libgcc_licence "GPL-3.0-or-later WITH GCC-exception-3.1")
  bsi(libgcc libgcc.a non-executable archive unstructured "${libgcc_licence}")
  supplied(libgcc "${libgcc_package}")
  with_files(libgcc "${libgcc_purl}" "${libgcc_licence}" ${libgcc_files})
  listed(doc "${libgcc}" "${libgcc_purl}")
endif()
# Every component the stub holds code of is named, each with what it depends on: none.
string(JSON doc SET "${doc}" compositions [[ [ { "aggregate": "complete", "assemblies": [],
  "dependencies": [] } ] ]])
json_set(doc "${stub_purl}" compositions 0 assemblies 0)
json_set(doc "${stub_purl}" compositions 0 dependencies 0)

# A name-based UUID (in RFC 4122's URL namespace) of everything else the document says, as
# string(JSON) writes it.
string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${doc}" TYPE SHA1)
json_set(doc "urn:uuid:${serial}" serialNumber)
file(WRITE "${OUTPUT}" "${doc}\n")
