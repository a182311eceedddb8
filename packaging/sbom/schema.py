#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks bills of materials against CycloneDX's strict JSON schema.

schema.py --pin              the npm package whose JSON schemas the check uses, as name@version
schema.py TARBALL FILE...    checks each bill of materials or VEX FILE against the schemas in
                           TARBALL, that package as `npm pack` fetches it

Each FILE must pass the strict JSON schema of the newest CycloneDX version whose schemas the
package holds, every format that the schema names checked, and its stub must depend on every
component it lists. For each FILE one line is printed: the file, the stub's SHA-256, the time
it gives, and the purls of its components, tab-separated, for the caller to hold against the
packages. A VEX (a document of vulnerabilities and no components) gets the line: the file, its
serial number, and each vulnerability as ID=STATE, tab-separated.

It runs on Debian's python3 and python3-jsonschema alone (4.10 on Debian 12, 4.19 on 13): the
package is only read, so no JavaScript runtime of any particular age is needed, and npm only to
fetch it.
"""
import base64
import datetime
import functools
import hashlib
import io
import ipaddress
import json
import re
import sys
import tarfile
from urllib.parse import urljoin

import jsonschema
from jsonschema.exceptions import best_match
from jsonschema.validators import extend, validator_for

# The CycloneDX library's own copies of the schemas, with their references to each other made
# local and the strict variants beside them. Its digest (npm's dist.integrity) is pinned with its
# version so that no new upload can change the verdict unseen.
PIN = "@cyclonedx/cyclonedx-library@10.5.1"
INTEGRITY = "sha512-qI9SP3s0OmEaRdNbdcvwJ3POKXtKX8EJJdmUqhil2TrUNA3xN20Yc8sM73LcnzRHfiFcJVEY0WOmfNj9ZktesA=="
SCHEMAS = "package/res/schema/"
BOM_SCHEMA = re.compile(r"bom-(\d+)\.(\d+)(-strict)?\.SNAPSHOT\.schema\.json")


def die(message, status=1):
    print(f"schema.py: {message}", file=sys.stderr)
    sys.exit(status)


def read_schemas(tarball):
    """The package's JSON schemas by file name, once its bytes are the pinned ones."""
    try:
        with open(tarball, "rb") as f:
            data = f.read()
    except OSError as e:
        die(f"{tarball}: {e.strerror}")
    algorithm, _, digest = INTEGRITY.partition("-")
    got = base64.b64encode(hashlib.new(algorithm, data).digest()).decode()
    if got != digest:
        die(f"{tarball}: {algorithm} {got}, not the {digest} pinned for {PIN}")
    schemas = {}
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as tar:
        for member in tar.getmembers():
            name = member.name.removeprefix(SCHEMAS)
            if member.isfile() and name != member.name and name.endswith(".schema.json"):
                schemas[name] = json.load(tar.extractfile(member))
    return schemas


def newest_strict(schemas):
    """The newest CycloneDX version and the name of its strict schema: up to 1.3 the package
    holds a -strict variant beside the plain one; from 1.4 on the plain one is strict."""
    versions = {}
    for name in schemas:
        match = BOM_SCHEMA.fullmatch(name)
        if match:
            version = (int(match[1]), int(match[2]))
            if match[3] or version not in versions:
                versions[version] = name
    if not versions:
        die(f"{PIN} holds no CycloneDX JSON schema")
    newest = max(versions)
    name = versions[newest]
    if schemas[name].get("additionalProperties") is not False:
        die(f"{PIN}'s {name} allows properties it does not define: it is no strict schema")
    return ".".join(map(str, newest)), name


def keyword_values(node, keyword):
    """Every string that KEYWORD takes anywhere in the schema NODE."""
    if isinstance(node, dict):
        for key, value in node.items():
            if key == keyword and isinstance(value, str):
                yield value
            yield from keyword_values(value, keyword)
    elif isinstance(node, list):
        for value in node:
            yield from keyword_values(value, keyword)


@functools.lru_cache(maxsize=None)
def ecma_regex(pattern):
    """PATTERN as the schema means it, an ECMA-262 regular expression: there $ ends the text,
    where Python's $ also matches before a final newline."""
    def end(match):
        return match[0] if match[1] or match[2] else r"\Z"
    return re.compile(re.sub(r"(\\.)|(\[(?:\\.|[^\]])*\])|\$", end, pattern))


def pattern_keyword(validator, pattern, instance, schema):
    if validator.is_type(instance, "string") and not ecma_regex(pattern).search(instance):
        yield jsonschema.ValidationError(f"{instance!r} does not match {pattern!r}")


# jsonschema checks some formats only where an optional module is installed, and passes them
# unchecked where it is not (Debian 12 has none for date-time): so every format is checked here,
# alike on every release, and one the schema names without a check here stops the run.
FORMATS = jsonschema.FormatChecker(formats=())


