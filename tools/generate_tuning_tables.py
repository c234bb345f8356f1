#!/usr/bin/env python3
"""Writes the rows of the three elementwise tuning tables.

    tools/generate_tuning_tables.py [--output-dir DIR]

Writes elementwise_instance_selection_rank{2,3,4}.inc (default directory:
library/src/elementwise). Run it by hand and commit its output; the build
never runs it.

Each table holds one row per key of its key space, in the tables' row order.
The tuned measurements behind the tables survive only in part: a set of rows
is known key by key, and for the rest only the catalogue of records the
tuning produced and the rules every row obeys. Known rows are written exactly;
every other row gets a catalogue record that keeps every rule, picked with
weights proportional to how often the tuning chose that record for the same
data type (and, at rank 2, output order). The pick is a pure function of the
key text, so reruns give the same files byte for byte.
"""

import argparse
import hashlib
import itertools
import os
import sys

TYPES = ("MIRELO_R_16F", "MIRELO_R_32F")


def record(block, m0_block, m1_block, per_thread, order, width):
    """A record: five integers, arrange order and the in/out vector width."""
    return (block, m0_block, m1_block, per_thread, per_thread, tuple(order), width, width)


def product(values):
    result = 1
    for value in values:
        result *= value
    return result


def key_text(type_name, extents, order):
    return "_".join([type_name] + [str(e) for e in extents] + [str(p) for p in order])


def weighted_pick(key, candidates):
    """Deterministic pick among (record, weight) pairs, driven by the key."""
    total = sum(weight for _, weight in candidates)
    if total == 0:
        raise SystemExit(f"no catalogue record may stand under {key}")
    draw = int.from_bytes(hashlib.sha256(key.encode()).digest()[:8], "little") % total
    for rec, weight in candidates:
        if draw < weight:
            return rec
        draw -= weight
    raise AssertionError("unreachable")


def remaining_counts(catalogue, fixed_rows, column_of):
    """Catalogue counts less the rows fixed key by key, per column.

    The fixed rows are part of the tuned counts; a record the tuning used only
    where a fixed row already holds it (such as the single row of rank-4
    tuple 2) is then never picked for another row.
    """
    counts = [list(c) for _, c in catalogue]
    records = [rec for rec, _ in catalogue]
    for key, rec in fixed_rows.items():
        counts[records.index(rec)][column_of(key)] -= 1
    return [(rec, [max(0, n) for n in c]) for rec, c in zip(records, counts)]


def table_keys(rank, edge_count, shift):
    """Every key of a table, in row order: types, then extent points by edge
    indices in lexicographic order (indices adding up to less than
    edge_count), then output orders in lexicographic order. Edge k is
    32 << (shift * k)."""
    edges = [32 << (shift * k) for k in range(edge_count)]
    orders = list(itertools.permutations(range(rank)))
    for type_name in TYPES:
        for indices in itertools.product(range(edge_count), repeat=rank):
            if sum(indices) < edge_count:
                for order in orders:
                    yield type_name, tuple(edges[i] for i in indices), order


def table_rows(keys, fixed, catalogue, column_of, allows):
    """One row per key: the fixed record where the key is known, otherwise a
    weighted pick among the catalogue records that
    allows(number, record, type_name, extents, order) admits, numbered from 1
    in catalogue order."""
    remaining = remaining_counts(catalogue, fixed, column_of)
    for type_name, extents, order in keys:
        key = key_text(type_name, extents, order)
        if key in fixed:
            yield key, fixed[key]
            continue
        column = column_of(key)
        candidates = [(rec, counts[column])
                      for number, (rec, counts) in enumerate(remaining, start=1)
                      if allows(number, rec, type_name, extents, order)]
        yield key, weighted_pick(key, candidates)


def type_column(key):
    return 0 if key.startswith("MIRELO_R_16F") else 1


# --- Rank 2 -----------------------------------------------------------------

