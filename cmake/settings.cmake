# SPDX-License-Identifier: MIT
# launcher_check_settings(): stops the configure step, naming the setting, where a setting that
# the packages, the repository files and the image carry is not of its form. A list separator
# would cut the value where CMake hands it on, a control character would end a field of a
# control file or a shell line, and a space or quote in a URL would be split or end it.
include_guard(GLOBAL)

function(launcher_check_settings)
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30
         31 127 controls)
  set(unsafe "[;${controls}]")
  foreach(name LAUNCHER_MAINTAINER LAUNCHER_HOMEPAGE LAUNCHER_RELEASE_URL LAUNCHER_IMAGE)
    if("${${name}}" MATCHES "${unsafe}")
      message(FATAL_ERROR "settings: ${name} holds a control character or a ';': "
                          "'${${name}}'")
    endif()
  endforeach()
  if(NOT LAUNCHER_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+>$")
    message(FATAL_ERROR "settings: LAUNCHER_MAINTAINER is '${LAUNCHER_MAINTAINER}', not "
                        "\"Name <address>\"")
  endif()
  foreach(name LAUNCHER_HOMEPAGE LAUNCHER_RELEASE_URL)
    if(NOT "${${name}}" MATCHES "^https?://[^ \"'<>\\\\`{}|^]+$")
      message(FATAL_ERROR "settings: ${name} is '${${name}}', not an http:// or https:// URL "
                          "without spaces or quotes")
    endif()
    _launcher_check_url(${name})
  endforeach()
  # A repository name as image references have it: lower-case components, a registry host
  # (with a port) first where there is one; the tag is the version.
  set(component "[a-z0-9]+(([._]|__|-+)[a-z0-9]+)*")
  if(NOT LAUNCHER_IMAGE MATCHES "^([a-zA-Z0-9.-]+(:[0-9]+)?/)?${component}(/${component})*$")
    message(FATAL_ERROR "settings: LAUNCHER_IMAGE is '${LAUNCHER_IMAGE}', not an image name "
                        "such as registry.example/launcher (lower case, without a tag)")
  endif()
  if(LAUNCHER_ARCH AND NOT LAUNCHER_ARCH IN_LIST LAUNCHER_ARCHITECTURES)
    list(JOIN LAUNCHER_ARCHITECTURES ", " known)
    message(FATAL_ERROR "settings: LAUNCHER_ARCH is '${LAUNCHER_ARCH}', not a row of the "
                        "architecture table: ${known}")
  endif()
endfunction()

# _launcher_check_url(NAME): stops unless the URL in NAME is one to publish as it is: the packages,
# launcher.sources and launcher.repo name it to everyone, and apt and dnf append their paths to
# the release's. So it holds no credentials and no query or fragment (which the messages do not
# repeat: either may hold a token), and names a host, with a port that TCP has where it gives one.
function(_launcher_check_url name)
  set(url "${${name}}")
  string(REGEX MATCH "^https?://([^/]*)" authority "${url}")
  set(authority "${CMAKE_MATCH_1}")
  if(authority MATCHES "@")
    string(REGEX REPLACE "^(https?://)[^/]*@" "\\1...@" shown "${url}")
    message(FATAL_ERROR "settings: ${name} holds credentials before its host ('${shown}'), which "
                        "the packages and the repository files would publish to everyone: give "
                        "the URL that users read, and the credentials to the tool that uploads")
  endif()
  if(url MATCHES "^([^?#]*)[?#]")
    message(FATAL_ERROR "settings: ${name} holds a query or a fragment ('${CMAKE_MATCH_1}' then "
                        "'?' or '#'): apt and dnf append their paths to the release's URL, and "
                        "the homepage is published as it is; give the URL without them")
  endif()
  if(NOT authority MATCHES "^(\\[[^]]+\\]|[^:[]+)(:(.*))?$")
    message(FATAL_ERROR "settings: ${name} is '${url}', which names no host")
  endif()
  set(colon "${CMAKE_MATCH_2}")
  set(port "${CMAKE_MATCH_3}")
  string(LENGTH "${port}" digits)
  if(NOT colon STREQUAL "" AND (NOT port MATCHES "^[0-9]+$" OR digits GREATER 5 OR port EQUAL 0
                                OR port GREATER 65535))
    message(FATAL_ERROR "settings: ${name} is '${url}', whose port '${port}' is not a number "
                        "from 1 to 65535")
  endif()
endfunction()
