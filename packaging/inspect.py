#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads, for the packaging checks, what no tool of theirs prints in a form to compare.

inspect.py elf-matches FILE ELF    fails, saying what FILE is, unless its ELF header is that of
                                   a row whose elf column is ELF: class, byte order, machine,
                                   and any FLAGSMASK=VALUE its e_flags must meet
inspect.py tar-entries TARBALL     each entry of a tar archive (any compression; - reads it
                                   from stdin) as `MODE UID/GID NAME`, its mode as ls shows it
inspect.py fingerprint             the fingerprint of the first primary key in gpg's
                                   --with-colons listing on stdin
inspect.py installed-size DATA CONTROL
                                   the Installed-Size, in KiB, that dpkg-gencontrol gives the
                                   tree of a .deb's data and control tar archives
inspect.py deb-copyright COPYRIGHT LICENSE NOTICE
                                   fails, saying what is missing, unless the machine-readable
                                   COPYRIGHT gives LICENSE's holder and text for every file,
                                   and every paragraph of musl's NOTICE for musl/'s files
inspect.py flip-middle-byte FILE   changes one bit of the byte in the middle of FILE, in place

It runs on Debian's python3 and its standard library alone.
"""
import csv
import stat
import struct
import sys
import tarfile


def die(message, status=1):
    print(f"inspect.py: {message}", file=sys.stderr)
    sys.exit(status)


def elf_header(path):
    """The header's class, byte order, machine and flags, as the table's elf column names them."""
    with open(path, "rb") as file:
        header = file.read(52)
    if len(header) < 52 or header[:4] != b"\x7fELF" or {header[4], header[5]} - {1, 2}:
        die(f"{path}: no ELF file")
    wide, little = header[4] == 2, header[5] == 1
    (machine,) = struct.unpack_from("<H" if little else ">H", header, 18)
    (flags,) = struct.unpack_from("<I" if little else ">I", header, 48 if wide else 36)
    return ("64" if wide else "32", "LSB" if little else "MSB", str(machine), flags)


def elf_matches(path, column):
    words = column.split()
    if len(words) < 3:
        die(f"'{column}' is no elf column of class, byte order and machine", 2)
    bits, order, machine, flags = elf_header(path)
    matches = (bits, order, machine) == tuple(words[:3])
    for condition in words[3:]:
        mask, equals, value = condition.partition("=")
        if not equals:
            die(f"'{condition}' in '{column}' is no FLAGSMASK=VALUE", 2)
        matches = matches and flags & int(mask, 0) == int(value, 0)
    if not matches:
        die(f"{path}: ELF {bits} {order} {machine}, e_flags {flags:#010x}, not {column}")


def entry_mode(entry):
    """The entry's mode as ls and tar -tv show it: type, then permissions."""
    if entry.islnk():
        return "h" + stat.filemode(stat.S_IFREG | entry.mode)[1:]
    kind = {tarfile.DIRTYPE: stat.S_IFDIR, tarfile.SYMTYPE: stat.S_IFLNK,
            tarfile.CHRTYPE: stat.S_IFCHR, tarfile.BLKTYPE: stat.S_IFBLK,
            tarfile.FIFOTYPE: stat.S_IFIFO}.get(entry.type, stat.S_IFREG)
    return stat.filemode(kind | entry.mode)


def tar_entries(path):
    try:
        if path == "-":
            archive = tarfile.open(fileobj=sys.stdin.buffer, mode="r|*")
        else:
            archive = tarfile.open(path, "r:*")
        with archive:
            for entry in archive:
                print(f"{entry_mode(entry)} {entry.uid}/{entry.gid} {entry.name}")
        if path == "-":
            # tarfile stops at the end-of-archive blocks; the writer's padding after them is
            # read too, so that the writer never fails on a closed pipe.
            while sys.stdin.buffer.read(1 << 16):
                pass
    except tarfile.TarError as e:
        die(f"{path}: {e}")


def fingerprint(listing):
    """gpg gives a key's fingerprint in the fpr record that follows its pub or sec record."""
    previous = None
    for record in csv.reader(listing, delimiter=":", quoting=csv.QUOTE_NONE):
        if not record:
            continue
        if record[0] == "fpr" and previous in ("pub", "sec") and len(record) > 9:
            print(record[9])
            return
        previous = record[0]
    die("no primary key in gpg's listing")