def string_format(name):
    """Registers a check of format NAME, which applies to strings alone."""
    def register(check):
        FORMATS.checks(name)(lambda instance: not isinstance(instance, str) or check(instance))
        return check
    return register


@string_format("date")
def is_date(text):
    if not re.fullmatch(r"\d{4}-\d\d-\d\d", text, re.ASCII):
        return False
    try:
        datetime.date.fromisoformat(text)
    except ValueError:
        return False
    return True


DATE_TIME = re.compile(r"(\d{4}-\d\d-\d\d)[Tt ](\d\d):(\d\d):(\d\d)(?:\.\d+)?"
                       r"(?:[Zz]|([+-])(\d\d):(\d\d))", re.ASCII)


@string_format("date-time")
def is_date_time(text):
    """RFC 3339: a full date, a time and an offset, a leap second only at 23:59 UTC."""
    match = DATE_TIME.fullmatch(text)
    if not match or not is_date(match[1]):
        return False
    hour, minute, second, off_hour, off_minute = (int(g or 0) for g in match.group(2, 3, 4, 6, 7))
    if hour > 23 or minute > 59 or second > 60 or off_hour > 23 or off_minute > 59:
        return False
    offset = (off_hour * 60 + off_minute) * (-1 if match[5] == "-" else 1)
    return second < 60 or (hour * 60 + minute - offset) % 1440 == 23 * 60 + 59


# RFC 3987's ucschar: the characters beyond ASCII that an IRI may hold unescaped.
UCSCHAR = "\u00a0-\ud7ff\uf900-\ufdcf\ufdf0-\uffef\U000e1000-\U000efffd" + "".join(
    chr(plane << 16) + "-" + chr(plane << 16 | 0xFFFD) for plane in range(1, 14))


@functools.lru_cache(maxsize=None)
def reference_regex(iri, relative):
    """RFC 3986's grammar of a URI, or with IRI RFC 3987's of an IRI; with RELATIVE, of a
    reference, which may also be relative (its first path segment then holds no colon)."""
    unreserved = r"A-Za-z0-9\-._~" + (UCSCHAR if iri else "")
    pct, sub = "%[0-9A-Fa-f]{2}", "!$&'()*+,;="
    pchar = f"(?:[{unreserved}{sub}:@]|{pct})"
    literal = rf"\[(?:[0-9A-Fa-f:.]+|v[0-9A-Fa-f]+\.[{unreserved}{sub}:]+)\]"
    host = f"{literal}|(?:[{unreserved}{sub}]|{pct})*"
    authority = f"(?:(?:[{unreserved}{sub}:]|{pct})*@)?(?:{host})(?::[0-9]*)?"
    segments = f"(?:/{pchar}*)*"
    rootless = f"{pchar}+{segments}"
    hier = f"(?://{authority}{segments}|/(?:{rootless})?|{rootless}|)"
    tail = rf"(?:\?(?:{pchar}|[/?])*)?(?:#(?:{pchar}|[/?])*)?"
    absolute = f"[A-Za-z][A-Za-z0-9+.-]*:{hier}"
    if relative:
        nocolon = f"(?:[{unreserved}{sub}@]|{pct})+{segments}"
        reference = f"{absolute}|//{authority}{segments}|/(?:{rootless})?|{nocolon}|"
        return re.compile(f"(?:{reference}){tail}")
    return re.compile(absolute + tail)


def is_reference(text, iri, relative):
    if not reference_regex(iri, relative).fullmatch(text):
        return False
    literal = re.match(r"(?:[A-Za-z][A-Za-z0-9+.-]*:)?//(?:[^@/?#]*@)?\[([0-9A-Fa-f:.]+)\]", text)
    try:
        return literal is None or bool(ipaddress.IPv6Address(literal[1]))
    except ValueError:
        return False


@string_format("uri")
def is_uri(text):
    return is_reference(text, iri=False, relative=False)


@string_format("iri-reference")
def is_iri_reference(text):
    return is_reference(text, iri=True, relative=True)


# RFC 6531's mailbox: a dot-atom or quoted local part, at a domain or an address literal, with
# characters beyond ASCII allowed.
ATOM = r"[A-Za-z0-9!#$%&'*+/=?^_`{|}~\-\u0080-\U0010ffff]+"
LETTER = r"A-Za-z0-9\u0080-\U0010ffff"
LABEL = rf"[{LETTER}](?:[{LETTER}\-]*[{LETTER}])?"
MAILBOX = re.compile(rf'(?:{ATOM}(?:\.{ATOM})*|"(?:[ !#-\[\]-~\u0080-\U0010ffff]|\\[ -~])*")'
                     rf"@(?:{LABEL}(?:\.{LABEL})*|\[[!-Z^-~]+\])")


@string_format("idn-email")
def is_idn_email(text):
    return MAILBOX.fullmatch(text) is not None


