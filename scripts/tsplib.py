"""Reads a TSPLIB instance into its matrix of weights, by the TSPLIB documentation, for the
development scripts (prove-optima, check-proof): they check the program's answers, so they do not
use its reader."""
import math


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
    assert kind == "GEO", "only EXPLICIT, EUC_2D, CEIL_2D, ATT and GEO are read here"
    lat_a, lon_a, lat_b, lon_b = (_geo_radians(v) for v in (a[0], a[1], b[0], b[1]))
    q1, q2, q3 = math.cos(lon_a - lon_b), math.cos(lat_a - lat_b), math.cos(lat_a + lat_b)
    c = min(1.0, max(-1.0, 0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3)))
    return math.trunc(6378.388 * math.acos(c) + 1.0)


def _cells(layout, n):
    """The (row, column) of each weight of EDGE_WEIGHT_SECTION, in the order written; a column
    layout of a symmetric matrix is the row layout of the other triangle."""
    layout = {"UPPER_COL": "LOWER_ROW", "LOWER_COL": "UPPER_ROW", "UPPER_DIAG_COL": "LOWER_DIAG_ROW",
              "LOWER_DIAG_COL": "UPPER_DIAG_ROW"}.get(layout, layout)
    keep = {"FULL_MATRIX": lambda i, j: True, "UPPER_ROW": lambda i, j: j > i,
            "LOWER_ROW": lambda i, j: j < i, "UPPER_DIAG_ROW": lambda i, j: j >= i,
            "LOWER_DIAG_ROW": lambda i, j: j <= i}[layout]
    return [(i, j) for i in range(n) for j in range(n) if keep(i, j)]


def read_tsp(path):
    """(n, d): the weights of EDGE_WEIGHT_SECTION as written (nearest double), the diagonal
    ignored, or the distances of NODE_COORD_SECTION."""
    with open(path) as f:
        lines = [line.strip() for line in f if line.strip()]
    header, k = {}, 0
    while not lines[k].split(":")[0].strip().endswith("SECTION"):
        key, value = lines[k].split(":", 1)
        header[key.strip()] = value.strip()
        k += 1
    n = int(header["DIMENSION"])
    d = [[0.0] * n for _ in range(n)]
    body = " ".join(lines[k + 1:]).replace("EOF", "").split()
    kind = header["EDGE_WEIGHT_TYPE"]
    if kind == "EXPLICIT":
        values = iter(float(t) for t in body)
        for i, j in _cells(header["EDGE_WEIGHT_FORMAT"], n):
            value = next(values)
            d[i][j] = value if i != j else 0.0
            if header["EDGE_WEIGHT_FORMAT"] != "FULL_MATRIX":
                d[j][i] = d[i][j]
    else:
        xy = [(float(body[3 * c + 1]), float(body[3 * c + 2])) for c in range(n)]
        for i in range(n):
            for j in range(i + 1, n):
                d[i][j] = d[j][i] = float(_distance(kind, xy[i], xy[j]))
    return n, d
