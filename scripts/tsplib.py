"""Reads a TSPLIB instance into its matrix of weights, by the TSPLIB documentation, for the
development scripts (prove-optima, check-proof): they check the program's answers, so they do not
use its reader. It reads what the program reads, the same way: bytes, not text in some encoding
(a COMMENT may hold any byte); keywords in any case, with or without a colon; a byte-order mark;
sections in any order and nodes listed in any order. A file it cannot read raises TsplibError
with one line saying why."""
import gzip
import math
import re
import zlib

MOST_CITIES = 3000  # the program's limit
# Sixteen bytes a weight for a full matrix of the most cities: the program's cap on a file.
MAX_FILE_BYTES = 16 * MOST_CITIES * MOST_CITIES
_SPACE = b" \t\r\v\f"
_KEYWORDS = {b"EOF", b"NAME", b"COMMENT", b"TYPE", b"DIMENSION", b"EDGE_WEIGHT_TYPE",
             b"EDGE_WEIGHT_FORMAT", b"NODE_COORD_TYPE", b"DISPLAY_DATA_TYPE",
             b"NODE_COORD_SECTION", b"DISPLAY_DATA_SECTION", b"EDGE_WEIGHT_SECTION"}
_SECTIONS = {b"NODE_COORD_SECTION", b"DISPLAY_DATA_SECTION", b"EDGE_WEIGHT_SECTION"}
_FORMATS = {"FULL_MATRIX", "UPPER_ROW", "LOWER_ROW", "UPPER_DIAG_ROW", "LOWER_DIAG_ROW",
            "UPPER_COL", "LOWER_COL", "UPPER_DIAG_COL", "LOWER_DIAG_COL"}
_KINDS = {"EXPLICIT", "EUC_2D", "CEIL_2D", "ATT", "GEO"}
# A number as the program takes it: one optional "+" (not before a sign), then a decimal.
_REAL = re.compile(rb"(?:\+(?![+-]))?-?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_WHOLE = re.compile(rb"(?:\+(?![+-]))?-?[0-9]+")
_NUMBER_WORDS = re.compile(rb"(?:\+(?![+-]))?-?(?:inf|infinity|nan)(?:\(.*\))?", re.IGNORECASE)


class TsplibError(Exception):
    pass


def _geo_radians(value):
    degrees = math.trunc(value)
    return 3.141592 * (degrees + 5.0 * (value - degrees) / 3.0) / 180.0


def _distance(kind, a, b):
    dx, dy = a[0] - b[0], a[1] - b[1]
    if kind == "EUC_2D":
        return math.floor(math.sqrt(dx * dx + dy * dy) + 0.5)
    if kind == "CEIL_2D":
        return math.ceil(math.sqrt(dx * dx + dy * dy))
    if kind == "ATT":
        r = math.sqrt((dx * dx + dy * dy) / 10.0)
        t = math.floor(r + 0.5)
        return t + 1 if t < r else t
    lat_a, lon_a, lat_b, lon_b = (_geo_radians(v) for v in (a[0], a[1], b[0], b[1]))
    q1, q2, q3 = math.cos(lon_a - lon_b), math.cos(lat_a - lat_b), math.cos(lat_a + lat_b)
    c = min(1.0, max(-1.0, 0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3)))
    return math.floor(6378.388 * math.acos(c) + 1.0)


def _cells(layout, n):
    """The (row, column) of each weight of EDGE_WEIGHT_SECTION, in the order written; a column
    layout of a symmetric matrix is the row layout of the other triangle."""
    layout = {"UPPER_COL": "LOWER_ROW", "LOWER_COL": "UPPER_ROW", "UPPER_DIAG_COL": "LOWER_DIAG_ROW",
              "LOWER_DIAG_COL": "UPPER_DIAG_ROW"}.get(layout, layout)
    keep = {"FULL_MATRIX": lambda i, j: True, "UPPER_ROW": lambda i, j: j > i,
            "LOWER_ROW": lambda i, j: j < i, "UPPER_DIAG_ROW": lambda i, j: j >= i,
            "LOWER_DIAG_ROW": lambda i, j: j <= i}[layout]
    return [(i, j) for i in range(n) for j in range(n) if keep(i, j)]


def _shown(token):
    return repr(token[:40].decode("ascii", "replace"))


def real(token, what):
    """A finite number, the nearest double to the decimal written."""
    if not _REAL.fullmatch(token):
        raise TsplibError(f"{what} {_shown(token)} is not a number")
    value = float(token)
    if not math.isfinite(value):
        raise TsplibError(f"{what} {_shown(token)} is out of range")
    return value


def whole(token, what):
    if not _WHOLE.fullmatch(token) or len(token) > 20:
        raise TsplibError(f"{what} {_shown(token)} is not a whole number")
    return int(token)


def _lines(data):
    if data[:2] == b"\x1f\x8b":
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError, zlib.error) as e:
            raise TsplibError(f"cannot unpack: {e}") from None
        if len(data) > MAX_FILE_BYTES:
            raise TsplibError("unpacked, it is far too large for an instance")
    if data[:3] == b"\xef\xbb\xbf":
        data = data[3:]
    # Line ends are LF or CR LF; a file with CR alone ends its lines with CR.
    ends = b"\n" if b"\n" in data or b"\r" not in data else b"\r"
    return [line for line in data.split(ends) if line.strip(_SPACE)]


