"""Properties of the binding's conversions, over many generated cases: a
configuration survives the trip through the C records byte for byte, a value
a record field cannot hold is refused with its name, any measurement record
the library can hand over (random bytes: NaN, infinities, impossible time
stamps) becomes a record whose JSON and CSV forms read back as written, and
the binding's summary reads its own CSV rows as it reads the measurements.

With Hypothesis installed (Debian's python3-hypothesis) the cases come from
it and a failing case is shrunk; without it from a seeded generator, the
same draws. Needs no instrument.
"""
import csv
import ctypes
import importlib
import io
import json
import math
import os
import pkgutil
import random
import struct
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import velkkvt2  # noqa: E402

try:
    from hypothesis import given, settings, strategies as st
except ImportError:  # the seeded generator below stands in
    given = None

CASES = int(os.environ.get("KVT2_PROPERTY_CASES", "300"))
SEED = 20270103


def cases(test):
    """Runs ``test(self, rnd)`` for CASES random.Random draws: Hypothesis's
    when it is there, else seeded ones (the seed is in the failure)."""
    if given is not None:
        return settings(max_examples=CASES, deadline=None, derandomize=True)(
            given(rnd=st.randoms(use_true_random=False))(test))

    def seeded(self):
        for n in range(CASES):
            with self.subTest(seed=SEED + n):
                test(self, random.Random(SEED + n))
    seeded.__name__ = test.__name__
    seeded.__doc__ = test.__doc__
    return seeded


def record_class(name):
    """A ctypes record of the C interface, wherever the package keeps it."""
    found = getattr(velkkvt2, name, None)
    modules = [m.name for m in pkgutil.iter_modules(velkkvt2.__path__, "velkkvt2.")]
    for module in modules:
        if found is not None:
            break
        found = getattr(importlib.import_module(module), name, None)
    if not (isinstance(found, type) and issubclass(found, ctypes.Structure)):
        raise AssertionError(f"no record {name} in the velkkvt2 package")
    return found


def through_c(record):
    """The record as C sees it: its bytes, read back into a fresh record."""
    return type(record).from_buffer_copy(bytes(record))


def float32(rnd, hi):
    """A value as users write it (at most 7 digits) that the binding gives
    back unchanged from the C float it travels in."""
    return float(f"{struct.unpack('f', struct.pack('f', rnd.uniform(0, hi)))[0]:.7g}")


def uint32(rnd):
    return rnd.choice([0, 1, 0xFFFFFFFF, rnd.randrange(0, 1 << 32), rnd.randrange(0, 10_000_000)])


def fundamental(rnd):
    hz = rnd.choice([uint32(rnd), 13.56e6, 2e6, float(rnd.randrange(300_000, 253_000_000))])
    return velkkvt2.Fundamental(
        frequency_hz=hz,
        harmonics=sorted(rnd.sample([2, 3, 4, 5], rnd.randrange(0, 5))),
        im_partner=rnd.randrange(0, 4), im_order=rnd.randrange(0, 4),
        det_filter=rnd.randrange(0, 4), v_noise_level=float32(rnd, 5),
        i_noise_level=float32(rnd, 0.1), vi_track=rnd.randrange(0, 3),
        meas_mode=rnd.randrange(0, 3), tracking_mode=rnd.randrange(0, 2),
        state_frequencies_hz=[uint32(rnd) for _ in range(rnd.randrange(0, 5))])


def std_config(rnd):
    return velkkvt2.StdConfig(
        fundamentals=[fundamental(rnd) for _ in range(rnd.randrange(1, 4))],
        states=[velkkvt2.PulseState(uint32(rnd), uint32(rnd), uint32(rnd))
                for _ in range(rnd.randrange(0, 5))],
        update_interval_ms=uint32(rnd), pulse_sync_delay=uint32(rnd), pulse_period=uint32(rnd))


def expected_back(cfg):
    """What a configuration reads back as: whole Hz, four state frequencies."""
    funds = [(round(f.frequency_hz), sorted(set(f.harmonics)), f.im_partner, f.im_order,
              f.det_filter, f.v_noise_level, f.i_noise_level, f.vi_track, f.meas_mode,
              f.tracking_mode, (list(f.state_frequencies_hz) + [0, 0, 0, 0])[:4])
             for f in cfg.fundamentals]
    states = [(s.delay, s.duration, s.frames) for s in cfg.states]
    return funds, states, cfg.update_interval_ms, cfg.pulse_sync_delay, cfg.pulse_period


def random_record(rnd, cls):
    return cls.from_buffer_copy(bytes(rnd.getrandbits(8) for _ in range(ctypes.sizeof(cls))))


def with_specials(rnd, m):
    """Puts NaN, infinities and extremes into some of the record's numbers."""
    specials = [math.nan, math.inf, -math.inf, 0.0, -0.0, 1e308, 5e-324, 50.0, 25.0, -20.0]
    for name in ("voltage", "current", "phase", "impedance", "resistance", "reactance",
                 "power", "forwardPower", "reflectedPower"):
        if rnd.random() < 0.3:
            setattr(m, name, rnd.choice(specials))
    return m


