# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DDIST_DIR=... -DEPOCH=...
#       [-DLAUNCHER_SIGNING_KEY=... -DCOMMIT=...] [-DLAUNCHER_RELEASE_URL=...]
#       [-DLAUNCHER_IMAGE=...] -P dist.cmake
#
# Makes the release directory DIST_DIR, in place of the release it holds (and of nothing else),
# from what BUILD_DIR/arch/<arch>/ holds
# for every row of the architecture table that this machine builds (its summary names the
# others, and why): the packages and SBOMs, an apt repository in apt/ and a dnf
# repository in rpm/ (each made by its format's folder), the container image, the source
# tarball, and a SHA256SUMS of every file. With
# LAUNCHER_SIGNING_KEY, the fingerprint of a secret key in GNUPGHOME, the .rpm files, the
# repositories and SHA256SUMS are signed with it at the commit's time, and its public key ships,
# once the commit and the key are proven again as configure proved them: HEAD is still COMMIT,
# the one configured and built, as committed, dated EPOCH, and the key still signs; without,
# the release is unsigned and says so. Equal inputs and key give equal bytes, signatures
# included (the signature's time is EPOCH, and OpenPGP's EdDSA and RSA signatures are
# deterministic). Run by the dist target.
cmake_minimum_required(VERSION 3.25)
get_filename_component(packaging "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${packaging}/../cmake/architectures.cmake")
include("${packaging}/release/publishable.cmake")

launcher_script_needs(dist SOURCE_DIR BUILD_DIR DIST_DIR EPOCH)
launcher_signing_key("${LAUNCHER_SIGNING_KEY}" "${EPOCH}" key)
if(key)
  launcher_script_needs(dist COMMIT)
  launcher_release_commit("${SOURCE_DIR}" head head_time)
  if(NOT head STREQUAL COMMIT)
    message(FATAL_ERROR "dist: HEAD is now ${head}, not the commit ${COMMIT} that this build "
                        "was configured for and built from: build the release again, which "
                        "configures and builds for the new commit")
  elseif(NOT head_time STREQUAL EPOCH)
    message(FATAL_ERROR "dist: -DEPOCH=${EPOCH} is not the time of the commit ${head} "
                        "(${head_time}): release through the dist target, which gives it")
  endif()
  launcher_check_committed("${SOURCE_DIR}")
  launcher_plain_temp_dir(dist key-check key_check)
  launcher_prove_signing_key(${key} ${EPOCH} "${key_check}")
  file(REMOVE_RECURSE "${key_check}")
endif()
# Every tool reads and writes in the C locale and UTC, whatever the maintainer's are.
set(ENV{LC_ALL} C)
set(ENV{TZ} UTC)
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")

function(run)
  launcher_run(dist ${ARGN})
endfunction()

find_program(GPG gpg)
foreach(tool apt-ftparchive createrepo_c xz)
  find_program(found_${tool} ${tool})
endforeach()
if(NOT found_apt-ftparchive OR NOT found_createrepo_c OR NOT found_xz)
  list(JOIN LAUNCHER_PACKAGES_RELEASE " " packages)
  message(FATAL_ERROR "dist: a release needs the Debian packages ${packages}")
endif()

# The maintainer's gpg, as the configure step proved it signs (signing.cmake).
launcher_release_gpg("${key}" "${EPOCH}" gpg)

