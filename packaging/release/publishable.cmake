# SPDX-License-Identifier: MIT
# launcher_check_publishable(KEY SOURCE_DIR): stops the configure step of a signed release,
# naming the setting, unless what it would publish is the maintainer's own: no placeholder left
# in the settings that the packages, repository files and image carry, and a README whose
# "Release key:" line gives the full fingerprint of KEY, the key that signs, for users to check
# the release against, committed: a signed release is its commit, whose source tarball it
# ships. The unsigned release, a try-out, keeps the placeholders.
include_guard(GLOBAL)

function(launcher_check_publishable key source_dir)
  foreach(name LAUNCHER_RELEASE_URL LAUNCHER_IMAGE LAUNCHER_MAINTAINER LAUNCHER_HOMEPAGE)
    if("${${name}}" STREQUAL "${LAUNCHER_PLACEHOLDER_${name}}")
      message(FATAL_ERROR "launcher: ${name} is the placeholder '${${name}}', which a signed "
                          "release does not publish: set it in your release preset (the "
                          "README's first-release steps)")
    endif()
  endforeach()
  file(STRINGS "${source_dir}/README.md" lines REGEX "^Release key:")
  string(REPLACE " " "" given "${lines}")
  string(TOUPPER "${given}" given)
  string(REPLACE "RELEASEKEY:" "Releasekey:" given "${given}")
  if(NOT given MATCHES "^Releasekey:`?${key}`?$")
    message(FATAL_ERROR "launcher: README.md's 'Release key:' line gives '${lines}', not the "
                        "full fingerprint of the signing key ${key}: write 'Release key: ${key}' "
                        "there and commit it before releasing (the README's first-release steps)")
  endif()
  execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY "${source_dir}"
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${source_dir}" source_dir)
  if(NOT top STREQUAL source_dir)
    message(FATAL_ERROR "launcher: ${source_dir} is not a git checkout: a signed release is made "
                        "from the commit it ships as its source tarball")
  endif()
  execute_process(COMMAND git status --porcelain --untracked-files=no
                  WORKING_DIRECTORY "${source_dir}" OUTPUT_VARIABLE changed)
  if(NOT changed STREQUAL "")
    string(REGEX REPLACE "[ \n]+" " " changed "${changed}")
    message(FATAL_ERROR "launcher: the tree has changes that are not committed (${changed}): a "
                        "signed release is its commit, which its source tarball ships: commit "
                        "them, then release")
  endif()
endfunction()