def installed_size(data, control):
    """dpkg-gencontrol's sum over the package's tree, as debhelper runs it: before DEBIAN/control
    and md5sums are written. Each file and symbolic link counts its size rounded up to whole KiB
    (a hard link once), any other entry one KiB. Both archives hold their root, ./, which is the
    package's root and DEBIAN/. Debian's packages built by debhelper give this count."""
    kib = 0
    for path, skipped in ((data, ()), (control, ("./control", "./md5sums"))):
        try:
            with tarfile.open(path, "r:*") as archive:
                for entry in archive:
                    if entry.name in skipped or entry.islnk():
                        continue
                    if entry.isreg():
                        kib += -(-entry.size // 1024)
                    elif entry.issym():
                        kib += -(-len(entry.linkname.encode()) // 1024)
                    else:
                        kib += 1
        except tarfile.TarError as e:
            die(f"{path}: {e}")
    print(kib)


def paragraphs(path):
    """A deb822 file's paragraphs, each a dict of its fields; a continuation line is kept as it
    stands, after a newline."""
    with open(path, encoding="utf-8") as file:
        blocks = file.read().split("\n\n")
    found = []
    for block in blocks:
        fields, name = {}, None
        for line in block.strip("\n").split("\n"):
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line.strip()
            elif ":" in line:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        if fields:
            found.append(fields)
    return found


def deb_copyright(copyright_path, license_path, notice_path):
    """Our holder and licence for every file, the licence's text given in full, and musl's
    notice after its header, each paragraph whole, its file patterns under musl/."""
    shipped = paragraphs(copyright_path)
    with open(license_path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    holder = next((line for line in lines if line.startswith("Copyright (c) ")), None)
    if holder is None:
        die(f"{license_path} gives no 'Copyright (c) ' line", 2)
    ours = {"Files": "*", "Copyright": holder[len("Copyright (c) "):], "License": "MIT"}
    if not any(all(paragraph.get(k) == v for k, v in ours.items()) for paragraph in shipped):
        die(f"{copyright_path} has no paragraph 'Files: *' of {ours['Copyright']}, License: MIT")
    grant = lines[lines.index(holder) + 1:]
    texts = [p["License"].split("\n", 1)[1] for p in shipped
             if p.get("License", "").startswith("MIT\n") and "Files" not in p]
    if not any(words(text) == words("\n".join(grant)) for text in texts):
        die(f"{copyright_path} does not give the text of {license_path}")
    for paragraph in paragraphs(notice_path)[1:]:
        if "Files" in paragraph:
            paragraph["Files"] = "\n".join("musl/" + pattern for pattern in paragraph["Files"].split())
        if paragraph not in shipped:
            die(f"{copyright_path} lacks musl's paragraph {' '.join(' '.join(paragraph.values()).split())[:100]}")


def words(text):
    """A licence's words, as wrapped in any width, a copyright file's ' .' lines dropped."""
    return [word for word in text.split() if word != "."]


def flip_middle_byte(path):
    with open(path, "r+b") as file:
        data = bytearray(file.read())
        if not data:
            die(f"{path}: empty")
        data[len(data) // 2] ^= 1
        file.seek(0)
        file.write(data)


COMMANDS = {"elf-matches": (elf_matches, 2), "tar-entries": (tar_entries, 1),
            "fingerprint": (lambda: fingerprint(sys.stdin), 0),
            "installed-size": (installed_size, 2), "deb-copyright": (deb_copyright, 3),
            "flip-middle-byte": (flip_middle_byte, 1)}


def main(argv):
    command = COMMANDS.get(argv[0]) if argv else None
    if command is None or len(argv) - 1 != command[1]:
        die("usage: inspect.py elf-matches FILE ELF | tar-entries TARBALL | fingerprint | "
            "installed-size DATA CONTROL | deb-copyright COPYRIGHT LICENSE NOTICE | "
            "flip-middle-byte FILE", 2)
    try:
        command[0](*argv[1:])
    except OSError as e:
        die(f"{e.filename}: {e.strerror}" if e.filename else e.strerror)
    except ValueError as e:  # a FLAGSMASK=VALUE that is no number
        die(str(e), 2)


if __name__ == "__main__":
    main(sys.argv[1:])
