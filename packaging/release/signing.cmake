# SPDX-License-Identifier: MIT
# The release key: named by fingerprint, from the maintainer's GNUPGHOME.
include_guard(GLOBAL)

# launcher_signing_key(KEY EPOCH OUT): OUT is KEY, a release key's fingerprint, in capitals, or
# empty for none; stops unless GNUPGHOME holds its secret key, made no later than EPOCH (gpg
# makes no signature older than its key), that signs deterministically (RSA or EdDSA: an ECDSA
# or DSA signature differs each time, and the release would with it). Sets GPG to gpg.
function(launcher_signing_key key epoch out)
  string(TOUPPER "${key}" key)
  set(${out} "${key}" PARENT_SCOPE)
  if(key STREQUAL "")
    return()
  endif()
  string(LENGTH "${key}" length)
  if(NOT key MATCHES "^[0-9A-F]+$" OR NOT length MATCHES "^(40|64)$")
    message(FATAL_ERROR "launcher: LAUNCHER_SIGNING_KEY is '${key}', not the full fingerprint of "
                        "a key (40 or 64 hex digits without spaces, as gpg --with-colons gives it)")
  endif()
  find_program(GPG gpg)
  if(NOT GPG)
    message(FATAL_ERROR "launcher: a signed release needs gpg (Debian package gpg)")
  endif()
  execute_process(COMMAND "${GPG}" --batch --with-colons --list-secret-keys "${key}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT listing MATCHES "(^|\n)sec:[^:]*:[^:]*:[^:]*:[^:]*:([0-9]+):")
    message(FATAL_ERROR "launcher: GNUPGHOME ($ENV{GNUPGHOME}) holds no secret key ${key}; set "
                        "GNUPGHOME to the keyring that holds the release key")
  endif()
  if(CMAKE_MATCH_2 GREATER epoch)
    message(FATAL_ERROR "launcher: key ${key} was made after the commit (${CMAKE_MATCH_2} > "
                        "${epoch}); a signature cannot be older than its key")
  endif()
  # Every key of it that can sign: sec or ssb, algorithm (field 4), capabilities (field 12).
  string(REGEX MATCHALL "(^|\n)(sec|ssb):[^:]*:[^:]*:[0-9]+:[^\n]*" keys "${listing}")
  foreach(line IN LISTS keys)
    string(REPLACE ":" ";" fields "${line}")
    list(GET fields 3 algorithm)
    list(GET fields 11 usage)
    if(usage MATCHES "s" AND NOT algorithm MATCHES "^(1|3|22)$")
      message(FATAL_ERROR "launcher: key ${key} signs with OpenPGP algorithm ${algorithm}, whose "
                          "signatures differ each time; sign releases with an RSA or Ed25519 key")
    endif()
  endforeach()
endfunction()
