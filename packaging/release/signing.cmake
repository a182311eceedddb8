# SPDX-License-Identifier: MIT
# The release key: named by fingerprint, from the maintainer's GNUPGHOME, and proven when a
# signed release is configured, by the very signatures the release makes, so that a key it
# cannot use is refused before anything is built, with what to do about it.
include_guard(GLOBAL)

# A key, and the subkey that signs, must stay valid this many days after the release is made:
# users keep checking its signatures (apt refuses a repository whose key has expired), and a
# maintainer needs the time to publish an extended key before it does.
set(LAUNCHER_KEY_MARGIN_DAYS 90)

# launcher_release_gpg(KEY EPOCH OUT): gpg as the release's own steps call it, with nothing of
# the moment in what it writes: the time is the commit's and the key is KEY (or its signing
# subkey), with no version or comment line.
function(launcher_release_gpg key epoch out)
  set(${out} "${GPG}" --batch --yes --no-emit-version --no-comments --faked-system-time
             "${epoch}!" --local-user "${key}" --digest-algo SHA512 PARENT_SCOPE)
endfunction()

# launcher_rpmsign_defines(KEY EPOCH OUT): the macros by which rpmsign signs as the release does:
# with KEY, through gpg, at the commit's time. Debian's rpm names a gpg2 that is not there.
function(launcher_rpmsign_defines key epoch out)
  set(${out} --define "_gpg_name ${key}" --define "__gpg ${GPG}"
             --define "_gpg_sign_cmd_extra_args --faked-system-time ${epoch}! --digest-algo SHA512"
             PARENT_SCOPE)
endfunction()

# Every signature is made with no terminal to ask on, as in a build: the passphrase, if the key
# has one, must come from gpg-agent.
set(LAUNCHER_WITHOUT_TERMINAL "${CMAKE_COMMAND}" -E env --unset=GPG_TTY)