def check_schemas(schemas):
    """Each format that the schemas name must be checked here, and each pattern compile, or a
    fault would pass unseen, or show only when a file reaches it."""
    for name, schema in sorted(schemas.items()):
        for fmt in keyword_values(schema, "format"):
            if fmt not in FORMATS.checkers:
                die(f"{PIN}'s {name} names the format {fmt}, which schema.py cannot check")
        for pattern in keyword_values(schema, "pattern"):
            try:
                ecma_regex(pattern)
            except re.error as e:
                die(f"{PIN}'s {name} has the pattern {pattern!r}, which Python cannot read: {e}")


def make_validator(schemas, name):
    """The validator of the schema NAME, which finds the schemas it refers to among SCHEMAS and
    nowhere else: by the file names that references give (the package renamed its files), and
    by the $id that each still has, which references within that schema resolve against."""
    root = schemas[name]
    base = validator_for(root, default=None)
    if base is None:
        die(f"{PIN}'s {name} is written for {root.get('$schema')}, which jsonschema does not know")
    cls = extend(base, {"pattern": pattern_keyword})
    store = {}
    for other, schema in schemas.items():
        store[urljoin(root["$id"], other)] = schema
        if "$id" in schema:
            store.setdefault(schema["$id"], schema)
    try:
        from referencing import Registry, Resource
    except ImportError:
        return cls(root, resolver=offline_resolver(root, store), format_checker=FORMATS)
    registry = Registry().with_resources(
        (uri, Resource.from_contents(schema)) for uri, schema in store.items())
    return cls(root, registry=registry, format_checker=FORMATS)


def offline_resolver(root, store):
    """jsonschema before 4.18 (Debian 12's) resolves references itself, and would fetch what is
    not in its store: here nothing is fetched."""
    class Offline(jsonschema.RefResolver):
        def resolve_remote(self, uri):
            raise jsonschema.RefResolutionError(f"{uri} is none of {PIN}'s schemas")
    return Offline(root["$id"], root, store=store)


def load(file):
    # Python's json takes NaN and Infinity, which are no JSON.
    def no_constant(name):
        raise ValueError(f"{name} is no JSON value")
    try:
        with open(file, encoding="utf-8") as f:
            return json.load(f, parse_constant=no_constant)
    except OSError as e:
        die(f"{file}: {e.strerror}")
    except ValueError as e:
        die(f"{file}: not JSON: {e}")


def invalid(validator, bom):
    """The faults that VALIDATOR finds in BOM, each with where it lies, on one line."""
    faults = []
    for error in sorted(validator.iter_errors(bom), key=lambda e: list(map(str, e.absolute_path))):
        leaf = best_match([error])
        faults.append("/" + "/".join(map(str, leaf.absolute_path)) + " " + leaf.message)
    return "; ".join(faults)


def describe(file, version, validator):
    """Checks FILE, and its line for the caller."""
    bom = load(file)
    if not isinstance(bom, dict) or bom.get("specVersion") != version:
        given = bom.get("specVersion") if isinstance(bom, dict) else None
        die(f"{file}: CycloneDX {given}, not {version}, the newest that {PIN} has a schema of")
    faults = invalid(validator, bom)
    if faults:
        die(f"{file}: invalid CycloneDX {version}: {faults}")
    if "components" not in bom and "vulnerabilities" in bom:
        states = [f"{v['id']}={v.get('analysis', {}).get('state', '')}" for v in bom["vulnerabilities"]]
        return "\t".join([file, bom.get("serialNumber", "")] + states)
    stub = bom.get("metadata", {}).get("component")
    if stub is None:
        die(f"{file}: names no stub (metadata.component)")
    components = bom.get("components", [])
    refs = sorted(c.get("bom-ref", "") for c in components)
    edge = [d for d in bom.get("dependencies", []) if d["ref"] == stub.get("bom-ref")]
    needs = sorted(edge[0].get("dependsOn", [])) if edge else []
    if needs != refs:
        die(f"{file}: the stub depends on {' '.join(needs) or 'nothing'}, "
            f"not on its components {' '.join(refs)}")
    sha256 = next((h["content"] for h in stub.get("hashes", []) if h["alg"] == "SHA-256"), "")
    when = bom["metadata"].get("timestamp", "")
    return "\t".join([file, sha256, when] + [c.get("purl", "") for c in components])


def main(args):
    if args == ["--pin"]:
        print(PIN)
        return
    if len(args) < 2 or args[0].startswith("-"):
        die("usage: schema.py --pin | schema.py TARBALL FILE...", 2)
    schemas = read_schemas(args[0])
    version, name = newest_strict(schemas)
    check_schemas(schemas)
    validator = make_validator(schemas, name)
    for file in args[1:]:
        print(describe(file, version, validator))


if __name__ == "__main__":
    main(sys.argv[1:])