# Catalogue: record, then row counts for 16F 0_1, 16F 1_0, 32F 0_1, 32F 1_0.
RANK2_CATALOGUE = [
    (record(32, 16, 32, 4, (0, 1), 4), (20, 12, 7, 10)),
    (record(32, 32, 16, 4, (0, 1), 4), (0, 0, 9, 10)),
    (record(64, 16, 64, 4, (0, 1), 4), (7, 12, 16, 35)),
    (record(64, 32, 32, 4, (0, 1), 4), (5, 15, 8, 13)),
    (record(128, 16, 128, 4, (0, 1), 4), (80, 0, 52, 0)),
    (record(128, 32, 64, 4, (0, 1), 4), (0, 0, 20, 16)),
    (record(128, 64, 32, 4, (0, 1), 4), (0, 0, 7, 6)),
    (record(256, 32, 128, 4, (0, 1), 4), (41, 0, 42, 0)),
    (record(256, 64, 64, 4, (0, 1), 4), (10, 0, 9, 33)),
    (record(32, 32, 64, 8, (0, 1), 8), (2, 4, 13, 2)),
    (record(64, 32, 128, 8, (0, 1), 8), (28, 56, 9, 0)),
    (record(64, 64, 64, 8, (0, 1), 8), (4, 8, 20, 27)),
    (record(64, 128, 32, 8, (0, 1), 8), (2, 21, 0, 0)),
    (record(128, 32, 256, 8, (0, 1), 8), (14, 2, 8, 8)),
    (record(128, 64, 128, 8, (0, 1), 8), (3, 4, 0, 0)),
    (record(128, 128, 64, 8, (0, 1), 8), (3, 4, 2, 7)),
    (record(256, 64, 256, 8, (0, 1), 8), (1, 11, 7, 11)),
    (record(256, 128, 128, 8, (0, 1), 8), (1, 15, 0, 0)),
    (record(256, 256, 64, 8, (0, 1), 8), (0, 0, 1, 5)),
    (record(256, 128, 128, 16, (0, 1), 4), (0, 22, 0, 3)),
    (record(256, 128, 128, 16, (0, 1), 8), (0, 0, 0, 6)),
    (record(256, 128, 128, 16, (0, 1), 16), (6, 11, 1, 31)),
    (record(256, 128, 128, 16, (1, 0), 4), (0, 28, 0, 0)),
    (record(256, 128, 128, 16, (1, 0), 16), (4, 6, 0, 8)),
]


def r2(n):
    return RANK2_CATALOGUE[n - 1][0]


RANK2_FIXED = {
    "MIRELO_R_16F_32_32_0_1": r2(9),
    "MIRELO_R_16F_32_32_1_0": r2(1),
    "MIRELO_R_32F_32_32_0_1": r2(6),
    "MIRELO_R_32F_32_32_1_0": r2(2),
    "MIRELO_R_16F_33554432_32_0_1": r2(5),
    "MIRELO_R_16F_33554432_32_1_0": r2(11),
    "MIRELO_R_16F_32_33554432_0_1": r2(1),
    "MIRELO_R_16F_32_33554432_1_0": r2(13),
    "MIRELO_R_32F_33554432_32_0_1": r2(11),
    "MIRELO_R_32F_33554432_32_1_0": r2(14),
    "MIRELO_R_32F_32_33554432_0_1": r2(7),
    "MIRELO_R_32F_32_33554432_1_0": r2(7),
    "MIRELO_R_16F_128_1024_0_1": r2(11),
    "MIRELO_R_16F_256_16384_1_0": r2(22),
    "MIRELO_R_16F_4096_4096_1_0": r2(18),
    "MIRELO_R_16F_8192_8192_1_0": r2(20),
    "MIRELO_R_16F_16384_16384_1_0": r2(23),
    "MIRELO_R_16F_65536_128_0_1": r2(24),
    "MIRELO_R_32F_1024_4096_1_0": r2(9),
    "MIRELO_R_32F_2097152_128_1_0": r2(9),
    "MIRELO_R_32F_32768_512_0_1": r2(3),
    "MIRELO_R_32F_32768_256_1_0": r2(21),
    "MIRELO_R_32F_2048_524288_0_1": r2(19),
}


def rank2_allows(number, rec, type_name, extents, order):
    """Rules over every rank-2 row that depend on the row's key."""
    problem = product(extents)
    tile = rec[3]
    if problem <= 65536 and tile != 4:
        return False
    if problem < 4194304 and tile == 16:
        return False
    if rec[5] == (1, 0) and type_name == "MIRELO_R_32F" and order == (0, 1):
        return False
    return True


def rank2_column(key):
    return 2 * type_column(key) + (0 if key.endswith("_0_1") else 1)


