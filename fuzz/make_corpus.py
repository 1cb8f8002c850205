#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<Target>/.

The seeds are the byte examples the unit tests use (wire forms of the
objects, frames of the handshake and of the class requests), the default
wire forms of the configuration objects, property files as the objects save
them, and one whole conversation with the instrument for the device client
target. Run it from anywhere; it replaces the files it writes (seedNN) and
leaves the others: the inputs `scripts/fuzz --merge` added (named by their
SHA-1) and, for the simulator's target, the bytes kvt2 info, scan and config
sent to kvt2sim through a recording proxy (conversation-*).
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def b(text):
    return bytes(int(x, 16) for x in text.split())


DATASET = b("00 00 00 08 00 01 01 34 62 F4 00 01 FD CD 00 01 E2 40 00 00 00 00 01 02 03 04 05 06 00 07 "
            "00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 60 7E D1 85 00 01 E2 40 00 09 01 01 "
            "00 00 00 00 CE E8 C0 3F 80 00 00 40 00 00 00 3F 00 00 00 00 00 00 00 01")
# The same dataset without the state byte in its record (the older format).
DATASET_NOSTATE = DATASET[:58 + 3] + DATASET[58 + 4:]
EMPTY_DATASET = bytes(58)
STDCFG_DEFAULT = b("00 00 00 00 00 00 01 00 00 01 00 00 00 40 20 00 00 3C F5 C2 8F 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 01 00 00 00 40 20 00 00 3C F5 C2 8F 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 01 00 00 00 40 20 00 00 3C F5 C2 8F 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 E8 00 00 00 02 00 00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 01 00 00 27 10 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")
STDCFG_TWO = bytes([2]) + STDCFG_DEFAULT[1:]
IDENTITY = b("00 01 00 01 56 65 6C 6B 4B 56 54 32 41 50 49 00 00 03 00 06 01 34 62 F4 00 00 00 01 02")

# Frames as the tests write them (length field first).
FRAMES = [
    "00 08 02 00 08 01 00 00 00 00",
    "00 14 02 04 05 01 04 00 65 90 03 E8 00 00 00 00 00 00 00 00 00 00",
    "00 08 02 04 04 02 01 00 00 00",
    "00 08 02 04 09 01 04 00 00 00",
    "00 08 02 09 01 03 00 03 00 00",
    "00 08 02 00 08 01 00 00 FF F4",
    "00 08 02 01 04 07 01 00 FF F0",
    "00 09 00 05 04 07 02 00 09 00 00",
    "00 09 00 05 04 07 02 00 09 FF E4",
    "00 08 04 05 00 00 00 00 00 00",
    "00 08 04 05 00 00 00 00 FF F6",
    "00 08 01 03 02 35 01 04 00 00",
    "00 0B 02 02 05 35 01 00 DE AD BE 00 00",
    "00 0A 02 04 02 01 04 07 13 88 00 00",
    "00 0C 02 04 02 02 02 03 61 62 63 00 00 00",
    "00 0C 02 04 02 02 02 05 01 34 62 F4 00 00",
    "00 0C 02 04 02 23 00 04 00 01 02 03 00 00",
    "00 0A 02 00 02 21 01 23 27 42 00 00",
    "00 18 02 00 02 21 01 26 07 E5 00 04 00 14 00 0D 00 05 00 09 00 7B 01 C8 00 00",
    "00 11 02 00 02 21 01 22 31 30 2E 30 2E 30 2E 31 00 00 00",
    "00 0A 02 00 03 36 01 06 00 05 00 00",
    "00 0D 01 04 0A 34 00 00 02 34 01 34 02 00 00",
]


def as_reply(frame):
    """A command frame turned into the instrument's reply (message type 1)."""
    f = bytearray(b(frame))
    if f[2] == 2:
        f[2] = 1
    return bytes(f)


def frame(header, payload):
    body = bytes(header) + payload + b"\x00\x00"
    return len(body).to_bytes(2, "big") + body


