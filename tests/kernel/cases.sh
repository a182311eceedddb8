#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# The cases a real kernel answers, run as /init of a throwaway initramfs (boot.sh builds it): the
# stub under test at /launcher, Debian's busybox-static at /bin/busybox. Each case prints one line,
# "launcher-case NAME pass" or "launcher-case NAME FAIL: why", on the console; the last line is
# "launcher-cases done", then the machine powers off. Every deployment is a fresh directory below
# /t, and the launch.sh there writes what the shell saw below /seen.
/bin/busybox mkdir -p /proc /sys /dev /tmp /usr/bin /usr/sbin /sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t devtmpfs dev /dev 2>/dev/null || mount -t tmpfs dev /dev
[ -e /dev/null ] || mknod -m 666 /dev/null c 1 3
mount -t tmpfs tmp /t 2>/dev/null || { mkdir -p /t && mount -t tmpfs tmp /t; }
mkdir -p /seen
exec </dev/null 2>&1

pass() { echo "launcher-case $1 pass"; }
fail() { echo "launcher-case $1 FAIL: $2"; }
# expect NAME WANTED GOT
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "wanted '$2', got '$3'"; fi; }

# deploy DIR [SCRIPT]: the stub at DIR/launcher beside a launch.sh (SCRIPT, or one that records
# its working directory, operands, process ID, umask and environment in /seen).
deploy() {
    mkdir -p "$1"
    cp /launcher "$1/launcher"
    if [ $# -ge 2 ]; then
        printf '%s\n' "$2" >"$1/launch.sh"
    else
        cat >"$1/launch.sh" <<'SCRIPT'
pwd >/seen/pwd
echo "$#" >/seen/operands
echo "$$" >/seen/pid
id -u >/seen/uid
umask >/seen/umask
cat /proc/$$/environ >/seen/environ
sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status >/seen/sigign
[ ! -e /proc/$$/fd/7 ] || echo open >/seen/fd7
SCRIPT
    fi
    chmod 644 "$1/launch.sh"
}
seen() { cat "/seen/$1" 2>/dev/null; }
forget() { rm -f /seen/*; }

# The stub starts at all: a kernel that cannot map it kills it (status 139, SIGSEGV).
deploy /t/app
forget
/t/app/launcher >/dev/null 2>&1
expect start "0 /t/app" "$? $(seen pwd)"

# Every route to the stub gives the stub's own directory.
mkdir -p /t/elsewhere /t/chain/a /t/chain/b
ln -s /t/app/launcher /t/elsewhere/link
ln -s ../b/second /t/chain/a/first
ln -s ../../app/launcher /t/chain/b/second
route() { # name, then the command that starts the stub
    local name=$1
    shift
    forget
    (cd / && "$@") >/dev/null 2>&1
    expect "route-$name" /t/app "$(seen pwd)"
}
route absolute /t/app/launcher
route relative sh -c 'cd /t && exec app/launcher'
route path sh -c 'PATH=/t/app exec launcher'
route symlink /t/elsewhere/link
route relative-link-chain sh -c 'cd /t/chain && exec a/first'
route argv0 sh -c 'exec -a /nowhere/else /t/app/launcher'

forget
/t/app/launcher one "two words" '' >/dev/null 2>&1
expect arguments-dropped 0 "$(seen operands)"

# The environment, byte for byte, as the kernel handed it to the shell.
forget
env -i 'A=1' 'B=two words' 'C=' "D=$(printf '\001\177\377')" 'PATH=/bin' /t/app/launcher
printf 'A=1\0B=two words\0C=\0D=\001\177\377\0PATH=/bin\0' >/tmp/environ
if cmp -s /tmp/environ /seen/environ; then pass environment; else fail environment "$(od -c /seen/environ | head -3)"; fi

# The same process: the caller's child is the shell.
forget
/t/app/launcher &
pid=$!
wait "$pid"
expect same-process "$pid" "$(seen pid)"

# Descriptors, the umask and ignored signals carry over.
forget
(umask 027; trap '' HUP; exec 7>/tmp/seven; exec /t/app/launcher)
expect umask 0027 "$(seen umask)"
expect descriptor open "$(seen fd7)"
# SIGHUP is signal 1 on every architecture (SIGUSR1 is not): the lowest bit of the mask.
ignored=$(seen sigign)
last=${ignored#"${ignored%?}"}
if [ -n "$last" ] && [ $((0x$last & 1)) -ne 0 ]; then pass ignored-signal; else fail ignored-signal "SigIgn '$ignored' lacks SIGHUP"; fi

# The shell's status and streams are the process's.
deploy /t/streams 'echo out; echo err >&2; exit 7'
out=$(/t/streams/launcher 2>/tmp/err)
status=$?
expect exit-status 7 "$status"
expect stdout out "$out"
expect stderr err "$(cat /tmp/err)"

# Raw bytes in the directory's name: a newline and a byte that is not UTF-8.
raw=$(printf '/t/raw\nname\377dir')
deploy "$raw"
forget
"$raw/launcher"
expect raw-bytes "$raw" "$(seen pwd)"

# A caller that is not root.
forget
chmod 777 /seen
mkdir -p /etc
echo 'nobody:x:65534:65534:nobody:/:/bin/sh' >/etc/passwd
echo 'nogroup:x:65534:' >/etc/group
su -s /bin/sh -c /t/app/launcher nobody
expect non-root "/t/app 65534" "$(seen pwd) $(seen uid)"

# A missing launch.sh is the shell's to report.
mkdir -p /t/none && cp /launcher /t/none/launcher
said=$(/t/none/launcher 2>&1)
status=$?
case "$status:$said" in
0:*) fail missing-script "status 0: $said" ;;
*launch.sh*) pass missing-script ;;
*) fail missing-script "status $status without naming launch.sh: $said" ;;
esac

# The longest path that runs is 4094 bytes; one of 4095 exits 1.
long_dir() { # length of the executable's path: prints its directory
    local want=$(($1 - 9)) dir=/t/long part
    part=$(printf '%0200d' 0)
    while [ $((${#dir} + 201)) -lt "$want" ]; do dir=$dir/$part; done
    part=$(printf "%0$((want - ${#dir} - 1))d" 0)
    echo "$dir/$part"
}
for length in 4094 4095; do
    dir=$(long_dir "$length")
    mkdir -p "$dir"
    # Relative names: the deployment's own paths may be longer than any path the kernel takes.
    (cd "$dir" && cp /launcher launcher && printf 'echo ran >/seen/long\n' >launch.sh)
    forget
    said=$(cd "$dir" && ./launcher 2>&1)
    status=$?
    if [ "$length" = 4094 ]; then
        expect path-4094 "ran:0" "$(seen long):$status"
    else
        expect path-4095 "1:" "$status:$said$(seen long)"
    fi
    rm -rf /t/long
done

# The stub at the top of a root; then that root without /proc, and without /bin/sh.
mkdir -p /r/bin /r/proc /r/seen
cp /launcher /r/launcher
cp /bin/busybox /r/bin/sh
printf 'pwd >/seen/pwd\n' >/r/launch.sh
mount -t proc proc /r/proc
chroot /r /launcher
expect top-of-root / "$(cat /r/seen/pwd 2>/dev/null)"
umount /r/proc
said=$(chroot /r /launcher 2>&1)
expect no-proc "1:" "$?:$said"
mount -t proc proc /r/proc
rm /r/bin/sh
said=$(chroot /r /launcher 2>&1)
expect no-shell "1:" "$?:$said"
umount /r/proc

echo "launcher-cases done"
poweroff -f