def rank2_rows():
    return table_rows(table_keys(2, 21, 1), RANK2_FIXED, RANK2_CATALOGUE, rank2_column,
                      rank2_allows)


# --- Rank 3 -----------------------------------------------------------------

# Value domain: record, then row counts for 16F and 32F.
RANK3_CATALOGUE = [
    (record(32, 32, 64, 8, (0, 1), 8), (0, 54)),
    (record(32, 64, 32, 8, (0, 1), 8), (15, 0)),
    (record(64, 16, 64, 4, (0, 1), 4), (0, 39)),
    (record(64, 32, 32, 4, (0, 1), 4), (30, 37)),
    (record(64, 32, 128, 8, (0, 1), 8), (96, 23)),
    (record(64, 64, 16, 4, (0, 1), 4), (0, 11)),
    (record(64, 64, 64, 8, (0, 1), 8), (6, 69)),
    (record(64, 128, 32, 8, (0, 1), 8), (94, 0)),
    (record(128, 16, 128, 4, (0, 1), 4), (69, 23)),
    (record(128, 32, 64, 4, (0, 1), 4), (0, 28)),
    (record(128, 32, 256, 8, (0, 1), 8), (10, 36)),
    (record(128, 64, 32, 4, (0, 1), 4), (0, 49)),
    (record(128, 64, 128, 8, (0, 1), 8), (20, 0)),
    (record(128, 128, 16, 4, (0, 1), 4), (0, 17)),
    (record(128, 128, 64, 8, (0, 1), 8), (6, 19)),
    (record(128, 256, 32, 8, (0, 1), 8), (45, 0)),
    (record(256, 32, 128, 4, (0, 1), 4), (28, 0)),
    (record(256, 64, 64, 4, (0, 1), 4), (0, 131)),
    (record(256, 64, 256, 8, (0, 1), 8), (14, 0)),
    (record(256, 128, 32, 4, (0, 1), 4), (26, 41)),
    (record(256, 128, 128, 8, (0, 1), 8), (60, 0)),
    (record(256, 128, 128, 16, (0, 1), 4), (76, 16)),
    (record(256, 128, 128, 16, (0, 1), 8), (1, 50)),
    (record(256, 128, 128, 16, (0, 1), 16), (15, 60)),
    (record(256, 128, 128, 16, (1, 0), 4), (63, 5)),
    (record(256, 128, 128, 16, (1, 0), 16), (34, 12)),
    (record(256, 256, 64, 8, (0, 1), 8), (12, 0)),
]

RANK3_ORDERS = list(itertools.permutations(range(3)))


def rank3_fixed():
    fixed = {}
    for order in RANK3_ORDERS:
        fixed[key_text("MIRELO_R_16F", (32, 32, 32), order)] = record(64, 32, 32, 4, (0, 1), 4)
    fixed["MIRELO_R_16F_32_32_524288_0_1_2"] = record(128, 256, 32, 8, (0, 1), 8)
    fixed["MIRELO_R_16F_128_32_2048_1_2_0"] = record(256, 128, 128, 16, (1, 0), 16)
    fixed["MIRELO_R_16F_512_512_2048_0_1_2"] = record(256, 128, 128, 16, (0, 1), 8)
    fixed["MIRELO_R_16F_524288_32_32_0_1_2"] = record(128, 16, 128, 4, (0, 1), 4)
    fixed["MIRELO_R_16F_524288_32_32_0_2_1"] = record(128, 16, 128, 4, (0, 1), 4)
    for order in RANK3_ORDERS[2:]:
        fixed[key_text("MIRELO_R_16F", (524288, 32, 32), order)] = record(64, 32, 128, 8, (0, 1), 8)
    small_32f = [
        record(128, 32, 64, 4, (0, 1), 4),
        record(128, 16, 128, 4, (0, 1), 4),
        record(128, 32, 64, 4, (0, 1), 4),
        record(128, 32, 64, 4, (0, 1), 4),
        record(128, 16, 128, 4, (0, 1), 4),
        record(64, 32, 32, 4, (0, 1), 4),
    ]
    long_last_32f = [
        record(256, 128, 32, 4, (0, 1), 4),
        record(256, 128, 32, 4, (0, 1), 4),
        record(256, 128, 32, 4, (0, 1), 4),
        record(64, 32, 32, 4, (0, 1), 4),
        record(256, 128, 32, 4, (0, 1), 4),
        record(128, 64, 32, 4, (0, 1), 4),
    ]
    long_first_32f = [
        record(128, 32, 256, 8, (0, 1), 8),
        record(128, 32, 256, 8, (0, 1), 8),
        record(64, 16, 64, 4, (0, 1), 4),
        record(64, 64, 64, 8, (0, 1), 8),
        record(32, 32, 64, 8, (0, 1), 8),
        record(256, 128, 128, 16, (0, 1), 4),
    ]
    for order, small, last, first in zip(RANK3_ORDERS, small_32f, long_last_32f, long_first_32f):
        fixed[key_text("MIRELO_R_32F", (32, 32, 32), order)] = small
        fixed[key_text("MIRELO_R_32F", (32, 32, 524288), order)] = last
        fixed[key_text("MIRELO_R_32F", (524288, 32, 32), order)] = first
    fixed["MIRELO_R_32F_128_32_128_0_1_2"] = record(128, 32, 64, 4, (0, 1), 4)
    fixed["MIRELO_R_32F_128_128_32768_0_1_2"] = record(256, 128, 128, 16, (0, 1), 16)
    return fixed


