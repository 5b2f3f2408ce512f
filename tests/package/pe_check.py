#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What Windows reads from a PE file before running it: the DLLs it imports
and its version resource (VERSIONINFO, the Details tab of the file's
Properties).

    pe_check.py FILE.exe
        prints "import NAME" for each DLL, then "version FILEVERSION
        PRODUCTVERSION" (the fixed-size numbers) and "string KEY=VALUE" for
        each text of the resource.

Exits 1 when the file is no PE or carries no version resource. Only the
standard library: the tier needs nothing from outside to run it.
"""
import struct
import sys

RT_VERSION = 16
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD


class NotPE(Exception):
    pass


def sections_and_directories(data):
    if data[:2] != b"MZ":
        raise NotPE("no MZ header")
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise NotPE("no PE signature")
    count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    # PE32 and PE32+ differ in where the data directories begin.
    directories_at = optional + {0x10B: 96, 0x20B: 112}[magic]
    directory_count, = struct.unpack_from("<I", data, directories_at - 4)
    directories = [struct.unpack_from("<II", data, directories_at + 8 * i) for i in range(directory_count)]
    sections = []
    for i in range(count):
        at = optional + optional_size + 40 * i
        virtual_size, address, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
        sections.append((address, max(virtual_size, raw_size), raw_at))
    return sections, directories


def file_offset(sections, rva):
    for address, size, raw_at in sections:
        if address <= rva < address + size:
            return raw_at + rva - address
    raise NotPE("address 0x%x in no section" % rva)


def c_string(data, at):
    return data[at:data.index(b"\0", at)].decode("ascii")


def imports(data, sections, directories):
    rva, size = directories[1]
    names = []
    if size == 0:
        return names
    at = file_offset(sections, rva)
    while True:
        lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", data, at)
        if (lookup, name_rva, thunks) == (0, 0, 0):
            return names
        names.append(c_string(data, file_offset(sections, name_rva)))
        at += 20


def first_version_resource(data, sections, directories):
    """The data of the first RT_VERSION resource (any name, any language)."""
    rva, size = directories[2]
    if size == 0:
        return None
    root = file_offset(sections, rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, directory + 12)
        for i in range(named + numbered):
            yield struct.unpack_from("<II", data, directory + 16 + 8 * i)

    def first_leaf(offset):
        while offset & 0x80000000:
            offset = next(entries(root + (offset & 0x7FFFFFFF)))[1]
        data_rva, data_size = struct.unpack_from("<II", data, root + offset)
        at = file_offset(sections, data_rva)
        return data[at:at + data_size]

    for identifier, offset in entries(root):
        if identifier == RT_VERSION:
            return first_leaf(offset)
    return None


def align4(at):
    return (at + 3) & ~3


def version_blocks(block, at=0, end=None):
    """Walks the VS_VERSIONINFO tree: yields (key, value bytes, is text) for
    every node, depth first."""
    end = len(block) if end is None else end
    while at + 6 <= end:
        length, value_length, is_text = struct.unpack_from("<HHH", block, at)
        if length == 0:
            return
        key_end = at + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6:key_end].decode("utf-16-le")
        value_at = align4(key_end + 2)
        # A text's length counts characters, a binary value's bytes.
        value_size = value_length * 2 if is_text else value_length
        yield key, block[value_at:value_at + value_size], is_text
        yield from version_blocks(block, align4(value_at + value_size), at + length)
        at = align4(at + length)


def version_numbers(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        sections, directories = sections_and_directories(data)
        for name in imports(data, sections, directories):
            print("import", name)
        block = first_version_resource(data, sections, directories)
    except (NotPE, struct.error, KeyError, ValueError) as problem:
        print("%s: not a PE file we can read: %s" % (path, problem), file=sys.stderr)
        return 1
    if block is None:
        print("%s: no version resource" % path, file=sys.stderr)
        return 1
    for key, value, is_text in version_blocks(block):
        if key == "VS_VERSION_INFO":
            fields = struct.unpack_from("<13I", value)
            if fields[0] != VS_FIXEDFILEINFO_SIGNATURE:
                print("%s: the version resource has no fixed file info" % path, file=sys.stderr)
                return 1
            print("version", version_numbers(fields[2], fields[3]), version_numbers(fields[4], fields[5]))
        elif is_text and value:
            print("string %s=%s" % (key, value.decode("utf-16-le").rstrip("\0")))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: pe_check.py FILE.exe", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
