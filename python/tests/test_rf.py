"""Reflection coefficient, VSWR, losses and the per-product summary of
velkkvt2.rf, against values worked by hand. Needs no library and no
simulator: the module is plain arithmetic.
"""
import csv
import io
import math
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from velkkvt2.rf import (DERIVED_FIELDS, Reflection, Stats, product_label,  # noqa: E402
                         reflection, summarize, valid_reference)

INF = math.inf
NAN = math.nan
RL3, ML3 = 9.5424250943932, 0.5115252244738  # 20 log10 3 and -10 log10(8/9)

# The loads every test of the tree shares (the library's, the tool's and
# these): (what, R, X, Z0, |Γ|, arg Γ, VSWR, return loss, mismatch loss),
# each without a finite value None, as velkkvt2.rf gives it.
RF_LOADS = Path(__file__).resolve().parents[2] / "tests" / "data" / "rf_loads.csv"
QUANTITIES = ("gamma_mag", "gamma_deg", "vswr", "return_loss_db", "mismatch_loss_db")


def shared_loads():
    with open(RF_LOADS, newline="", encoding="utf-8") as f:
        lines = [line for line in f if not line.startswith("#")]
    cases = []
    for row in csv.DictReader(lines):
        expected = [float(row[q]) for q in QUANTITIES]
        cases.append((row["load"], float(row["r_ohm"]), float(row["x_ohm"]), float(row["z0_ohm"]),
                      *[v if math.isfinite(v) else None for v in expected]))
    return cases


# and what only the binding meets: cells of a CSV file as they are read
CASES = shared_loads() + [
    ("X missing (empty CSV cell)", 10, "", 50, None, None, None, None, None),
    ("R from a CSV cell", "25", "0", 50, 1 / 3, 180, 2, RL3, ML3),
]

HEADER = ("time,flags,fund,harmonic,imd,state,frequency_hz,voltage_v,current_a,phase_deg,"
          "impedance_ohm,resistance_ohm,reactance_ohm,power_w,forward_power_w,reflected_power_w")
# fund 1 state 1: |Z| 25/30/35, phase 0/10/20, power 1/2/3, VSWR 2, 2, 1;
# fund 1 x2 state 2: a lossless load (no VSWR) and 150 ohm (VSWR 3);
# then a row whose fund is no number
ROWS = """\
2026-12-14T22:10:05.000000+01:00,0,1,1,0,1,13560000,1,0.04,0,25,25,0,1,,
2026-12-14T22:10:05.100000+01:00,0,1,1,0,1,13560000,1,0.04,10,30,100,0,2,1.5,0.5
2026-12-14T22:10:05.200000+01:00,0,1,1,0,1,13560000,1,0.04,20,35,50,0,3,,
2026-12-14T22:10:05.000000+01:00,0,1,2,0,2,27120000,1,0.02,90,50,0,50,0,,
2026-12-14T22:10:05.100000+01:00,0,1,2,0,2,27120000,1,0.02,0,150,150,0,,,
2026-12-14T22:10:05.200000+01:00,0,x,1,0,1,13560000,1,0.04,0,50,50,0,1,,
"""


def rows(header=HEADER, body=ROWS):
    return list(csv.DictReader(io.StringIO(header + "\n" + body)))


class ReflectionTest(unittest.TestCase):
    def assertValue(self, expected, actual, what):
        if expected is None:
            self.assertIsNone(actual, what)
        else:
            self.assertIsNotNone(actual, what)
            self.assertAlmostEqual(expected, actual, delta=1e-6 * max(1.0, abs(expected)),
                                   msg=what)

    def test_loads_worked_by_hand(self):
        self.assertGreaterEqual(len(CASES), 20)
        for what, r, x, z0, mag, deg, vswr, rl, ml in CASES:
            with self.subTest(what):
                got = reflection(r, x, z0)
                self.assertValue(mag, got.gamma_mag, "|Γ|")
                self.assertValue(deg, got.gamma_deg, "arg Γ")
                self.assertValue(vswr, got.vswr, "VSWR")
                self.assertValue(rl, got.return_loss_db, "return loss")
                self.assertValue(ml, got.mismatch_loss_db, "mismatch loss")

    def test_phase_noise_around_ninety_degrees_gives_no_vswr_rather_than_a_huge_one(self):
        for phase in (90.0, -90.0):
            rad = math.radians(phase)
            got = reflection(80 * math.cos(rad), 80 * math.sin(rad))
            self.assertEqual(1.0, got.gamma_mag)
            self.assertIsNone(got.vswr)
            self.assertEqual("0.0", repr(got.return_loss_db))  # not -0.0
        self.assertEqual("0.0", repr(reflection(50, 0).mismatch_loss_db))
        lossy = reflection(0.01, 50)
        self.assertGreater(lossy.vswr, 1000)

    def test_default_reference_is_fifty_ohm_and_fields_in_the_tool_order(self):
        self.assertEqual(reflection(25, 0, 50), reflection(25, 0))
        self.assertEqual(DERIVED_FIELDS, ("gamma_mag", "gamma_deg", "vswr", "return_loss_db",
                                          "mismatch_loss_db"))
        self.assertEqual(list(DERIVED_FIELDS), list(reflection(25, 0).as_dict()))
        self.assertEqual(2.0, reflection(25, 0).as_dict()["vswr"])

    def test_valid_reference(self):
        for z0 in (50, 0.001, "75"):
            self.assertTrue(valid_reference(z0), z0)
        for z0 in (0, -50, NAN, INF, None, "x"):
            self.assertFalse(valid_reference(z0), z0)


