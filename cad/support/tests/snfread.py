#!/usr/bin/env python3
"""Independent reader of Snf and Bnf files for tests.

Checks the magic, the format version and the checksum, then prints the frame and the records of the
file as text, one item per line, nested items indented by two blanks. Exits 0 for a sound file, 1
with a message on standard error for a damaged one (bad magic, version or checksum, a record running
past the end, bytes left over), 2 for a usage error.

    snfread.py FILE
"""
import struct
import sys

MAGICS = (b"Snf_File", b"Bnf_File")


class Damaged(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.lines = []
        self.depth = 0

    def take(self, count):
        if count < 0 or self.pos + count > len(self.data):
            raise Damaged("record runs past the end at offset %d" % self.pos)
        chunk = self.data[self.pos:self.pos + count]
        self.pos += count
        return chunk

    def int32(self):
        return struct.unpack("<i", self.take(4))[0]

    def uint32(self):
        return struct.unpack("<I", self.take(4))[0]

    def real(self):
        return struct.unpack("<d", self.take(8))[0]

    def byte(self):
        return self.take(1)[0]

    def sbyte(self):
        return struct.unpack("<b", self.take(1))[0]

    def text(self):
        length = self.int32()
        if length < 0:
            raise Damaged("negative text length at offset %d" % (self.pos - 4))
        return self.take(length).decode("latin-1")

    def count(self, what):
        value = self.int32()
        if value < 0:
            raise Damaged("negative %s count at offset %d" % (what, self.pos - 4))
        return value

    def out(self, line):
        self.lines.append("  " * self.depth + line.rstrip())

    def nested(self):
        reader = self

        class Nest:
            def __enter__(self):
                reader.depth += 1

            def __exit__(self, *args):
                reader.depth -= 1

        return Nest()


def num(value):
    return "%g" % value


def quoted(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def read_points(r):
    n = r.count("point")
    return " ".join("(%s %s)" % (num(r.real()), num(r.real())) for _ in range(n)), n


def read_drawing(r):
    kind = r.int32()
    if kind == 12:
        flags, width = r.int32(), r.real()
        points, n = read_points(r)
        r.out("poly flags 0x%x width %s points %d %s" % (flags, num(width), n, points))
    elif kind == 13:
        flags, width = r.int32(), r.real()
        points, n = read_points(r)
        control = [r.int32() for _ in range(r.count("control"))]
        r.out("bezier flags 0x%x width %s points %d %s control %s"
              % (flags, num(width), n, points, control))
    elif kind == 11:
        flags, width = r.int32(), r.real()
        x, y, radius = r.real(), r.real(), r.real()
        r.out("circle flags 0x%x width %s centre (%s %s) radius %s"
              % (flags, num(width), num(x), num(y), num(radius)))
    elif kind == 14:
        flags, width = r.int32(), r.real()
        values = [num(r.real()) for _ in range(5)]
        r.out("rect flags 0x%x width %s centre (%s %s) size (%s %s) angle %s"
              % ((flags, num(width)) + tuple(values)))
    elif kind == 15:
        text = r.text()
        x, y, height, angle = r.real(), r.real(), r.real(), r.real()
        mirror, alignment, font = r.int32(), r.byte(), r.byte()
        r.out("text %s at (%s %s) height %s angle %s mirror %d alignment %d font %d"
              % (quoted(text), num(x), num(y), num(height), num(angle), mirror, alignment, font))
    elif kind == 10:
        r.out("shape")
        with r.nested():
            read_graphic(r, "outlines")
            read_graphic(r, "cutouts")
    else:
        raise Damaged("unknown drawing type %d at offset %d" % (kind, r.pos - 4))


def read_graphic(r, label="graphic"):
    n = r.count("drawing")
    r.out("%s drawings %d" % (label, n))
    with r.nested():
        for _ in range(n):
            read_drawing(r)


def read_attributes(r, with_layer=False):
    n = r.count("attribute")
    r.out("attributes %d" % n)
    with r.nested():
        for _ in range(n):
            name, value = r.text(), r.text()
            kind, display = r.byte(), r.sbyte()
            line = "attribute %s = %s kind %d display %d" % (quoted(name), quoted(value), kind, display)
            if display != -1:
                x, y, height, angle = r.real(), r.real(), r.real(), r.real()
                mirror, alignment, font, extra = r.int32(), r.byte(), r.byte(), r.byte()
                line += " at (%s %s) height %s angle %s mirror %d alignment %d font %d extra %d" % (
                    num(x), num(y), num(height), num(angle), mirror, alignment, font, extra)
                if with_layer:
                    line += " layer %d" % r.int32()
            r.out(line)


def read_ints(r, label):
    values = [r.int32() for _ in range(r.count(label))]
    r.out("%s %s" % (label, values))


def read_snf(r):
    r.out("flag %d" % r.byte())
    r.out("headerflag %d" % r.byte())
    r.out("topsheet %d" % r.int32())
    ndefs = r.count("definition")
    nsheets = r.count("sheet")
    r.out("symboldefs %d" % ndefs)
    r.out("sheets %d" % nsheets)
    nnl = r.count("netlist net")
    r.out("nlnets %d" % nnl)
    for i in range(nnl):
        n = r.count("member")
        members = " ".join("(%d %d)" % (r.int32(), r.int32()) for _ in range(n))
        r.out("nlnet %d members %d %s" % (i, n, members))
    for i in range(ndefs):
        r.out("symboldef %d" % i)
        with r.nested():
            read_graphic(r)
            read_attributes(r)
            npins = r.count("pin")
            r.out("pins %d" % npins)
            for p in range(npins):
                r.out("pindef %d" % p)
                with r.nested():
                    read_graphic(r)
                    read_attributes(r)
    for i in range(nsheets):
        box = [num(r.real()) for _ in range(4)]
        scale = r.real()
        title = r.text()
        first, second = r.int32(), r.int32()
        r.out("sheet %d box (%s %s %s %s) scale %s title %s numbers %d %d"
              % ((i,) + tuple(box) + (num(scale), quoted(title), first, second)))
        with r.nested():
            read_graphic(r, "border")
            nsym = r.count("symbol")
            r.out("symbols %d" % nsym)
            for s in range(nsym):
                definition = r.int32()
                x, y, rotation = r.real(), r.real(), r.real()
                mirror, scale = r.int32(), r.real()
                kind = r.int32()
                r.out("symbol %d definition %d at (%s %s) rotation %s mirror %d scale %s kind %d"
                      % (s, definition, num(x), num(y), num(rotation), mirror, num(scale), kind))
                with r.nested():
                    read_graphic(r)
                    read_attributes(r)
                    read_ints(r, "inherited")
                    npins = r.count("pin")
                    r.out("pins %d" % npins)
                    for p in range(npins):
                        r.out("pin %d" % p)
                        with r.nested():
                            read_graphic(r)
                            r.out("defpin %d" % r.int32())
                            read_attributes(r)
                            read_ints(r, "inherited")
                            read_ints(r, "refpins")
            nnets = r.count("net")
            r.out("nets %d" % nnets)
            for n in range(nnets):
                kind = r.byte()
                nterm = r.count("terminal")
                terminals = " ".join("(%d %d)" % (r.int32(), r.int32()) for _ in range(nterm))
                r.out("net %d kind %d terminals %d %s" % (n, kind, nterm, terminals))
                with r.nested():
                    read_graphic(r)
                    read_attributes(r)
                    read_ints(r, "refnets")


def checksum(data):
    return (sum(data[:12]) + sum(data[16:])) & 0xFFFFFFFF


def read_file(data):
    r = Reader(data)
    magic = r.take(8)
    if magic not in MAGICS:
        raise Damaged("bad magic %r" % magic)
    version = r.int32()
    if version != 10:
        raise Damaged("bad version %d" % version)
    stored = r.uint32()
    computed = checksum(data)
    if stored != computed:
        raise Damaged("bad checksum: stored 0x%08x, computed 0x%08x" % (stored, computed))
    zero = r.int32()
    r.out("magic %s" % magic.decode("ascii"))
    r.out("version %d" % version)
    r.out("checksum 0x%08x" % stored)
    r.out("reserved %d" % zero)
    r.out("producer %s" % quoted(r.text()))
    r.out("library %s" % quoted(r.text()))
    r.out("time %s" % quoted(r.text()))
    nheader = r.count("header line")
    r.out("header %d" % nheader)
    with r.nested():
        for _ in range(nheader):
            r.out(quoted(r.text()))
    if magic == b"Snf_File":
        read_snf(r)
    else:
        read_bnf(r)
    if r.pos != len(data):
        raise Damaged("%d bytes left over at offset %d" % (len(data) - r.pos, r.pos))
    return r.lines


def read_parts(r, label):
    n = r.count("part")
    parts = " ".join("(layer %d graphic %d)" % (r.int32(), r.int32()) for _ in range(n))
    r.out("%s %d %s" % (label, n, parts))


def placement(r):
    x, y, rotation = r.real(), r.real(), r.real()
    mirror, scale = r.int32(), r.real()
    return "at (%s %s) rotation %s mirror %d scale %s" % (num(x), num(y), num(rotation), mirror, num(scale))


def read_bnf(r):
    r.out("forced %d" % r.byte())
    r.out("reals %s" % " ".join(num(r.real()) for _ in range(3)))
    counts = [r.count(what) for what in ("layer", "graphic", "padstack", "component", "net")]
    r.out("layers %d graphics %d padstacks %d components %d nets %d" % tuple(counts))
    r.out("box (%s)" % " ".join(num(r.real()) for _ in range(4)))
    nlayers, ngraphics, npadstacks, ncomponents, nnets = counts
    for i in range(nlayers):
        r.out("layer %d" % i)
        with r.nested():
            read_graphic(r)
            kind = r.int32()
            function, title = r.text(), r.text()
            r.out("type %d function %s title %s" % (kind, quoted(function), quoted(title)))
    for i in range(ngraphics):
        r.out("graphic %d" % i)
        with r.nested():
            read_graphic(r)
    for i in range(npadstacks):
        r.out("padstack %d" % i)
        with r.nested():
            read_parts(r, "parts")
    for i in range(ncomponents):
        code = r.int32()
        r.out("component %d code %d %s" % (i, code, placement(r)))
        with r.nested():
            read_parts(r, "package")
            read_parts(r, "board")
            read_attributes(r, with_layer=True)
            npins = r.count("pin")
            r.out("pins %d" % npins)
            for p in range(npins):
                r.out("pin %d" % p)
                with r.nested():
                    read_parts(r, "parts")
                    read_parts(r, "second")
                    padstack = r.int32()
                    if padstack != -1:
                        absolute = r.byte()
                        r.out("padstack %d absolute %d %s" % (padstack, absolute, placement(r)))
                    else:
                        r.out("padstack -1")
                    read_attributes(r, with_layer=True)
    for i in range(nnets):
        r.out("net %d" % i)
        with r.nested():
            ngraphics = r.count("net graphic")
            r.out("netgraphics %d" % ngraphics)
            for g in range(ngraphics):
                layer = r.int32()
                r.out("netgraphic %d layer %d" % (g, layer))
                with r.nested():
                    read_graphic(r)
            n = r.count("pin reference")
            refs = " ".join("(%d %d)" % (r.int32(), r.int32()) for _ in range(n))
            r.out("pinrefs %d %s" % (n, refs))
            nvias = r.count("via")
            r.out("vias %d" % nvias)
            with r.nested():
                for _ in range(nvias):
                    padstack = r.int32()
                    r.out("via padstack %d %s" % (padstack, placement(r)))
            read_attributes(r, with_layer=True)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: snfread.py FILE\n")
        return 2
    try:
        with open(argv[1], "rb") as f:
            data = f.read()
    except OSError as error:
        sys.stderr.write("snfread: %s\n" % error)
        return 1
    try:
        lines = read_file(data)
    except Damaged as error:
        sys.stderr.write("snfread: %s\n" % error)
        return 1
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