# signed(COMMAND...): runs a command that signs, with no terminal, as the key was proven; stops
# with what it printed and what to do where it fails (a passphrase cache that ran out since).
function(signed)
  execute_process(COMMAND ${LAUNCHER_WITHOUT_TERMINAL} ${ARGN} INPUT_FILE /dev/null
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  list(GET ARGN 0 program)
  get_filename_component(program "${program}" NAME)
  launcher_signed_or_refuse(${key} "${program}" "${result}" "${output}")
endfunction()

# sign(MODE INPUT OUTPUT): an armoured detached signature (MODE detach) or a clear-signed copy
# (MODE clear) of INPUT.
function(sign mode input output)
  if(mode STREQUAL "detach")
    signed(${gpg} --armor --detach-sign --output "${output}" "${input}")
  else()
    signed(${gpg} --clear-sign --output "${output}" "${input}")
  endif()
endfunction()

# --- The release directory -------------------------------------------------------------------
# Made beside its place, in a partial directory of this run's own, and moved there once whole: a
# failure leaves the last release as it was. A symbolic link is followed: the release replaces
# the directory it names (one that a web server serves, say), beside it, and the link stays.
set(named_dir "${DIST_DIR}")
set(release_dir "${DIST_DIR}")
if(IS_SYMLINK "${named_dir}")
  if(NOT EXISTS "${named_dir}")
    message(FATAL_ERROR "dist: ${named_dir} is a symbolic link to nothing: make the directory it "
                        "names, or remove the link, then release again")
  endif()
  file(REAL_PATH "${named_dir}" release_dir)
endif()
get_filename_component(parent_dir "${release_dir}" DIRECTORY)
file(MAKE_DIRECTORY "${parent_dir}")

# lock(FILE WHAT): holds FILE's lock until the release ends; stops at once, saying that another
# WHAT, where another process holds it.
function(lock file what)
  file(LOCK "${file}" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE locked)
  if(locked MATCHES "Timeout")
    message(FATAL_ERROR "dist: another ${what}: let it finish, then release again")
  elseif(NOT locked STREQUAL "0")
    message(FATAL_ERROR "dist: cannot lock ${file}: ${locked}")
  endif()
endfunction()
# One release at a time into a directory, from whichever build tree; and one at a time from a
# build tree, whose image store and rpm database it writes.
lock("${release_dir}.lock" "release is being made into ${release_dir}")
lock("${BUILD_DIR}/release.lock" "release is being made from ${BUILD_DIR}")

# glob_escaped(PATH OUT): PATH as a file(GLOB) pattern that matches PATH alone.
function(glob_escaped path out)
  string(REGEX REPLACE "([][*?])" "[\\1]" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
glob_escaped("${release_dir}" release_pattern)

# A release killed between its two last renames left the last release aside, as .old, and none in
# its place: it is put back before anything is removed. Beside a release, .old is the one before,
# which was being removed. And a partial directory left now is a killed run's (or, named
# .partial alone, an earlier version's).
if(IS_DIRECTORY "${release_dir}.old")
  if(EXISTS "${release_dir}" OR IS_SYMLINK "${release_dir}")
    file(REMOVE_RECURSE "${release_dir}.old")
  else()
    file(RENAME "${release_dir}.old" "${release_dir}")
    message(STATUS "dist: ${release_dir}.old put back as ${release_dir}: a release was stopped "
                   "while it replaced it")
  endif()
endif()
file(GLOB stale LIST_DIRECTORIES true "${release_pattern}.partial*")
if(stale)
  file(REMOVE_RECURSE ${stale})
endif()

# refuse_unless_release(DIR): DIR is replaced only where it is absent, empty, or a release of
# ours: its SHA256SUMS lists a source tarball of ours and every other file in DIR. Anything else
# is someone's, and is left alone.
function(refuse_unless_release dir)
  if(NOT EXISTS "${dir}" AND NOT IS_SYMLINK "${dir}")
    return()
  endif()
  set(remedy "and the release would replace it: move it away, or set LAUNCHER_DIST_DIR to "
             "another directory, then release again")
  if(NOT IS_DIRECTORY "${dir}")
    message(FATAL_ERROR "dist: ${dir} is not a directory, " ${remedy})
  endif()
  glob_escaped("${dir}" pattern)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${dir}" "${pattern}/*")
  if(NOT files)
    return()
  endif()
  set(listed "")
  if(EXISTS "${dir}/SHA256SUMS")
    file(STRINGS "${dir}/SHA256SUMS" lines ENCODING UTF-8)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[0-9a-f]+  (.+)$")
        list(APPEND listed "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  # The source tarball's name, whatever the version.
  string(REPLACE "${LAUNCHER_VERSION}" "@" tarball "${LAUNCHER_SOURCE_TARBALL}")
  string(REGEX REPLACE "([.+])" "\\\\\\1" tarball "${tarball}")
  string(REPLACE "@" "[0-9][0-9A-Za-z.+~-]*" tarball "^${tarball}$")
  set(ours "${listed}")
  list(FILTER ours INCLUDE REGEX "${tarball}")
  if(NOT ours)
    message(FATAL_ERROR "dist: ${dir} holds files, and no SHA256SUMS of a release of launcher: "
                        "it is not a release, " ${remedy})
  endif()
  list(REMOVE_ITEM files SHA256SUMS SHA256SUMS.asc ${listed})
  if(files)
    list(SUBLIST files 0 3 some)
    list(JOIN some ", " some)
    message(FATAL_ERROR "dist: ${dir} holds ${some}, which its SHA256SUMS does not list: it is "
                        "more than a release, " ${remedy})
  endif()
endfunction()
refuse_unless_release("${release_dir}")

execute_process(COMMAND mktemp -d "${release_dir}.partial-XXXXXX" OUTPUT_VARIABLE partial_dir
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dist: cannot make a directory beside ${release_dir}: ${error}")
endif()
set(DIST_DIR "${partial_dir}")

# Whatever stops the release from here on removes its partial directory: every script here, and
# every helper it calls, stops through message(FATAL_ERROR), which this wraps.
function(message mode)
  if(mode STREQUAL "FATAL_ERROR" AND partial_dir)
    file(REMOVE_RECURSE "${partial_dir}")
  endif()
  if(ARGC EQUAL 1)
    _message("${mode}")
    return()
  endif()
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    string(APPEND text "${ARGV${i}}")
  endforeach()
  _message(${mode} "${text}")
endfunction()

# stage(TEXT...): says which stage of the release is done, and how long it took. The clock is
# date's: string(TIMESTAMP) gives SOURCE_DATE_EPOCH.
function(stage)
  execute_process(COMMAND date +%s%3N OUTPUT_VARIABLE now OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_property(since GLOBAL PROPERTY dist_stage_since)
  math(EXPR tenths "(${now} - ${since}) / 100")
  math(EXPR seconds "${tenths} / 10")
  math(EXPR tenths "${tenths} % 10")
  string(JOIN "" text ${ARGN})
  message(STATUS "dist: ${text} (${seconds}.${tenths} s)")
  set_property(GLOBAL PROPERTY dist_stage_since ${now})
endfunction()
execute_process(COMMAND date +%s%3N OUTPUT_VARIABLE now OUTPUT_STRIP_TRAILING_WHITESPACE)
set_property(GLOBAL PROPERTY dist_stage_since ${now})

# --- The packages ----------------------------------------------------------------------------
# Copied under each row's packages lock (make-packages.cmake's), so that no build remakes them as
# they are read: all that follows reads these copies, never the build tree.
launcher_built_architectures(built)
# A build that is making them is waited for: it is done in seconds, and what it makes is read.
foreach(arch IN LISTS built)
  set(packages_lock "${BUILD_DIR}/arch/${arch}/packages.lock")
  if(IS_DIRECTORY "${BUILD_DIR}/arch/${arch}")
    file(LOCK "${packages_lock}" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE locked)
    if(NOT locked STREQUAL "0")
      message(STATUS "dist: waiting for the build that is making the ${arch} packages")
      file(LOCK "${packages_lock}" GUARD PROCESS)
    endif()
  endif()
endforeach()
set(gathered 0)
foreach(arch IN LISTS built)
  launcher_architecture(${arch} row)
  foreach(name ${row_package_files} ${row_sbom})
    set(file "${BUILD_DIR}/arch/${arch}/${name}")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "dist: the ${arch} build made no ${file}")
    endif()
    file(COPY "${file}" DESTINATION "${DIST_DIR}")
    math(EXPR gathered "${gathered} + 1")
  endforeach()
endforeach()
# Each row's VEX and link map beside its SBOM; a signed release stops on anything exploitable.
include("${packaging}/vex/release.cmake")
launcher_release_vex("${BUILD_DIR}" "${DIST_DIR}" "${key}" exploitable ${built})
foreach(arch IN LISTS built)
  if(IS_DIRECTORY "${BUILD_DIR}/arch/${arch}")
    file(LOCK "${BUILD_DIR}/arch/${arch}/packages.lock" RELEASE)
  endif()
endforeach()

if(key)
  run("${GPG}" --batch --export --export-options export-minimal --output
      "${DIST_DIR}/${LAUNCHER_KEYRING}.pgp" "${key}")
  run("${GPG}" --batch --export --export-options export-minimal --armor --output
      "${DIST_DIR}/${LAUNCHER_KEYRING}.asc" "${key}")
endif()
list(LENGTH built rows)
stage("${gathered} packages and SBOMs of ${rows} rows gathered")

# --- The repositories, each by its format's folder, the container image and the source.
# What dist.cmake gives every format's launcher_repository_<format>(), by name: DIST_DIR (the
# release directory being made, which holds the packages gathered), BUILD_DIR, ROWS (the rows
# gathered), URL (where the release is published), KEY (the fingerprint that signs, or empty
# for an unsigned release), EPOCH and VERSION. Each function reads them with
# cmake_parse_arguments(PARSE_ARGV 0 PREFIX "" "${LAUNCHER_REPOSITORY_ARGUMENTS}" ROWS), then
# launcher_repository_arguments_given(FORMAT PREFIX); it signs with sign() and signed() above.
set(LAUNCHER_REPOSITORY_ARGUMENTS DIST_DIR BUILD_DIR URL KEY EPOCH VERSION)
function(launcher_repository_arguments_given format prefix)
  if(DEFINED ${prefix}_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "dist: launcher_repository_${format}() takes no "
                        "'${${prefix}_UNPARSED_ARGUMENTS}': its arguments are ROWS and "
                        "${LAUNCHER_REPOSITORY_ARGUMENTS}")
  endif()
  foreach(argument IN LISTS LAUNCHER_REPOSITORY_ARGUMENTS ITEMS ROWS)
    if(NOT DEFINED ${prefix}_${argument} AND NOT argument STREQUAL "KEY")
      message(FATAL_ERROR "dist: launcher_repository_${format}() needs ${argument}, with a value")
    endif()
  endforeach()
endfunction()

string(REGEX REPLACE "/$" "" url "${LAUNCHER_RELEASE_URL}")
foreach(format IN LISTS LAUNCHER_PACKAGE_FORMATS)
  if(EXISTS "${packaging}/${format}/repository.cmake")
    file(GLOB before LIST_DIRECTORIES true RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
    include("${packaging}/${format}/repository.cmake")
    if(NOT COMMAND launcher_repository_${format})
      message(FATAL_ERROR "dist: packaging/${format}/repository.cmake defines no "
                          "launcher_repository_${format}(), which makes the format's repository")
    endif()
    cmake_language(CALL launcher_repository_${format} DIST_DIR "${DIST_DIR}"
                   BUILD_DIR "${BUILD_DIR}" ROWS ${built} URL "${url}" KEY "${key}"
                   EPOCH ${EPOCH} VERSION ${LAUNCHER_VERSION})
    file(GLOB made LIST_DIRECTORIES true RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
    list(REMOVE_ITEM made ${before})
    set(named "")
    foreach(entry IN LISTS made)
      if(IS_DIRECTORY "${DIST_DIR}/${entry}")
        string(APPEND entry "/")
      endif()
      list(APPEND named "${entry}")
    endforeach()
    list(JOIN named " and " named)
    stage("the ${format} repository, ${named}")
  endif()
endforeach()
run("${CMAKE_COMMAND}" -DBUILD_DIR=${BUILD_DIR} -DDIST_DIR=${DIST_DIR} -DEPOCH=${EPOCH}
    -DLAUNCHER_IMAGE=${LAUNCHER_IMAGE} -P "${packaging}/image/image.cmake")
stage("the image, oci/ and ${LAUNCHER_IMAGE_ARCHIVE}")
include("${packaging}/source/tarball.cmake")
stage("the source tarball, ${LAUNCHER_SOURCE_TARBALL}")

# --- Every file's sum, then its signature.
file(GLOB_RECURSE names LIST_DIRECTORIES false RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
  file(SHA256 "${DIST_DIR}/${name}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${DIST_DIR}/SHA256SUMS" "${sums}")
list(LENGTH names count)
stage("SHA256SUMS of ${count} files")
if(key)
  sign(detach "${DIST_DIR}/SHA256SUMS" "${DIST_DIR}/SHA256SUMS.asc")
  stage("SHA256SUMS.asc, signed by ${key}")
endif()
# Served as it is by any web server: readable by all whatever the umask, every time the commit's.
run(chmod -R u=rwX,go=rX "${DIST_DIR}")
run(find "${DIST_DIR}" -exec touch -h -d "@${EPOCH}" {} +)
# The last release is moved aside whole, then the new one in whole: whenever this stops,
# release_dir is a complete release, or absent with the last one whole beside it as .old, never a
# mixture.
if(EXISTS "${release_dir}")
  file(RENAME "${release_dir}" "${release_dir}.old")
endif()
file(RENAME "${DIST_DIR}" "${release_dir}")
set(partial_dir "")
file(REMOVE_RECURSE "${release_dir}.old")
set(place "${release_dir}")
if(NOT named_dir STREQUAL release_dir)
  set(place "${release_dir} (which ${named_dir} links to)")
endif()
set(partial "")
launcher_lacked_architectures(lacks)
if(lacks)
  set(partial "; PARTIAL: it lacks ${lacks}")
endif()
if(key)
  message(STATUS "dist: ${count} files and SHA256SUMS in ${place}, signed by ${key}${partial}")
else()
  message(STATUS "dist: ${count} files and SHA256SUMS in ${place}; UNSIGNED: a try-out, "
                 "which apt and dnf refuse and which may carry placeholders; a signed release is "
                 "LAUNCHER_SIGNING_KEY=<fingerprint> cmake --workflow --preset signed"
                 "${partial}${exploitable}")
endif()