def rank3_allows(number, rec, type_name, extents, order):
    """16 per thread only for problems of at least 2^23 elements."""
    return rec[3] != 16 or product(extents) >= 1 << 23


def rank3_rows():
    return table_rows(table_keys(3, 8, 2), rank3_fixed(), RANK3_CATALOGUE, type_column,
                      rank3_allows)


# --- Rank 4 -----------------------------------------------------------------

# Vocabulary: tuple, then row counts for 16F and 32F.
RANK4_CATALOGUE = [
    (record(32, 16, 32, 4, (0, 1), 4), (0, 24)),
    (record(32, 32, 16, 4, (0, 1), 4), (0, 1)),
    (record(32, 32, 64, 8, (0, 1), 8), (0, 48)),
    (record(32, 64, 32, 8, (0, 1), 8), (52, 13)),
    (record(64, 32, 32, 4, (0, 1), 4), (17, 82)),
    (record(64, 32, 128, 8, (0, 1), 8), (44, 0)),
    (record(64, 64, 16, 4, (0, 1), 4), (0, 10)),
    (record(64, 64, 64, 8, (0, 1), 8), (8, 0)),
    (record(64, 128, 32, 8, (0, 1), 8), (166, 72)),
    (record(128, 32, 64, 4, (0, 1), 4), (0, 19)),
    (record(128, 32, 256, 8, (0, 1), 8), (8, 0)),
    (record(128, 64, 32, 4, (0, 1), 4), (15, 92)),
    (record(128, 64, 128, 8, (0, 1), 8), (17, 0)),
    (record(128, 128, 16, 4, (0, 1), 4), (0, 3)),
    (record(128, 128, 64, 8, (0, 1), 8), (6, 0)),
    (record(128, 256, 32, 8, (0, 1), 8), (128, 50)),
    (record(256, 32, 128, 4, (0, 1), 4), (36, 0)),
    (record(256, 64, 64, 4, (0, 1), 1), (0, 51)),
    (record(256, 64, 64, 4, (0, 1), 2), (0, 29)),
    (record(256, 64, 64, 4, (0, 1), 4), (0, 92)),
    (record(256, 64, 256, 8, (0, 1), 8), (32, 0)),
    (record(256, 128, 32, 4, (0, 1), 4), (38, 86)),
    (record(256, 128, 128, 8, (0, 1), 1), (42, 0)),
    (record(256, 128, 128, 8, (0, 1), 8), (55, 0)),
    (record(256, 128, 128, 16, (0, 1), 4), (67, 56)),
    (record(256, 128, 128, 16, (0, 1), 8), (3, 23)),
    (record(256, 128, 128, 16, (0, 1), 16), (35, 71)),
    (record(256, 128, 128, 16, (1, 0), 4), (46, 15)),
    (record(256, 128, 128, 16, (1, 0), 8), (0, 3)),
    (record(256, 256, 64, 8, (0, 1), 8), (25, 0)),
]

# Tuples the tuning chose only for problems whose first extent is 256 or more.
RANK4_WIDE_FIRST_ONLY = {3, 11, 18, 23, 25, 26, 28, 29}

