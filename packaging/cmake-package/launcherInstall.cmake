# SPDX-License-Identifier: MIT
# launcher_install(DESTINATION <dir> SCRIPT <file> [NAME <name>] [COMPONENT <component>])
#
# Installs a copy of the launcher stub, named NAME ("launcher" unless given), into DESTINATION,
# beside SCRIPT installed there as launch.sh: the one script the launcher runs. A relative SCRIPT
# is taken from the calling directory's sources.
include_guard(GLOBAL)

function(launcher_install)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DESTINATION;NAME;SCRIPT;COMPONENT" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "launcher_install: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DESTINATION OR NOT arg_SCRIPT)
    message(FATAL_ERROR "launcher_install: DESTINATION and SCRIPT are required")
  endif()
  if(NOT arg_NAME)
    set(arg_NAME launcher)
  endif()
  if(arg_NAME MATCHES "/" OR arg_NAME STREQUAL "launch.sh" OR arg_NAME MATCHES "^\\.\\.?$")
    message(FATAL_ERROR "launcher_install: NAME must be a plain file name other than launch.sh, "
                        "not '${arg_NAME}'")
  endif()
  cmake_path(ABSOLUTE_PATH arg_SCRIPT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
             OUTPUT_VARIABLE script)
  if(NOT EXISTS "${script}" OR IS_DIRECTORY "${script}")
    message(FATAL_ERROR "launcher_install: SCRIPT '${arg_SCRIPT}' is not a file (${script})")
  endif()
  if(NOT TARGET launcher::launcher)
    message(FATAL_ERROR "launcher_install: no target launcher::launcher; "
                        "call find_package(launcher) or add the launcher's source tree first")
  endif()
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT "${arg_COMPONENT}")
  endif()
  install(PROGRAMS "$<TARGET_FILE:launcher::launcher>" DESTINATION "${arg_DESTINATION}"
          RENAME "${arg_NAME}" ${component})
  install(FILES "${script}" DESTINATION "${arg_DESTINATION}" RENAME launch.sh ${component})
endfunction()
