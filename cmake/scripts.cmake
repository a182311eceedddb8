# SPDX-License-Identifier: MIT
# Helpers of the build scripts that targets run (cmake -P): the source's time, running a
# command, and the -D settings a script needs.
include_guard(GLOBAL)

# launcher_source_epoch(SOURCE_DIR OUT): the time that the packages and the manual page give, in
# seconds: LAUNCHER_SOURCE_EPOCH where it is set (the release build hands each row its own, so
# that a row built before a commit takes the new commit's time when the release does), else
# SOURCE_DATE_EPOCH where it is set, otherwise the last commit's; empty outside a git checkout.
# The last commit's time makes the build configure again once HEAD moves: otherwise a build
# configured before a commit would date what it makes by the commit before.
function(launcher_source_epoch source_dir out)
  set(epoch "${LAUNCHER_SOURCE_EPOCH}")
  if(epoch STREQUAL "")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  if(epoch STREQUAL "")
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct OUTPUT_VARIABLE epoch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    _launcher_configure_on_commit("${source_dir}")
  endif()
  if(NOT epoch MATCHES "^[0-9]*$")
    message(FATAL_ERROR "launcher: SOURCE_DATE_EPOCH must be a number of seconds, not '${epoch}'")
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

# Configures again whenever HEAD names another commit: HEAD itself (a detached HEAD is the
# commit), the branch's ref, the directory that git renames a new ref into (a packed ref becomes
# a file there at the next commit) and the packed refs.
function(_launcher_configure_on_commit source_dir)
  execute_process(COMMAND git -C "${source_dir}" rev-parse --symbolic-full-name HEAD
                  OUTPUT_VARIABLE ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    return()
  endif()
  execute_process(COMMAND git -C "${source_dir}" rev-parse --path-format=absolute --git-path HEAD
                          --git-path "${ref}" --git-path packed-refs
                  OUTPUT_VARIABLE paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE "\n" ";" paths "${paths}")
  list(GET paths 1 ref_path)
  get_filename_component(ref_dir "${ref_path}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${paths} "${ref_dir}")
endfunction()

# launcher_capitalised(TEXT OUT): TEXT with its first letter a capital, to begin a sentence.
function(launcher_capitalised text out)
  string(SUBSTRING "${text}" 0 1 first)
  string(TOUPPER "${first}" first)
  string(SUBSTRING "${text}" 1 -1 rest)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

# launcher_run(SCRIPT COMMAND...): runs COMMAND quietly, and stops the build script SCRIPT with
# what it printed where it fails.
function(launcher_run script)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${script}: '${command}' failed (${result}): ${output}")
  endif()
endfunction()

# launcher_script_needs(SCRIPT NAME...): stops the build script SCRIPT.cmake where a -DNAME=...
# it needs is missing; each is run by the target of its name.
function(launcher_script_needs script)
  foreach(name IN LISTS ARGN)
    if("${${name}}" STREQUAL "")
      message(FATAL_ERROR "${script}: -D${name}=... is missing; this script is run by the "
                          "${script} target")
    endif()
  endforeach()
endfunction()

# launcher_plain_temp_dir(SCRIPT NAME OUT): a new directory NAME.XXXXXX in TMPDIR (or /tmp) whose
# path holds letters, digits and ./_- alone, for tools that split or quote the paths they are
# given (musl's build, rpmbuild's macros); stops the build script SCRIPT where TMPDIR has none.
function(launcher_plain_temp_dir script name out)
  set(temp "$ENV{TMPDIR}")
  if(NOT temp)
    set(temp /tmp)
  endif()
  execute_process(COMMAND mktemp -d "${temp}/${name}.XXXXXX" OUTPUT_VARIABLE dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT dir MATCHES "^[A-Za-z0-9_./-]+$")
    if(result EQUAL 0)
      file(REMOVE_RECURSE "${dir}")
    endif()
    message(FATAL_ERROR "${script}: no temporary directory in '${temp}' (TMPDIR) whose path holds "
                        "letters, digits and ./_- alone")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()
