# SPDX-License-Identifier: MIT
# What users take away, checked from outside (check.sh): one ctest case
# packaging/<folder>/<name> for each check that packaging/<folder>/checks.sh declares, labelled
# packaging, with the fixtures and locks it declares. The checks that need every row this
# machine builds (the release's, which the make check builds from all of them) are registered
# where the suite tests every row; the others need this machine's build alone. Included by the
# top CMakeLists.txt after tests/, which names the rows the suite tests; the checks' scratch
# space is the build's packaging/checks.

function(_launcher_add_check_cases)
  if(NOT DEFINED launcher_tested_architectures)
    return()
  endif()
  execute_process(COMMAND bash "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check.sh" --list
                  OUTPUT_VARIABLE checks ERROR_VARIABLE error RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "package checks: packaging/check.sh --list failed: ${error}")
  endif()
  string(REPLACE "\n" ";" checks "${checks}")
  set(tested ${launcher_tested_architectures})
  launcher_built_architectures(every)
  list(SORT tested)
  list(SORT every)
  set(property_sets-up FIXTURES_SETUP)
  set(property_requires FIXTURES_REQUIRED)
  set(property_lock RESOURCE_LOCK)
  foreach(line IN LISTS checks)
    separate_arguments(words UNIX_COMMAND "${line}")
    list(POP_FRONT words name)
    if("every-row" IN_LIST words AND NOT tested STREQUAL every)
      continue()
    endif()
    add_test(NAME packaging/${name}
             COMMAND bash "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check.sh" ${name}
                     "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}"
                     "${PROJECT_BINARY_DIR}/packaging/checks")
    set_tests_properties(packaging/${name} PROPERTIES LABELS packaging TIMEOUT 1800)
    foreach(word IN LISTS words)
      if(word MATCHES "^(sets-up|requires|lock)=(.+)$")
        set(property ${property_${CMAKE_MATCH_1}})
        string(REPLACE "," ";" values "${CMAKE_MATCH_2}")
        set_tests_properties(packaging/${name} PROPERTIES ${property} "${values}")
      elseif(NOT word STREQUAL "every-row")
        message(FATAL_ERROR "package checks: packaging/check.sh --list: ${name}: no such "
                            "declaration '${word}'")
      endif()
    endforeach()
  endforeach()
endfunction()
_launcher_add_check_cases()
