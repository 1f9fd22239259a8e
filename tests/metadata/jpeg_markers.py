#!/usr/bin/python3
"""Small JPEG fixtures for the metadata round trips, made from a plain JPEG.

    jpeg_markers.py profile SIZE OUT.icc       a synthetic RGB display profile
                                               of SIZE bytes (header, one tag)
    jpeg_markers.py icc IN.jpg OUT.jpg PROFILE CHUNK [FAULT]
        puts PROFILE into IN as APP2 chunks of at most CHUNK bytes each, right
        after its first segment; FAULT: missing (chunk 2 left out), repeated
        (chunk 2 twice), oversized (the profile's size field claims more),
        undersized (it claims 1000 bytes fewer than the profile holds: the
        bytes past it are junk)
    jpeg_markers.py xmp IN.jpg OUT.jpg [FAULT]
        puts a main XMP packet that names an extended XMP, and the extended
        part (about 3 x 60 KB) in three chunks, into IN after its first
        segment; FAULT: missing (chunk 2 left out), totals (chunk 3 states
        another full length), overlap (chunk 3 starts inside chunk 2), guid
        (chunk 3 carries another GUID), nomain (no main XMP)
    jpeg_markers.py add IN.jpg OUT.jpg KIND    adds one block after the first
        segment: junk-app1 (64 KB of noise in APP1), mpf (a multi-picture
        index in APP2), iptc-overrun (a
        Photoshop resource that claims more bytes than the block has),
        empty-app1-million (1,000,000 empty APP1 markers)
    jpeg_markers.py add-last IN.jpg OUT.jpg KIND   the same, after the last
        segment before the scan
    jpeg_markers.py markers IN.jpg             prints each marker and length
"""
import random
import struct
import sys


def segments(data):
    """The segments before the scan as (marker, payload), and the rest."""
    assert data[:2] == b"\xff\xd8", "not a JPEG file"
    at, found = 2, []
    while True:
        marker = data[at + 1]
        if marker == 0xDA:
            return found, data[at:]
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        found.append((marker, data[at + 4:at + 2 + length]))
        at += 2 + length


def joined(found, rest):
    out = bytearray(b"\xff\xd8")
    for marker, payload in found:
        out += bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload
    return bytes(out) + rest


def profile(size):
    tags = struct.pack(">I", 1) + b"desc" + struct.pack(">II", 144, size - 144)
    header = bytearray(128)
    header[0:4] = struct.pack(">I", size)
    header[8:12] = bytes([2, 0x10, 0, 0])
    header[12:16], header[16:20], header[20:24] = b"mntr", b"RGB ", b"XYZ "
    header[36:40] = b"acsp"
    body = bytes(random.Random(size).randrange(256) for _ in range(size - 128 - len(tags)))
    return bytes(header) + tags + body


def icc_chunks(data, chunk, fault):
    if fault == "oversized":
        data = struct.pack(">I", len(data) + 1000) + data[4:]
    if fault == "undersized":
        data = data + bytes(random.Random(7).randrange(256) for _ in range(1000))
    pieces = [data[i:i + chunk] for i in range(0, len(data), chunk)]
    numbered = list(enumerate(pieces, 1))
    if fault == "missing":
        numbered = [p for p in numbered if p[0] != 2]
    if fault == "repeated":
        numbered.insert(2, numbered[1])
    return [(0xE2, b"ICC_PROFILE\0" + bytes([n, len(pieces)]) + p) for n, p in numbered]


XMP_GUID = b"0123456789ABCDEF0123456789ABCDEF"
OTHER_GUID = b"FEDCBA9876543210FEDCBA9876543210"


def xmp_blocks(fault):
    main = (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf='
            b'"http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""'
            b' xmlns:dc="http://purl.org/dc/elements/1.1/"'
            b' xmlns:xmpNote="http://ns.adobe.com/xmp/note/"'
            b' xmpNote:HasExtendedXMP="' + XMP_GUID + b'"><dc:title><rdf:Alt>'
            b'<rdf:li xml:lang="x-default">Storm</rdf:li></rdf:Alt></dc:title>'
            b'</rdf:Description></rdf:RDF></x:xmpmeta>')
    extended = (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf='
                b'"http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""'
                b' xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:description><rdf:Alt>'
                b'<rdf:li xml:lang="x-default">' + b"k" * 180000 + b'</rdf:li></rdf:Alt>'
                b'</dc:description></rdf:Description></rdf:RDF></x:xmpmeta>')
    part = 60000
    chunks = []
    for number, offset in enumerate(range(0, len(extended), part), 1):
        guid, total, at = XMP_GUID, len(extended), offset
        if number == 3 and fault == "totals":
            total += 10
        if number == 3 and fault == "overlap":
            at -= 100
        if number == 3 and fault == "guid":
            guid = OTHER_GUID
        if number == 2 and fault == "missing":
            continue
        chunks.append((0xE1, b"http://ns.adobe.com/xmp/extension/\0" + guid +
                       struct.pack(">II", total, at) + extended[at:at + part]))
    head = [] if fault == "nomain" else [(0xE1, b"http://ns.adobe.com/xap/1.0/\0" + main)]
    return head + chunks


def block(kind):
    if kind == "junk-app1":
        return [(0xE1, bytes(random.Random(64).randrange(256) for _ in range(65533)))]
    if kind == "empty-app1-million":
        return [(0xE1, b"")] * 1000000
    if kind == "mpf":
        return [(0xE2, b"MPF\0II*\0" + bytes(40))]
    if kind == "iptc-overrun":
        record = b"\x1c\x02\x19\x00\x05storm"
        resource = b"8BIM\x04\x04\x00\x00" + struct.pack(">I", len(record) + 5000) + record
        return [(0xED, b"Photoshop 3.0\0" + resource)]
    raise SystemExit("unknown block " + kind)


def main(argv):
    command = argv[1]
    if command == "profile":
        open(argv[3], "wb").write(profile(int(argv[2])))
        return
    if command == "markers":
        for marker, payload in segments(open(argv[2], "rb").read())[0]:
            print("%02X %d %s" % (marker, len(payload), payload[:14]))
        return
    found, rest = segments(open(argv[2], "rb").read())
    if command == "icc":
        extra = icc_chunks(open(argv[4], "rb").read(), int(argv[5]),
                           argv[6] if len(argv) > 6 else None)
    elif command == "xmp":
        extra = xmp_blocks(argv[4] if len(argv) > 4 else None)
    elif command == "add":
        extra = block(argv[4])
    elif command == "add-last":
        open(argv[3], "wb").write(joined(found + block(argv[4]), rest))
        return
    else:
        raise SystemExit(__doc__)
    open(argv[3], "wb").write(joined(found[:1] + extra + found[1:], rest))


if __name__ == "__main__":
    main(sys.argv)