class SummarizeTest(unittest.TestCase):
    def assertStats(self, stats, count, lo, mean, hi, std):
        self.assertEqual(count, stats.count)
        for name, want in (("min", lo), ("mean", mean), ("max", hi), ("std", std)):
            got = getattr(stats, name)
            if want is None:
                self.assertIsNone(got, name)
            else:
                self.assertAlmostEqual(want, got, places=9, msg=name)

    def test_per_product_statistics_of_a_scan_csv(self):
        summary = summarize(rows())
        self.assertEqual([(1, 1, 0, 1), (1, 2, 0, 2)],
                         [(p.fund, p.harmonic, p.imd, p.state) for p in summary])
        f, h = summary
        self.assertEqual(3, f.measurements)
        self.assertStats(f.impedance_ohm, 3, 25, 30, 35, 5)
        self.assertStats(f.phase_deg, 3, 0, 10, 20, 10)
        self.assertStats(f.power_w, 3, 1, 2, 3, 1)
        self.assertStats(f.vswr, 3, 1, 5 / 3, 2, math.sqrt(1 / 3))
        self.assertEqual(0, f.vswr_undefined)
        self.assertEqual(2, h.measurements)
        self.assertStats(h.power_w, 1, 0, 0, 0, None)  # the empty cell left out
        self.assertStats(h.vswr, 1, 3, 3, 3, None)
        self.assertEqual(1, h.vswr_undefined)
        self.assertEqual("fund 1 ×2 state 2", h.label)

    def test_own_vswr_unless_a_reference_is_named(self):
        body = ("t,0,1,1,0,1,1,1,1,0,50,50,0,1,,,0,0,4,,0\n"
                "t,0,1,1,0,1,1,1,1,0,50,50,0,1,,,0,0,6,,0\n"
                "t,0,1,1,0,1,1,1,1,0,50,0,50,1,,,1,90,,0,\n")
        derived = rows(HEADER + "," + ",".join(DERIVED_FIELDS), body)
        (own,) = summarize(derived)
        self.assertStats(own.vswr, 2, 4, 5, 6, math.sqrt(2))
        self.assertEqual(1, own.vswr_undefined)
        (named,) = summarize(derived, z0_ohm=75)  # 50 ohm on 75: VSWR 1.5
        self.assertStats(named.vswr, 2, 1.5, 1.5, 1.5, 0)
        self.assertEqual(1, named.vswr_undefined)
        with self.assertRaises(ValueError):
            summarize(derived, z0_ohm=0)

    def test_record_objects_as_well_as_rows(self):
        class Record:
            def __init__(self, r, x):
                self.fund, self.harmonic, self.imd, self.state = 2, 1, -1, 3
                self.impedance_ohm, self.phase_deg, self.power_w = r, 0.0, 4.0
                self.resistance_ohm, self.reactance_ohm = r, x

        (p,) = summarize([Record(25.0, 0.0), Record(100.0, 0.0)])
        self.assertEqual("fund 2 imd −1 state 3", p.label)
        self.assertStats(p.vswr, 2, 2, 2, 2, 0)
        self.assertStats(p.impedance_ohm, 2, 25, 62.5, 100, math.sqrt(2 * 37.5 ** 2))
        self.assertEqual([], summarize([]))

    def test_welford_keeps_the_spread_of_values_far_from_zero(self):
        s = Stats()
        for v in (4, 7, 13, 16, NAN, INF, None, ""):
            s.add(1e9 + v if isinstance(v, int) else v)
        self.assertEqual(4, s.count)
        self.assertAlmostEqual(1e9 + 10, s.mean, places=6)
        self.assertAlmostEqual(math.sqrt(30), s.std, places=6)

    def test_labels_match_the_tool(self):
        self.assertEqual("fund 1 state 1", product_label(1, 1, 0, 1))
        self.assertEqual("fund 3 ×5 state 4", product_label(3, 5, 0, 4))
        self.assertEqual("fund 2 imd +2 state 1", product_label(2, 1, 2, 1))


if __name__ == "__main__":
    unittest.main()
