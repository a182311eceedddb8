# SPDX-License-Identifier: MIT
# What a signed release publishes is one commit, the maintainer's own. When it is configured,
# and again when it is made: the commit is HEAD of a git checkout (launcher_release_commit),
# dated by its own time, and the tree holds nothing that is not committed
# (launcher_check_committed), since the release ships its commit as the source tarball. When it
# is configured (launcher_check_publishable): no placeholder left in the settings that the
# packages, repository files and image carry, and a README whose "Release key:" line gives the
# full fingerprint of the key that signs, for users to check the release against. The unsigned
# release, a try-out, keeps the placeholders.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/signing.cmake")

# launcher_release_commit(SOURCE_DIR COMMIT TIME): the commit that a signed release of SOURCE_DIR
# is of, HEAD, in COMMIT, and its time in TIME; stops, with git's own words and advice where git
# refuses the tree, unless SOURCE_DIR is the top of a git checkout, and unless
# SOURCE_DATE_EPOCH, where it is set, is that time: the release is dated by its commit.
function(launcher_release_commit source_dir commit time)
  execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY "${source_dir}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE top ERROR_VARIABLE said
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 AND said MATCHES "safe\\.directory")
    string(REGEX REPLACE "[ \t\n]+" " " said "${said}")
    string(STRIP "${said}" said)
    message(FATAL_ERROR "release: git refuses to read ${source_dir} (${said}): a signed "
                        "release is made from the commit it ships as its source tarball: add "
                        "the exception that git gives, or release from a checkout of your own")
  endif()
  file(REAL_PATH "${source_dir}" source_dir)
  if(NOT top STREQUAL source_dir)
    message(FATAL_ERROR "release: ${source_dir} is not a git checkout: a signed release is made "
                        "from the commit it ships as its source tarball")
  endif()
  execute_process(COMMAND git log -1 "--format=%H;%ct" WORKING_DIRECTORY "${source_dir}"
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(GET head 0 head_commit)
  list(GET head 1 head_time)
  set(given "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT given STREQUAL "" AND NOT given STREQUAL head_time)
    launcher_utc("${given}" given_utc)
    launcher_utc(${head_time} head_utc)
    message(FATAL_ERROR "release: SOURCE_DATE_EPOCH is ${given} (${given_utc}), not the time of "
                        "the commit ${head_commit} (${head_time}, ${head_utc}), which a signed "
                        "release is dated by: unset SOURCE_DATE_EPOCH, then release")
  endif()
  set(${commit} ${head_commit} PARENT_SCOPE)
  set(${time} ${head_time} PARENT_SCOPE)
endfunction()

# launcher_check_committed(SOURCE_DIR): stops unless every tracked file of the git checkout
# SOURCE_DIR is as committed.
function(launcher_check_committed source_dir)
  execute_process(COMMAND git status --porcelain --untracked-files=no
                  WORKING_DIRECTORY "${source_dir}" OUTPUT_VARIABLE changed)
  if(NOT changed STREQUAL "")
    string(REGEX REPLACE "[ \n]+" " " changed "${changed}")
    message(FATAL_ERROR "release: the tree has changes that are not committed (${changed}): a "
                        "signed release is its commit, which its source tarball ships: commit "
                        "them, then release")
  endif()
endfunction()

# launcher_check_publishable(KEY SOURCE_DIR): stops, naming every placeholder left at once, or
# the README's line, unless the settings and the README of the checkout SOURCE_DIR are the
# maintainer's, committed, for a release signed by KEY.
function(launcher_check_publishable key source_dir)
  set(placeholders "")
  foreach(name LAUNCHER_RELEASE_URL LAUNCHER_IMAGE LAUNCHER_MAINTAINER LAUNCHER_HOMEPAGE)
    if("${${name}}" STREQUAL "${LAUNCHER_PLACEHOLDER_${name}}")
      list(APPEND placeholders "${name} is the placeholder '${${name}}'")
    endif()
  endforeach()
  if(placeholders)
    list(JOIN placeholders ", " placeholders)
    message(FATAL_ERROR "release: ${placeholders}, which a signed release does not publish: set "
                        "each in your release preset (the first-release steps of "
                        "docs/releasing.md)")
  endif()
  _launcher_check_readme_key(${key} "${source_dir}")
  launcher_check_committed("${source_dir}")
endfunction()

# Stops unless README.md's "Release key:" line gives KEY's full fingerprint, grouped or not; a
# line that gives another key's says whether GNUPGHOME holds that key.
function(_launcher_check_readme_key key source_dir)
  file(STRINGS "${source_dir}/README.md" lines REGEX "^Release key:")
  string(REPLACE " " "" given "${lines}")
  string(TOUPPER "${given}" given)
  string(REPLACE "RELEASEKEY:" "Releasekey:" given "${given}")
  if(given MATCHES "^Releasekey:`?${key}`?$")
    return()
  endif()
  string(CONCAT remedy "write 'Release key: ${key}' there and commit it before releasing (the "
                       "first-release steps of docs/releasing.md)")
  string(REGEX MATCH "^Releasekey:`?([0-9A-F]+)`?$" named "${given}")
  set(named "${CMAKE_MATCH_1}")
  string(LENGTH "${named}" length)
  if(NOT length MATCHES "^(40|64)$")
    message(FATAL_ERROR "release: README.md's 'Release key:' line gives '${lines}', not the "
                        "full fingerprint of the signing key ${key}: ${remedy}")
  endif()
  launcher_gnupg_home(home)
  execute_process(COMMAND "${GPG}" --batch --list-secret-keys "${named}" RESULT_VARIABLE held
                  OUTPUT_QUIET ERROR_QUIET)
  if(held EQUAL 0)
    set(held "the key ${named}, which ${home} holds too")
  else()
    set(held "the key ${named}, of which ${home} holds no secret key")
  endif()
  message(FATAL_ERROR "release: README.md's 'Release key:' line gives ${held}, and the release "
                      "is signed by ${key}: sign with the key that the README names "
                      "(LAUNCHER_SIGNING_KEY), or ${remedy}")
endfunction()