CORPORA = {
    "ConnectionObjFuzz": [b("00 00 00 00 00 00 00 00 00 27 10 03"), b("65 90 03 E8 00 00 00 00 00 00 00 00"),
                          b("01 02 03 04 05 06 07 08 09 0A 0B 0C"), b("FF FF FF FF FF FF FF FF FF FF FF")],
    "IdentityObjFuzz": [IDENTITY, b("00 01 00 02 00 00 00 05 00 07 00 08 09")],
    "StdCfgObjFuzz": [STDCFG_DEFAULT, STDCFG_TWO],
    "AttnCfgObjFuzz": [b("01 0C 0C 0A"), b("00 1E 00 FF"), b("01 28 11 63")],
    "AvgExObjFuzz": [b("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
                     b("00 00 00 01 00 00 00 01 FF FF FF FE 00 00 00 00 00 00 00 00"),
                     b("00 00 00 01 00 00 00 02 00 00 00 0F 00 00 00 07 00 00 00 08")],
    "HostCfgObjFuzz": [b("02 73 74 64 6F 75 74 00 31 30 2E 30 2E 30 2E 35 00 27 42 78 00 79 7A 00 07 E5 00 01 "
                         "00 02 00 03 00 04 00 05 00 06 00 07"), b("01 73 74 64 6F 75 74 00 00 27 42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")],
    "ComponentInfoObjFuzz": [b("41 00 42 42 00 43 43 43 00 00 00 00 01 00 00 00 02 00 00 00 03 02 3F 80 00 00 40 00 "
                               "00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00 40 E0 00 00 41 00 00 00 41 10 "
                               "00 00 41 20 00 00"), bytes(16), bytes(15) + b"\x03"],
    "FeatureObjFuzz": [b("46 70 67 61 20 49 64 00 00 00 00 01 40 40 00 00"), b("00 00 00 00 01 40 40 00 00"),
                       b("41 42 43 44 45 46 00 00 00 00 01 40 40"), b("41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E")],
    # format byte (bit 0: records without state), record capacity, wire form
    "StdDatasetFuzz": [b"\x00\xFF" + DATASET, b"\x00\x01" + DATASET, b"\x00\x00" + DATASET,
                       b"\x01\xFF" + DATASET_NOSTATE, b"\x00\x00" + EMPTY_DATASET],
    # records per dataset, format byte, reply payload (count byte, datasets)
    "DataPoolFuzz": [b"\x07\x00\x02" + DATASET + DATASET, b"\x00\x00\x01" + DATASET,
                     b"\x00\x01\x02" + DATASET_NOSTATE + DATASET_NOSTATE, b"\x00\x00\x03" + EMPTY_DATASET * 3,
                     b"\x00\x02\x01" + DATASET],
    # buffer selector, caller buffer size, list size, body of the received frame
    "ReplyFuzz": [bytes([0x02, 4, 7]) + as_reply(f)[2:] for f in FRAMES]
                 + [bytes([0x04, 255, 7]) + as_reply(f)[2:] for f in FRAMES[:6]]
                 + [bytes([0x04, 0, 7]) + frame([1, 4, 4, 53, 1, 0], STDCFG_DEFAULT)[2:],
                    bytes([0x02, 0, 7]) + frame([1, 4, 4, 2, 1, 0], IDENTITY)[2:]],
    # selector (reply buffer, integrity), then the stream
    "FrameFuzz": [b"\x02" + b"".join(as_reply(f) for f in FRAMES),
                  b"\x00" + b"".join(b(f) for f in FRAMES[:5]),
                  b"\x01" + frame([1, 4, 4, 53, 1, 0], STDCFG_DEFAULT) + b(FRAMES[7]),
                  b"\x03" + frame([3, 4, 3, 54, 1, 6], b"\x02" + DATASET + DATASET)],
    # slot count, slot width, text
    "TextToListFuzz": [b"\x05\x08" + t for t in (b"3{1,4}", b"2{0,1,2}", b"2", b"0{}", b"4{1,2,3,4}",
                                                  b"2{abcdefghijk,x}", b"1{}")],
    "PropertiesFuzz": [b"""#defaults
#Mon Dec 14 15:06:33 2026
Dbg.File=stdout
Dbg.Level=1
StdCfg.Fund.NumberOf=0
StdCfg.PulseSyncDelay=1000
StdCfg.DataUpdateRate=2
StdCfg.AvgWindow=0
Threshold.AvgChangePerc=20
Deembed.Opts=0
Deembed.Segment.NumberOf=0
StdCfg.States.NumberOf=1
StdCfg.States.PulsePeriod=10000
StdCfg.States1.TrkStateDelay=1000
StdCfg.States1.TrkStateDur=1000
StdCfg.States1.TrkStateNumFrames=0
StdCfg.States1.DetStateDelay=1000
StdCfg.States1.DetStateDur=1000
StdCfg.States2.TrkStateDelay=1000
StdCfg.States2.TrkStateDur=1000
StdCfg.States2.TrkStateNumFrames=0
StdCfg.States2.DetStateDelay=1000
StdCfg.States2.DetStateDur=1000
StdCfg.States3.TrkStateDelay=1000
StdCfg.States3.TrkStateDur=1000
StdCfg.States3.TrkStateNumFrames=0
StdCfg.States3.DetStateDelay=1000
StdCfg.States3.DetStateDur=1000
StdCfg.States4.TrkStateDelay=1000
StdCfg.States4.TrkStateDur=1000
StdCfg.States4.TrkStateNumFrames=0
StdCfg.States4.DetStateDelay=1000
StdCfg.States4.DetStateDur=1000
StdCfg.trkDataViaRS232En=0
StdCfg.ToneGroupNum=0
Attn.IsAuto=true
Attn.Voltage=12
Attn.Current=12
Attn.ResetDelay=10
AvgEx.IsEnabled=false
AvgEx.Mode=0
AvgEx.WinSize=0
TCPIP.IP=
TCPIP.Port=10050
""", b"""#two fundamentals
#Mon Dec 14 15:06:42 2026
StdCfg.Fund.NumberOf=2
StdCfg.Fund1.Freq=0
StdCfg.Fund1.HarmSel=1{0}
StdCfg.Fund1.IMF2=0
StdCfg.Fund1.IMSel=0
StdCfg.Fund1.DetFilter=1
StdCfg.Fund1.vNoiseLevel=2.500000
StdCfg.Fund1.iNoiseLevel=0.030000
StdCfg.Fund1.viTrackSel=1
StdCfg.Fund1.MeasMode=0
StdCfg.Fund1.TrackingMode=1
StdCfg.Fund1.S1.StateFreq=0
StdCfg.Fund1.S2.StateFreq=0
StdCfg.Fund1.S3.StateFreq=0
StdCfg.Fund1.S4.StateFreq=0
StdCfg.Fund2.Freq=0
StdCfg.Fund2.HarmSel=1{0}
StdCfg.Fund2.IMF2=0
StdCfg.Fund2.IMSel=0
StdCfg.Fund2.DetFilter=1
StdCfg.Fund2.vNoiseLevel=2.500000
StdCfg.Fund2.iNoiseLevel=0.030000
StdCfg.Fund2.viTrackSel=1
StdCfg.Fund2.MeasMode=0
StdCfg.Fund2.TrackingMode=1
StdCfg.Fund2.S1.StateFreq=0
StdCfg.Fund2.S2.StateFreq=0
StdCfg.Fund2.S3.StateFreq=0
StdCfg.Fund2.S4.StateFreq=0
StdCfg.PulseSyncDelay=1000
StdCfg.DataUpdateRate=2
StdCfg.AvgWindow=0
Threshold.AvgChangePerc=20
Deembed.Opts=0
Deembed.Segment.NumberOf=0
StdCfg.States.NumberOf=1
StdCfg.States.PulsePeriod=10000
StdCfg.States1.TrkStateDelay=1000
StdCfg.States1.TrkStateDur=1000
StdCfg.States1.TrkStateNumFrames=0
StdCfg.States1.DetStateDelay=1000
StdCfg.States1.DetStateDur=1000
StdCfg.States2.TrkStateDelay=1000
StdCfg.States2.TrkStateDur=1000
StdCfg.States2.TrkStateNumFrames=0
StdCfg.States2.DetStateDelay=1000
StdCfg.States2.DetStateDur=1000
StdCfg.States3.TrkStateDelay=1000
StdCfg.States3.TrkStateDur=1000
StdCfg.States3.TrkStateNumFrames=0
StdCfg.States3.DetStateDelay=1000
StdCfg.States3.DetStateDur=1000
StdCfg.States4.TrkStateDelay=1000
StdCfg.States4.TrkStateDur=1000
StdCfg.States4.TrkStateNumFrames=0
StdCfg.States4.DetStateDelay=1000
StdCfg.States4.DetStateDur=1000
StdCfg.trkDataViaRS232En=0
StdCfg.ToneGroupNum=0
""",
                       b"# comment\n\nkey = value # note\n=novalue\nnoequals\n a=b=c\r\nTCPIP.Port=99999999999\n"],
    # chunks (two length bytes, then bytes) answering handshake, identity,
    # component, features, configuration reads, one dataset request, delete
    "DeviceClientFuzz": [b("00 0A 00 08 01 04 08 01 04 00 00 00 00 0A 00 08 01 04 05 01 04 00 00 00 00 0A 00 08 01 04 05 02 02 00 00 00 00 27 00 25 01 04 04 02 01 00 00 01 00 01 56 65 6C 6B 4B 56 54 32 41 50 49 00 00 03 00 06 01 34 62 F4 00 00 00 01 02 00 00 00 48 00 46 01 04 04 20 01 00 41 00 42 42 00 43 43 43 00 00 00 00 01 00 00 00 02 00 00 00 03 02 3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 40 C0 00 00 40 E0 00 00 41 00 00 00 41 10 00 00 41 20 00 00 00 00 00 0F 00 0D 01 04 0A 34 00 00 02 34 01 34 02 00 00 00 1A 00 18 01 04 04 34 01 00 46 70 67 61 20 49 64 00 00 00 00 01 40 40 00 00 00 00 00 1A 00 18 01 04 04 34 02 00 46 70 67 61 20 49 64 00 00 00 00 01 40 40 00 00 00 00 00 0E 00 0C 01 04 04 22 01 00 01 0C 0C 0A 00 00 00 1E 00 1C 01 04 04 32 01 00 00 00 00 01 00 00 00 02 00 00 00 0F 00 00 00 07 00 00 00 08 00 00 00 27 00 25 01 04 04 21 01 00 01 73 74 64 6F 75 74 00 00 27 42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 D6 01 D4 01 04 04 35 01 00 00 00 00 00 00 00 01 00 00 01 00 00 00 40 20 00 00 3C F5 C2 8F 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 01 00 00 00 40 20 00 00 3C F5 C2 8F 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 01 00 00 00 40 20 00 00 3C F5 C2 8F 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 E8 00 00 00 02 00 00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00 01 00 00 27 10 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 B3 00 B1 03 04 03 36 01 06 02 00 00 00 08 00 01 01 34 62 F4 00 01 FD CD 00 01 E2 40 00 00 00 00 01 02 03 04 05 06 00 07 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 60 7E D1 85 00 01 E2 40 00 09 01 01 00 00 00 00 CE E8 C0 3F 80 00 00 40 00 00 00 3F 00 00 00 00 00 00 00 01 00 00 00 08 00 01 01 34 62 F4 00 01 FD CD 00 01 E2 40 00 00 00 00 01 02 03 04 05 06 00 07 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 60 7E D1 85 00 01 E2 40 00 09 01 01 00 00 00 00 CE E8 C0 3F 80 00 00 40 00 00 00 3F 00 00 00 00 00 00 00 01 00 00 00 0A 00 08 01 04 09 01 04 00 00 00"),
                         b("00 0A 00 08 01 00 08 01 04 00 00 00 00 0B 00 09 00 04 05 01 04 00 03 00 00")],
}


SCAN_HEADER = ("time,flags,fund,harmonic,imd,state,frequency_hz,voltage_v,current_a,phase_deg,impedance_ohm,"
               "resistance_ohm,reactance_ohm,power_w,forward_power_w,reflected_power_w,gamma_mag,gamma_deg,vswr,"
               "return_loss_db,mismatch_loss_db\n")
SCAN_ROWS = ("2026-12-14T22:10:05.000000+01:00,0,1,1,0,1,13560000,70.7,1.41,0,50,50,0,100,100,0,0,0,1,,0\n"
             "2026-12-14T22:10:05.010000+01:00,0,1,2,0,1,27120000,5,0.1,5,50,49.8,4.36,0.5,0.5,0,0.04,85,1.09,27.9,0\n"
             "2026-12-14T22:10:05.020000+01:00,0,2,1,-1,2,400000,5,0.1,-3,100,99.9,-5.2,1,1.125,0.125,0.33,-4,2,9.5,0.5\n")
OLD_SCAN = ("time,fund,harmonic,imd,state,voltage,current,phase,impedance,resistance,reactance,power,"
            "forward_power,reflected_power\n"
            "2021-04-20T13:05:09.000000,1,1,0,1,10,0.2,5,50,49,4,2,2,0\n")
CONFIG_FILE = b"""# KVT2 instrument configuration
StdCfg.Fund.NumberOf=2
StdCfg.Fund1.Freq=13560000
StdCfg.Fund1.HarmSel=2{1,2}
StdCfg.Fund1.IMF2=2
StdCfg.Fund1.IMSel=1
StdCfg.Fund1.vNoiseLevel=2.500000
StdCfg.Fund1.iNoiseLevel=0.030000
StdCfg.Fund1.S2.StateFreq=0
StdCfg.Fund2.Freq=2000000
StdCfg.DataUpdateRate=10
StdCfg.States.NumberOf=2
StdCfg.States2.TrkStateDur=500
Attn.IsAuto=false
Attn.Voltage=12
Attn.ResetDelay=100
AvgEx.IsEnabled=false
AvgEx.WinSize=200
"""
# The frames a client sends, in the order of a connect and a first poll.
CLIENT_FRAMES = b"".join(b(f) for f in FRAMES if b(f)[2] == 2)

CORPORA.update({
    # product byte (fund, harmonic, imd from its bits), then the file
    "ScanCsvFuzz": [b"\x00" + (SCAN_HEADER + SCAN_ROWS).encode(),
                    b"\x04" + (SCAN_HEADER + SCAN_ROWS).encode(),
                    b"\x81" + (SCAN_HEADER + SCAN_ROWS.replace("100,", "inf,").replace(",0.5,", ",nan,")).encode(),
                    b"\x00" + OLD_SCAN.encode(),
                    b"\x00" + (SCAN_HEADER + "t,0,1,1,0,1\n,,,,,,,,,,,,,,,,,,,,\n"
                               "2026-13-14T22:10:05.0+99:99,0,1,1,0,1,1,1,1,0,5x,50,0,1,1e999,0,,,,,\n").encode(),
                    b"\x00a,b,c\n1,2,3\n"],
    "ConfigFileFuzz": [CONFIG_FILE,
                       b"StdCfg.Fund1.Freq=99999999999999999999999\nStdCfg.Fund1.Freq=1\n",
                       b"AvgEx.WinSize=16\n", b"Attn.Voltage=7\n", b"TCPIP.Port=10050\n", b"Unknown.Key=1\n",
                       b"StdCfg.Fund1.HarmSel=3{1,2}\n", b"StdCfg.Fund1.vNoiseLevel=nan\n",
                       b"Attn.IsAuto=tr\x00ue\n", b"noequals\n= value\n ! comment\n"],
    # link byte (bit 0 serial, bit 1 Checksum16, bit 2 full batches, high
    # nibble: most bytes a read returns), then what the client sends
    "SimRequestFuzz": [b"\x00" + CLIENT_FRAMES, b"\x01" + b"\x00\x03\x01\x02\x03" + CLIENT_FRAMES,
                       b"\x04" + CLIENT_FRAMES, b"\x30" + CLIENT_FRAMES, b"\x00\x00\x06\x02\x00\x08\x01\x00\x00",
                       b"\x01\xFF\xFF\x02"],
    "AddressFuzz": [b"127.0.0.1", b"192.0.2.1", b"localhost", b"instrument.lab", b"0x7f.1", b"1.2.3",
                    b"256.1.1.1", b"", b"a" * 300, b"kvt2-\xff\x01.example", b"10.0.0.1\x00trailing",
                    b"[::1]", b" 192.0.2.7 "],
    # the value, a NUL, the text of the line
    "DiagnosticsFuzz": [b"off\x00line", b"stdout\x00line", b"\x00line", b"kvt2.log\x00issueCmd  hostNak 23",
                        b"x" * 1100 + b"\x00long path", b"diag\x00" + b"%s%n" * 200, b"../../etc/x\x00text"],
})


def main():
    for target, seeds in CORPORA.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for i, seed in enumerate(seeds):
            with open(os.path.join(folder, "seed%02d" % i), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
