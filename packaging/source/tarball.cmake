# SPDX-License-Identifier: MIT
# The release's source tarball, what distributions package from: launcher-<version>.tar.gz,
# the commit (SOURCE_DIR's HEAD) as `git archive` gives it under launcher-<version>/, and with
# a key its detached signature beside it (.asc), as Debian's uscan and Fedora's %{gpgverify}
# check it. The same commit gives the same bytes from any clone on one Debian release, whatever
# the maintainer's git is told: git's own tar, its modes by a fixed umask and its times the
# commit's, compressed by gzip -9n, which records no name or time. Included by
# ../release/dist.cmake, or run alone, unsigned:
#   cmake -DSOURCE_DIR=... -DDIST_DIR=... -P tarball.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/architectures.cmake")
file(MAKE_DIRECTORY "${DIST_DIR}")
set(source_tarball "${DIST_DIR}/${LAUNCHER_SOURCE_TARBALL}")
# SOURCE_DIR's repository, whatever the environment points git at.
set(repository "${CMAKE_COMMAND}" -E env)
foreach(variable GIT_DIR GIT_WORK_TREE GIT_COMMON_DIR GIT_INDEX_FILE GIT_OBJECT_DIRECTORY
                 GIT_ALTERNATE_OBJECT_DIRECTORIES)
  list(APPEND repository --unset=${variable})
endforeach()
execute_process(COMMAND ${repository} git -C "${SOURCE_DIR}" rev-parse --verify --quiet
                        HEAD^{commit}
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND ${repository} git -C "${SOURCE_DIR}" rev-parse --path-format=absolute
                        --git-path objects
                OUTPUT_VARIABLE objects OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT commit OR NOT IS_DIRECTORY "${objects}")
  message(FATAL_ERROR "dist: ${SOURCE_DIR} is not a git checkout, and the source tarball is made "
                      "from its commit")
endif()

# The archive is made in a repository of its own, which borrows the commit's objects and holds
# nothing else: the attributes, filters, replacements and settings of SOURCE_DIR's repository
# (.git/info/attributes, .git/config, refs/replace), the system's, the maintainer's and any that
# the environment hands git would each change the bytes. The commit's own .gitattributes, where
# it has one, is the project's, and applies.
set(neutral ${repository})
foreach(variable GIT_CONFIG GIT_CONFIG_PARAMETERS GIT_CONFIG_COUNT GIT_ATTR_SOURCE
                 GIT_REPLACE_REF_BASE)
  list(APPEND neutral --unset=${variable})
endforeach()
list(APPEND neutral GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_ATTR_NOSYSTEM=1
     GIT_NO_REPLACE_OBJECTS=1)
launcher_plain_temp_dir(dist launcher-archive git)
execute_process(COMMAND ${neutral} git init --quiet --bare "${git}" RESULT_VARIABLE result)
file(WRITE "${git}/objects/info/alternates" "${objects}\n")
execute_process(
  COMMAND ${neutral} git --git-dir=${git} -c core.attributesFile=/dev/null -c tar.umask=0022
          -c core.autocrlf=false archive --format=tar "--prefix=launcher-${LAUNCHER_VERSION}/"
          ${commit}
  COMMAND gzip -9n
  OUTPUT_FILE "${source_tarball}" RESULTS_VARIABLE results)
if(NOT result EQUAL 0 OR NOT results STREQUAL "0;0")
  file(REMOVE_RECURSE "${git}")
  message(FATAL_ERROR "dist: writing ${source_tarball} failed: ${result}, ${results}")
endif()

# The packages were built from the working tree, which git's settings may have checked out as
# other bytes than the commit's (an eol conversion, a filter, ident) while git status calls it
# clean: each tracked file is hashed as it lies, and set against the commit's. A signed release
# refuses a tree that differs, naming the files and the settings that may have made them so.
execute_process(COMMAND ${neutral} git --git-dir=${git} ls-tree -r -z ${commit}
                OUTPUT_FILE "${git}/tree" COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS "${git}/tree" entries ENCODING UTF-8)
set(blobs "")
set(paths "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^100[0-7]+ blob ([0-9a-f]+)\t(.+)$")
    list(APPEND blobs ${CMAKE_MATCH_1})
    list(APPEND paths "${CMAKE_MATCH_2}")
  endif()
endforeach()
list(JOIN paths "\n" listed)
file(WRITE "${git}/paths" "${listed}\n")
execute_process(COMMAND ${neutral} git --git-dir=${git} hash-object --no-filters --stdin-paths
                WORKING_DIRECTORY "${SOURCE_DIR}" INPUT_FILE "${git}/paths"
                OUTPUT_VARIABLE hashed ERROR_VARIABLE said)
file(REMOVE_RECURSE "${git}")
string(REGEX MATCHALL "[0-9a-f]+" hashed "${hashed}")
set(differ "")
foreach(blob IN ZIP_LISTS blobs hashed paths)
  if(NOT blob_0 STREQUAL blob_1)
    list(APPEND differ "${blob_2}")
  endif()
endforeach()
if(differ)
  list(LENGTH differ count)
  list(SUBLIST differ 0 5 named)
  list(JOIN named ", " named)
  execute_process(COMMAND ${repository} git -C "${SOURCE_DIR}" config --show-origin --get-regexp
                          "^(core\\.(autocrlf|eol|attributesfile)|filter\\..*)$"
                  OUTPUT_VARIABLE settings OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${repository} git -C "${SOURCE_DIR}" rev-parse --path-format=absolute
                          --git-path info/attributes
                  OUTPUT_VARIABLE attributes OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${attributes}")
    string(APPEND settings "\n${attributes}")
  endif()
  string(REGEX REPLACE "[\t\n]+" ", " settings "${settings}")
  set(cause "")
  if(settings)
    string(CONCAT cause " Where they are not edits, git's settings checked them out so "
                  "(${settings}): remove those, and check the tree out again (git rm -r -q "
                  "--cached . && git reset -q --hard).")
  endif()
  set(level WARNING)
  if(key)
    set(level FATAL_ERROR)
  endif()
  message(${level} "dist: ${count} files that git tracks in ${SOURCE_DIR} are not the commit's "
                   "bytes (${named}), and the packages carry them as they lie: a release is its "
                   "commit.${cause} ${said}")
endif()
if(key)
  sign(detach "${source_tarball}" "${source_tarball}.asc")
endif()