def csv_text(records):
    out = io.StringIO()
    writer = csv.DictWriter(out, fieldnames=velkkvt2.CSV_FIELDS, lineterminator="\n")
    writer.writeheader()
    for d in records:
        writer.writerow({k: "" if v is None else v for k, v in d.items()})
    return out.getvalue()


class ConfigurationThroughTheRecords(unittest.TestCase):
    @cases
    def test_a_configuration_reads_back_as_it_was_written(self, rnd):
        cfg = std_config(rnd)
        hdr, funds, states = cfg._to()
        back = velkkvt2.StdConfig._from(through_c(hdr), through_c(funds), through_c(states))
        self.assertEqual(expected_back(cfg), expected_back(back))
        # and once more: the record form is stable
        again = back._to()
        self.assertEqual((bytes(hdr), bytes(funds), bytes(states)), tuple(bytes(r) for r in again))

    @cases
    def test_a_value_no_field_holds_is_refused_by_name(self, rnd):
        cfg = std_config(rnd)
        bad = rnd.choice([-1, 1 << 32, 10 ** rnd.randrange(10, 30), math.nan, math.inf,
                          -math.inf, -0.6, 4294967295.5])
        target = rnd.choice(["update_interval_ms", "pulse_sync_delay", "pulse_period",
                             "frequency_hz", "im_order", "state"])
        if target == "frequency_hz":
            cfg.fundamentals[0].frequency_hz = bad
            name = "frequency_hz"
        elif target == "im_order":
            cfg.fundamentals[-1].im_order = bad
            name = "im_order"
        elif target == "state":
            cfg.states = [velkkvt2.PulseState(delay=bad)]
            name = "states[0].delay"
        else:
            setattr(cfg, target, bad)
            name = target
        with self.assertRaises(ValueError) as caught:
            cfg._to()
        self.assertIn(name, str(caught.exception))

    @cases
    def test_a_value_that_is_no_number_is_refused_by_type(self, rnd):
        cfg = std_config(rnd)
        cfg.update_interval_ms = rnd.choice([True, "10", None, [10], 10j])
        with self.assertRaises(TypeError) as caught:
            cfg._to()
        self.assertIn("update_interval_ms", str(caught.exception))

    @cases
    def test_attenuation_reads_back_as_it_was_written(self, rnd):
        a = velkkvt2.Attenuation(rnd.random() < 0.5, rnd.randrange(256), rnd.randrange(256),
                                 rnd.randrange(256))
        self.assertEqual(a, type(a)._from(through_c(a._to())))

    def test_attenuation_beyond_a_byte_is_refused(self):
        # the record's fields are bytes: 262 dB went to the instrument as 6 dB
        for field, value in (("voltage_db", 262), ("current_db", -1), ("reset_delay", 256)):
            with self.assertRaises(ValueError) as caught:
                velkkvt2.Attenuation(**{field: value})._to()
            self.assertEqual(f"Attenuation.{field} must be 0..255, not {value}", str(caught.exception))


class MeasurementRecords(unittest.TestCase):
    header_class = record_class("KVT2_DatasetHeader")
    measurement_class = record_class("KVT2_Measurement")

    def measurements(self, rnd, n):
        hdr = random_record(rnd, self.header_class)
        if rnd.random() < 0.5:  # a time stamp the instrument could send
            hdr.timestamp.date = rnd.randrange(19700101, 20991231)
            hdr.timestamp.time = rnd.randrange(0, 235960)
        return [velkkvt2.Measurement._from(hdr, with_specials(rnd, random_record(rnd, self.measurement_class)))
                for _ in range(n)]

    @cases
    def test_any_record_gives_strict_json_that_reads_back(self, rnd):
        for m in self.measurements(rnd, 4):
            d = m.as_dict()
            self.assertEqual(list(velkkvt2.CSV_FIELDS), list(d))
            text = json.dumps(d, allow_nan=False)  # no NaN or Infinity in the output
            self.assertEqual(d, json.loads(text))
            for name, value in d.items():
                self.assertTrue(value is None or isinstance(value, (int, str))
                                or math.isfinite(value), name)

    @cases
    def test_any_record_gives_csv_that_reads_back(self, rnd):
        records = [m.as_dict() for m in self.measurements(rnd, 5)]
        rows = list(csv.DictReader(io.StringIO(csv_text(records))))
        self.assertEqual(len(records), len(rows))
        for d, row in zip(records, rows):
            self.assertEqual(list(velkkvt2.CSV_FIELDS), list(row))
            for name, value in d.items():
                cell = row[name]
                if value is None:
                    self.assertEqual("", cell, name)
                elif isinstance(value, float):
                    self.assertEqual(value, float(cell), name)
                else:
                    self.assertEqual(str(value), cell, name)

    @cases
    def test_the_summary_of_the_csv_is_the_summary_of_the_records(self, rnd):
        ms = self.measurements(rnd, 6)
        rows = list(csv.DictReader(io.StringIO(csv_text([m.as_dict() for m in ms]))))
        def shape(summary):
            return [(p.fund, p.harmonic, p.imd, p.state, p.measurements, p.vswr_undefined,
                     p.impedance_ohm.count, p.vswr.count) for p in summary]
        self.assertEqual(shape(velkkvt2.summarize(ms)), shape(velkkvt2.summarize(rows)))


if __name__ == "__main__":
    unittest.main()