# launcher_utc(SECONDS OUT): the time as people read it, in UTC.
function(launcher_utc seconds out)
  execute_process(COMMAND date -u -d @${seconds} "+%F %T UTC" OUTPUT_VARIABLE time
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${time}" PARENT_SCOPE)
endfunction()

# launcher_gnupg_home(OUT): the keyring that gpg reads, as messages name it.
function(launcher_gnupg_home out)
  if("$ENV{GNUPGHOME}" STREQUAL "")
    set(${out} "gpg's default home ~/.gnupg (GNUPGHOME is not set)" PARENT_SCOPE)
  else()
    set(${out} "GNUPGHOME ($ENV{GNUPGHOME})" PARENT_SCOPE)
  endif()
endfunction()

# _launcher_refuse_key(KEY TEXT...): stops, saying why KEY cannot sign the release and what to
# do, in TEXT: "<cause>: <remedy>".
function(_launcher_refuse_key key)
  message(FATAL_ERROR "release: the release key ${key} " ${ARGN})
endfunction()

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
    message(FATAL_ERROR "release: LAUNCHER_SIGNING_KEY is '${key}', not the full fingerprint of "
                        "a key (40 or 64 hex digits without spaces, as gpg --with-colons gives it)")
  endif()
  find_program(GPG gpg)
  if(NOT GPG)
    message(FATAL_ERROR "release: a signed release needs gpg (Debian package gpg)")
  endif()
  execute_process(COMMAND "${GPG}" --batch --with-colons --list-secret-keys "${key}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR NOT listing MATCHES "(^|\n)sec:[^:]*:[^:]*:[^:]*:[^:]*:([0-9]+):")
    _launcher_no_secret_key(${key} "${said}")
  endif()
  if(CMAKE_MATCH_2 GREATER epoch)
    launcher_utc(${CMAKE_MATCH_2} made)
    launcher_utc(${epoch} committed)
    _launcher_refuse_key(${key} "was made at ${made}, after the commit (${committed}), and a "
      "signature cannot be older than its key: follow docs/releasing.md's first-release "
      "steps: make the key, write its fingerprint into the README, commit, then release")
  endif()
  # Every key of it that can sign: sec or ssb, algorithm (field 4), capabilities (field 12).
  string(REGEX MATCHALL "(^|\n)(sec|ssb):[^:]*:[^:]*:[0-9]+:[^\n]*" keys "${listing}")
  foreach(line IN LISTS keys)
    string(REPLACE ":" ";" fields "${line}")
    list(GET fields 3 algorithm)
    list(GET fields 11 usage)
    if(usage MATCHES "s" AND NOT algorithm MATCHES "^(1|3|22)$")
      _launcher_refuse_key(${key} "signs with OpenPGP algorithm ${algorithm}, whose signatures "
        "differ each time: sign releases with an Ed25519 key, or RSA of at least 3072 bits")
    endif()
  endforeach()
endfunction()

# Stops where gpg gave no secret KEY, with what gpg SAID: a GNUPGHOME without it, or one where
# gpg cannot reach its agent, which keeps its socket there.
function(_launcher_no_secret_key key said)
  launcher_gnupg_home(home)
  # gpg's housekeeping, which says nothing of the key.
  set(chatter "gpg: ([^\n]* created|checking the trustdb|marginals needed|depth:|Note: trustdb)")
  string(REGEX REPLACE "${chatter}[^\n]*" "" said "${said}")
  string(REGEX REPLACE "[ \t\n]+" " " said "${said}")
  string(STRIP "${said}" said)
  if(said MATCHES "connect to the (gpg-)?agent")
    message(FATAL_ERROR "release: gpg cannot reach its agent for ${home}, and so no secret key "
                        "${key} (${said}): use a GNUPGHOME that gpg can write, where gpg-agent "
                        "keeps its socket and gpg its locks (copy the keyring to one), then "
                        "release")
  endif()
  message(FATAL_ERROR "release: ${home} holds no secret key ${key} (${said}): set GNUPGHOME to "
                      "the keyring that holds the release key")
endfunction()

# launcher_prove_signing_key(KEY EPOCH DIR): stops, with the cause and its remedy, unless KEY
# (checked by launcher_signing_key) can sign a release made now from a commit of time EPOCH,
# which lies in the past: neither it nor the signing key that gpg picks revoked, expired or
# expiring within the margin, that one not newer than the commit, RSA of at least 3072 bits,
# and a signature made by each path the release signs through (gpg as its steps call it, and as
# rpmsign does), with no terminal, that gpgv and sqv accept today with the key as the release
# exports it. DIR is scratch space of its own.
function(launcher_prove_signing_key key epoch dir)
  # This machine's clock, not CMake's time, which SOURCE_DATE_EPOCH would set.
  execute_process(COMMAND date +%s OUTPUT_VARIABLE now OUTPUT_STRIP_TRAILING_WHITESPACE)
  _launcher_commit_is_past(${epoch} ${now})
  _launcher_key_is_valid(${key} ${epoch} ${now})
  _launcher_key_signs(${key} ${epoch} "${dir}")
endfunction()

# Stops if the commit is dated later than this machine's clock: the release signs at its
# commit's time, and sqv, as users check a release, refuses a signature made in the future.
function(_launcher_commit_is_past epoch now)
  if(epoch GREATER now)
    launcher_utc(${epoch} committed)
    launcher_utc(${now} clock)
    message(FATAL_ERROR "release: the commit (or SOURCE_DATE_EPOCH) is dated ${committed}, "
      "later than this machine's clock (${clock}), and a release signs at its commit's time, "
      "which sqv refuses while it lies ahead: set this machine's clock right, or commit again "
      "with it right, then release")
  endif()
endfunction()

# Stops unless KEY is valid for the margin and RSA of at least 3072 bits, and so is the key that
# gpg signs with at the commit's time: the newest signing subkey valid then, or else the primary
# key, where it signs. Signing subkeys that gpg passes over (expired, revoked or newer than the
# commit) are refused only where none is left to sign with, and then for why.
function(_launcher_key_is_valid key epoch now)
  math(EXPR deadline "${now} + ${LAUNCHER_KEY_MARGIN_DAYS} * 86400")
  execute_process(COMMAND "${GPG}" --batch --with-colons --fixed-list-mode --list-keys "${key}"
                  OUTPUT_VARIABLE listing ERROR_QUIET)
  string(REGEX MATCHALL "(^|\n)(pub|sub):[^\n]*" keys "${listing}")
  set(picked "")
  set(passed_over "")
  set(primary_signs OFF)
  foreach(line IN LISTS keys)
    _launcher_key_fields("${line}" key_)
    if(key_kind STREQUAL "pub")
      _launcher_signing_key_is_valid(${key} "${line}" ${now} ${deadline})
      if(key_usage MATCHES "s")
        set(primary_signs ON)
      endif()
    elseif(key_usage MATCHES "s")
      _launcher_subkey_passed_over(${key} "${line}" ${epoch} why)
      if(why AND NOT passed_over)
        set(passed_over "${why}")
      elseif(NOT why AND (NOT picked OR key_created GREATER picked_created))
        set(picked "${line}")
        set(picked_created ${key_created})
      endif()
    endif()
  endforeach()
  if(picked)
    _launcher_signing_key_is_valid(${key} "${picked}" ${now} ${deadline})
  elseif(primary_signs)
    return() # proven as the primary key above
  elseif(passed_over)
    _launcher_refuse_key(${key} "${passed_over}")
  else()
    _launcher_refuse_key(${key} "has no signing capability, neither its primary key nor any "
      "subkey (it can only certify, authenticate or encrypt): add a signing subkey: "
      "gpg --quick-add-key ${key} ed25519 sign 2y, commit again, then publish the key again")
  endif()
endfunction()

# _launcher_subkey_passed_over(KEY LINE EPOCH OUT): OUT is why gpg, signing at time EPOCH, passes
# over the signing subkey of KEY on LINE of gpg's listing, with what to do should no other sign;
# empty where it does not.
function(_launcher_subkey_passed_over key line epoch out)
  _launcher_key_fields("${line}" key_)
  set(why "")
  if(key_validity STREQUAL "r")
    string(CONCAT why "has its signing subkey ${key_id} revoked: add a signing subkey: "
                      "gpg --quick-add-key ${key} ed25519 sign 2y, commit again, then publish "
                      "the key again")
  elseif(key_created GREATER epoch)
    string(CONCAT why "has a signing subkey ${key_id} made after the commit, which gpg cannot "
                      "sign at the commit's time with: commit again, then release (a signature "
                      "cannot be older than its key)")
  elseif(key_expires AND key_expires LESS_EQUAL epoch)
    string(CONCAT why "has expired (its signing subkey ${key_id}), and apt and dnf refuse what "
                      "it signs: extend it: gpg --quick-set-expire ${key} 2y ${key_id}, commit "
                      "again, then publish the key again")
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

# _launcher_key_fields(LINE PREFIX): the fields of a pub or sub line of gpg's listing, as
# PREFIX<name>: kind, validity, bits, algorithm, id, created, expires and usage.
function(_launcher_key_fields line prefix)
  string(STRIP "${line}" line)
  string(REPLACE ":" ";" fields "${line}")
  set(names kind validity bits algorithm id created expires usage)
  set(indices 0 1 2 3 4 5 6 11)
  foreach(name index IN ZIP_LISTS names indices)
    list(GET fields ${index} value)
    set(${prefix}${name} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

# Stops unless the primary key or the signing subkey of KEY on LINE of gpg's listing is neither
# revoked, expired nor expiring before DEADLINE, and is not RSA of under 3072 bits.
function(_launcher_signing_key_is_valid key line now deadline)
  _launcher_key_fields("${line}" key_)
  set(what "")
  # The extension is a new self-signature, newer than the commit: the release is signed at the
  # time of a commit made after it.
  set(extend "extend it: gpg --quick-set-expire ${key} 2y")
  if(key_kind STREQUAL "sub")
    set(what " (its signing subkey ${key_id})")
    set(extend "${extend} ${key_id}")
  endif()
  set(extend "${extend}, commit again")
  if(key_validity STREQUAL "r")
    _launcher_refuse_key(${key} "is revoked: make a new release key, and follow "
                         "docs/releasing.md's first-release steps with it")
  endif()
  if(key_validity STREQUAL "e" OR (key_expires AND key_expires LESS_EQUAL now))
    _launcher_refuse_key(${key} "has expired${what}, and apt and dnf refuse what it signs: "
                         "${extend}, then publish the key again")
  endif()
  if(key_expires AND key_expires LESS deadline)
    _launcher_refuse_key(${key} "expires${what} within ${LAUNCHER_KEY_MARGIN_DAYS} days of this "
                         "release: ${extend}, then publish the key again")
  endif()
  if(key_algorithm STREQUAL "1" AND key_bits LESS 3072)
    _launcher_refuse_key(${key} "is RSA of ${key_bits} bits${what}, whose signatures sqv and apt "
      "refuse: sign releases with an Ed25519 key, or RSA of at least 3072 bits")
  endif()
endfunction()

# Stops unless KEY signs by both paths that the release signs through, with no terminal, and
# gpgv and sqv accept the signatures today, against the key as the release exports it.
function(_launcher_key_signs key epoch dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/data" "a release of launcher is signed with this key\n")
  execute_process(COMMAND "${GPG}" --batch --export --export-options export-minimal
                          --output "${dir}/key.pgp" "${key}" RESULT_VARIABLE result ERROR_QUIET)
  launcher_release_gpg(${key} ${epoch} gpg)
  execute_process(COMMAND ${LAUNCHER_WITHOUT_TERMINAL} ${gpg} --armor --detach-sign
                          --output "${dir}/data.asc" "${dir}/data"
                  INPUT_FILE /dev/null RESULT_VARIABLE gpg_result ERROR_VARIABLE gpg_said)
  launcher_signed_or_refuse(${key} "gpg" "${gpg_result}" "${gpg_said}")
  _launcher_rpmsign_command(${key} ${epoch} "${dir}/data" "${dir}/data.sig" rpmsign)
  execute_process(COMMAND ${LAUNCHER_WITHOUT_TERMINAL} ${rpmsign} INPUT_FILE /dev/null
                  RESULT_VARIABLE rpm_result OUTPUT_VARIABLE rpm_said ERROR_VARIABLE rpm_said)
  launcher_signed_or_refuse(${key} "gpg as rpmsign runs it" "${rpm_result}" "${rpm_said}")
  find_program(SQV sqv)
  find_program(GPGV gpgv)
  if(NOT SQV OR NOT GPGV)
    message(FATAL_ERROR "release: a signed release checks its key with gpgv and sqv (Debian "
                        "packages gpgv and sqv)")
  endif()
  foreach(signature data.asc data.sig)
    foreach(verifier "${GPGV}" "${SQV}")
      execute_process(COMMAND "${verifier}" --keyring "${dir}/key.pgp" "${dir}/${signature}"
                              "${dir}/data"
                      RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
      if(NOT result EQUAL 0)
        get_filename_component(verifier "${verifier}" NAME)
        string(STRIP "${said}" said)
        set(remedy "a key that users can verify today")
        if(said MATCHES "not bound|[Nn]o binding signature")
          set(remedy "the key's self-signature is newer than the commit (as after an extension): "
                     "commit again, then release")
        elseif(said MATCHES "not considered secure")
          set(remedy "sign releases with an Ed25519 key, or RSA of at least 3072 bits")
        endif()
        _launcher_refuse_key(${key} "makes signatures that ${verifier} refuses (${said}): "
                             "${remedy}")
      endif()
    endforeach()
  endforeach()
  file(REMOVE_RECURSE "${dir}")
endfunction()

# The command that rpmsign runs to sign INPUT into OUTPUT, as rpm's own macro gives it: the
# program, then its argv[0], then the arguments.
function(_launcher_rpmsign_command key epoch input output out)
  launcher_rpmsign_defines(${key} ${epoch} defines)
  execute_process(COMMAND rpm ${defines} --define "__plaintext_filename ${input}"
                          --define "__signature_filename ${output}" --eval "%{__gpg_sign_cmd}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE command)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "release: a signed release signs its .rpm files with rpmsign (Debian "
                        "package rpm)")
  endif()
  separate_arguments(command UNIX_COMMAND "${command}")
  list(REMOVE_AT command 1)
  set(${out} "${command}" PARENT_SCOPE)
endfunction()

# launcher_signed_or_refuse(KEY PATH RESULT SAID): stops where a signature by KEY through PATH
# failed with RESULT, with what gpg SAID and what to do: the test signatures at configure and
# every signature of the release alike.
function(launcher_signed_or_refuse key path result said)
  if(result EQUAL 0)
    return()
  endif()
  string(REGEX REPLACE "gpg: WARNING: running with faked system time[^\n]*\n?" "" said "${said}")
  string(REGEX REPLACE "[ \t\n]+" " " said "${said}")
  string(STRIP "${said}" said)
  set(remedy "make sure that gpg --batch --local-user ${key} --detach-sign signs in this shell")
  if(said MATCHES "[Pp]inentry|[Pp]assphrase|Inappropriate ioctl|[Oo]peration cancelled|No such device")
    set(remedy "the key needs a passphrase, and no terminal is there to ask for it: let gpg-agent "
               "hold it for the whole release, preset (gpg-preset-passphrase, with "
               "allow-preset-passphrase in gpg-agent.conf) or cached long enough "
               "(default-cache-ttl and max-cache-ttl)")
  endif()
  _launcher_refuse_key(${key} "cannot sign through ${path} (${said}): ${remedy}")
endfunction()
