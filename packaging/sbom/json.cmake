# SPDX-License-Identifier: MIT
# Writing JSON from CMake, for the bill of materials (sbom.cmake) and the VEX (../vex/vex.cmake).

# json_quote(TEXT OUT): TEXT as a JSON string, the form string(JSON ... SET) takes a value in. It
# parses the value again and writes it escaped its own way, so that any text gives valid JSON,
# and a character missed here stops the script rather than the document's reader.
function(json_quote text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  # A JSON string holds no control character as it is (and a CMake string holds no NUL).
  foreach(code RANGE 1 31)
    string(ASCII ${code} char)
    string(HEX "${char}" hex)
    string(REPLACE "${char}" "\\u00${hex}" text "${text}")
  endforeach()
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# json_set(VAR TEXT KEY...): the JSON in VAR with the string TEXT at KEY... (an array's index
# one past its end appends).
function(json_set var text)
  json_quote("${text}" quoted)
  string(JSON json SET "${${var}}" ${ARGN} "${quoted}")
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# uri_escape(TEXT KEPT OUT): TEXT with every character but those of the regular expression
# bracket KEPT percent-encoded, as a part of a URI (a package URL's version, a BOM-Link's
# fragment) must be.
function(uri_escape text kept out)
  set(escaped "")
  string(LENGTH "${text}" length)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${text}" ${i} 1 char)
      if(char MATCHES "[${kept}]")
        string(APPEND escaped "${char}")
      else()
        string(HEX "${char}" hex)
        string(TOUPPER "${hex}" hex)
        string(APPEND escaped "%${hex}")
      endif()
    endforeach()
  endif()
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()
