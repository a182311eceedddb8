# SPDX-License-Identifier: MIT
# launcher_check_publishable(KEY SOURCE_DIR): stops the configure step of a signed release,
# naming the setting, unless what it would publish is the maintainer's own: no placeholder left
# in the settings that the packages, repository files and image carry, and a README whose
# "Release key:" line gives the full fingerprint of KEY, the key that signs, for users to check
# the release against. The unsigned release, a try-out, keeps the placeholders.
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
  if(NOT given MATCHES "^Releasekey:\`?${key}\`?$")
    message(FATAL_ERROR "launcher: README.md's 'Release key:' line gives '${lines}', not the "
                        "full fingerprint of the signing key ${key}: write 'Release key: ${key}' "
                        "there and commit it before releasing (the README's first-release steps)")
  endif()
endfunction()