def _keyword(line):
    """(KEY in upper case, value): "KEY : value", with any spacing around the colon, or none."""
    line = line.lstrip(_SPACE)
    end = 0
    while end < len(line) and line[end] not in _SPACE and line[end] != ord(":"):
        end += 1
    rest = line[end:].lstrip(_SPACE)
    if rest[:1] == b":":
        rest = rest[1:]
    return line[:end].upper(), rest.strip(_SPACE)


def _opens_with_keyword(line):
    """Inside a section, a line opening with a word (one that does not read as a number, such as
    "inf") ends the section."""
    line = line.lstrip(_SPACE)
    if not line[:1].isalpha():
        return False
    end = 0
    while end < len(line) and line[end] not in _SPACE and line[end] != ord(":"):
        end += 1
    return not _NUMBER_WORDS.fullmatch(line[:end])


def read_tsp(path, cities=None):
    """(n, d): the weights of EDGE_WEIGHT_SECTION as written (nearest double), the diagonal
    ignored, or the distances of NODE_COORD_SECTION. With cities, a file of another DIMENSION
    is refused before its matrix is made."""
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_FILE_BYTES + 1)
    except OSError as e:
        raise TsplibError(f"cannot read: {e.strerror or e}") from None
    if len(data) > MAX_FILE_BYTES:
        raise TsplibError("far too large for an instance")
    header, sections, section = {}, {}, None
    for line in _lines(data):
        if section is not None and not _opens_with_keyword(line):
            sections[section].extend(line.split())
            continue
        key, value = _keyword(line)
        if key == b"FIXED_EDGES_SECTION":
            raise TsplibError("FIXED_EDGES_SECTION: edges a tour must use are not honoured here")
        if key not in _KEYWORDS:
            raise TsplibError(f"unknown keyword {_shown(key)}")
        section = None
        if key == b"EOF":
            break
        if key in _SECTIONS:
            if key in sections or value:
                raise TsplibError(f"{key.decode()} given twice or with a value")
            if b"DIMENSION" not in header:
                raise TsplibError(f"{key.decode()} comes before DIMENSION")
            section = key
            sections[key] = []
        elif key != b"COMMENT":
            if key in header or not value:
                raise TsplibError(f"{key.decode()} given twice or without a value")
            header[key] = value
    if b"DIMENSION" not in header or b"EDGE_WEIGHT_TYPE" not in header:
        raise TsplibError("missing DIMENSION or EDGE_WEIGHT_TYPE")
    n = whole(header[b"DIMENSION"], "DIMENSION")
    if not 3 <= n <= MOST_CITIES:
        raise TsplibError(f"DIMENSION {n} is out of range")
    if cities is not None and n != cities:
        raise TsplibError(f"DIMENSION is {n}, not {cities}")
    kind = header[b"EDGE_WEIGHT_TYPE"].upper().decode("ascii", "replace")
    if kind not in _KINDS:
        raise TsplibError(f"EDGE_WEIGHT_TYPE {kind!r} is not read here")
    # The type may carry a remark in brackets: "TSP (M.~Hofmeister)".
    kind_of_problem = re.fullmatch(rb"(\S+)(?:[ \t]+\(.*\))?", header.get(b"TYPE", b"TSP"))
    if kind_of_problem is None or kind_of_problem.group(1).upper() not in (b"TSP", b"ATSP"):
        raise TsplibError("TYPE is neither TSP nor ATSP")
    if kind == "EXPLICIT":
        layout = header.get(b"EDGE_WEIGHT_FORMAT", b"").upper().decode("ascii", "replace")
        if layout not in _FORMATS or b"EDGE_WEIGHT_SECTION" not in sections:
            raise TsplibError("EXPLICIT weights need a known EDGE_WEIGHT_FORMAT and an EDGE_WEIGHT_SECTION")
        cells = _cells(layout, n)
        values = [real(token, "weight") for token in sections[b"EDGE_WEIGHT_SECTION"]]
        if len(values) != len(cells):
            raise TsplibError(f"EDGE_WEIGHT_SECTION holds {len(values)} weights, not {len(cells)}")
        d = [[0.0] * n for _ in range(n)]
        for (i, j), value in zip(cells, values):
            if i != j:
                d[i][j] = value
                if layout != "FULL_MATRIX":
                    d[j][i] = value
        return n, d
    tokens = sections.get(b"NODE_COORD_SECTION")
    if tokens is None or len(tokens) != 3 * n:
        raise TsplibError(f"NODE_COORD_SECTION does not hold one 'node x y' line for each of {n} nodes")
    d = [[0.0] * n for _ in range(n)]
    xy = [None] * n
    for k in range(n):
        node = whole(tokens[3 * k], "node")
        if not 1 <= node <= n or xy[node - 1] is not None:
            raise TsplibError(f"node {node} is out of range or listed twice")
        xy[node - 1] = (real(tokens[3 * k + 1], "coordinate"), real(tokens[3 * k + 2], "coordinate"))
    for i in range(n):
        for j in range(i + 1, n):
            value = float(_distance(kind, xy[i], xy[j]))
            if not math.isfinite(value):
                raise TsplibError(f"the distance from node {i + 1} to node {j + 1} is not finite")
            d[i][j] = d[j][i] = value
    return n, d