RANK4_ORDERS = list(itertools.permutations(range(4)))


def t4(n):
    return RANK4_CATALOGUE[n - 1][0]


def rank4_fixed():
    fixed = {
        "MIRELO_R_16F_32_32_32_32_0_1_2_3": t4(9),
        "MIRELO_R_16F_32_32_32_32_1_2_0_3": t4(4),
        "MIRELO_R_16F_32_256_32_2048_1_0_2_3": t4(27),
        "MIRELO_R_16F_256_32_32_256_1_0_2_3": t4(28),
        "MIRELO_R_16F_256_32_32_2048_3_1_0_2": t4(23),
        "MIRELO_R_16F_2048_32_32_32_0_1_2_3": t4(27),
        "MIRELO_R_16F_16384_32_32_32_0_1_2_3": t4(17),
        "MIRELO_R_32F_32_32_32_32_0_1_2_3": t4(5),
        "MIRELO_R_32F_32_32_32_32_1_2_0_3": t4(12),
        "MIRELO_R_32F_32_32_32_16384_1_0_2_3": t4(19),
        "MIRELO_R_32F_32_256_32_2048_2_0_3_1": t4(2),
        "MIRELO_R_32F_256_32_32_256_0_1_2_3": t4(18),
        "MIRELO_R_32F_256_32_256_256_1_3_2_0": t4(29),
        "MIRELO_R_32F_16384_32_32_32_3_2_1_0": t4(25),
    }
    smallest = (32, 32, 32, 32)
    single_12 = {"1_2_0_3", "1_2_3_0", "1_3_0_2", "1_3_2_0"}
    half_9 = {"0_1_2_3", "0_1_3_2", "0_2_1_3", "0_2_3_1", "0_3_1_2", "0_3_2_1",
              "1_3_2_0", "2_3_1_0"}
    half_12 = {"1_0_2_3", "1_3_0_2"}
    half_5 = {"3_0_2_1"}
    for order in RANK4_ORDERS:
        text = "_".join(str(p) for p in order)
        fixed[key_text("MIRELO_R_32F", smallest, order)] = t4(12 if text in single_12 else 5)
        if text in half_9:
            half = 9
        elif text in half_12:
            half = 12
        elif text in half_5:
            half = 5
        else:
            half = 4
        fixed[key_text("MIRELO_R_16F", smallest, order)] = t4(half)
    return fixed


def rank4_allows(number, rec, type_name, extents, order):
    return extents[0] >= 256 or number not in RANK4_WIDE_FIRST_ONLY


def rank4_rows():
    return table_rows(table_keys(4, 4, 3), rank4_fixed(), RANK4_CATALOGUE, type_column,
                      rank4_allows)


# --- Output -----------------------------------------------------------------

def format_row(key, rec):
    block, m0_block, m1_block, m0_thread, m1_thread, order, width_in, width_out = rec
    return (f'{{"{key}", {block}, {m0_block}, {m1_block}, {m0_thread}, {m1_thread}, '
            f'{{{order[0]}, {order[1]}}}, {width_in}, {width_out}}},\n')


def write_table(path, rank, rows, expected_count):
    rows = list(rows)
    if len(rows) != expected_count or len({key for key, _ in rows}) != expected_count:
        raise SystemExit(f"rank {rank}: expected {expected_count} distinct keys, got {len(rows)}")
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write(f"// Rows of the rank-{rank} elementwise tuning table: key text, block size,\n"
                  "// tile per block (M0, M1), tile per thread (M0, M1), thread-cluster arrange\n"
                  "// order, input and output vector width.\n"
                  "// Generated by tools/generate_tuning_tables.py; do not edit by hand.\n")
        for key, rec in rows:
            out.write(format_row(key, rec))


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output-dir", default=os.path.join(root, "library/src/elementwise"))
    args = parser.parse_args(argv)
    stem = os.path.join(args.output_dir, "elementwise_instance_selection_rank")
    write_table(f"{stem}2.inc", 2, rank2_rows(), 924)
    write_table(f"{stem}3.inc", 3, rank3_rows(), 1440)
    write_table(f"{stem}4.inc", 4, rank4_rows(), 1680)


if __name__ == "__main__":
    main(sys.argv[1:])
