#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/.

The seeds are the suites' fixtures in each target's input form: the manifest cases of the sky
suite (with the sample database's texture names), the settings file the settings suite compares
against, the identity cases of the identity suite, domes from the dome writer, game values of the
frame and time-hook suites' cases, and small texture databases written by the format's rules. Run
again after changing a target's input format (a target's folder is written anew, so name the
target whose format changed; the kept corpora of the others stay):

    fuzz/make_corpus.py [--dome-tool build/host32/tools/dome/celestrova-dome] [--only TARGET]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from typing import Any, Dict, Iterator, List, Mapping, Optional, Tuple, Union

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
CORPUS = os.path.join(HERE, "corpus")

# A target's seeds: file name -> text (written as Latin-1) or bytes.
Seeds = Mapping[str, Union[str, bytes]]
# A frame field: a float, or the bytes that stand for a special value (NAN, INF, ...).
Value = Union[float, bytes]
# A RenderWare chunk: [type, version stamp, payload bytes or the chunks it holds].
Chunk = List[Any]


def write(target: str, name: str, text_or_data: Union[str, bytes]) -> None:
    data = text_or_data.encode("latin-1") if isinstance(text_or_data, str) else text_or_data
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- manifest ----


def manifests() -> Seeds:
    long_name = "sky_sunny_and_a_name_far_over_thirty_one_characters"
    return {
        "sample": "# the sample sky\nskytexs\n0, sky_sunny\n1, sky_sunny\n2, sky_cloudy\n3 sky_cloudy\n"
        "4, sky_fog\n7, sky_storm\n8, sky_rain\n12, not_in_the_database\n18, sky_sand\n"
        "20, stars\nend\n",
        "comments": "# 1, sky_fog\n/ 2, sky_fog\n;3, sky_fog\nskytexs\n# 4, sky_fog\n/5, sky_fog\n"
        ";6, sky_fog\n7, sky_rain\n#end\nend\n",
        "blank-comments": "skytexs\n  # 1, sky_fog\n\t;2, sky_fog\n3, sky_rain\nend\n",
        "empty-lines": "skytexs\n\n4, sky_fog\n\nend\n",
        "before-section": "1, sky_fog\nend\n2, sky_rain\nskytexs\n3, sky_storm\nend\n",
        "straight-to-end": "skytexs\nend\n1, sky_fog\n",
        "after-skytexs": "skytexs and more\n1, sky_fog\nend\n",
        "second-skytexs": "skytexs\nskytexs\n1, sky_fog\nend\n",
        "same-index": "skytexs\n5, sky_fog\n5, nothere\n6, nothere\n6, sky_rain\nend\n",
        "shared-name": "skytexs\n1, stars\n2, stars\n16, stars\nend\n",
        "index-range": "skytexs\n20, stars\n21, sky_fog\n100, sky_rain\n-1, sky_fog\n-21, sky_rain\nend\n",
        "forms": "skytexs\n1, sky_fog\n2,sky_rain\n3 sky_storm\n  +4 sky_sand\n5sky_sunny\n6,\nend\n",
        "crlf": "skytexs\r\n1, sky_fog\r\n2 sky_rain\r\nend\r\n3, stars\r\n",
        "long-line": "skytexs\n1, sky_fog" + " " * 250 + "x" + "9, sky_rain" + " " * 40 + "\nend\n",
        "endless": "skytexs\n1, sky_fog\nendless\n2, sky_rain\nend\n",
        "long-names": "skytexs\n4, " + long_name + "\n5, " + long_name[:32] + "\n6, " + long_name[:31] + "\nend\n",
        "no-newline-at-end": "skytexs\n3, sky_sunny",
        "nul-byte": "skytexs\n\x002, sky_fog\n3, sky\x00_fog\nend\n",
        "huge-index": "skytexs\n99999999999, sky_fog\n-2147483649, sky_rain\n2147483647 stars\nend\n",
    }


# ---- settings ----


def s8(text: str) -> bytes:
    data = text.encode("latin-1")
    if len(data) < 255:
        return bytes([len(data)]) + data
    return bytes([255]) + struct.pack("<H", len(data)) + data


def f32(value: float) -> bytes:
    return bytes([0xE0]) + struct.pack("<f", value)


def settings_seed(ini: str, ops: List[bytes], ready: bool = True) -> bytes:
    text = ini.encode("latin-1")
    return bytes([1 if ready else 0]) + struct.pack("<H", len(text)) + text + b"".join(ops)


def get(code: int, key: str, section: str, arg: bytes) -> bytes:
    return bytes([code]) + s8(key) + s8(section) + arg


def settings_seeds() -> Seeds:
    with open(os.path.join(REPO, "tests", "fixtures", "Celestrova.SA"), encoding="latin-1") as f:
        written = f.read()
    module_reads = [
        get(3, "NoLowClouds", "Game tweaks", b"\x00"),
        get(3, "SkyboxDrawAfter", "Skybox", b"\x01"),
        get(1, "SkyboxFogType", "Skybox", struct.pack("<i", 2)),
        get(2, "SkyboxFogDistance", "Skybox", f32(0.0012)),
        get(2, "SkyboxSizeXY", "Skybox", f32(0.4)),
    ]
    odd = (
        "[Skybox]\nSkyboxFogType = abc\nSkyboxSizeXY = 1e39\nSkyboxSizeZ = nan\nCloudsCityOrange = -inf\n"
        "Colour = 255 128 0\nFraction = 1.0 0.5 0 1\nBad = 300 0 0\nHalf = 0.5 0.5 0.5\nEmpty =\n"
        "  Spaced Key   =   spaced value  \n[]\n= no key\n[Game tweaks]\nNoLowClouds = true\n"
        "NoVanillaStars = -1\n"
    )
    colour_ops = [
        get(4, "Colour", "Skybox", b"\x00\x00\x00\xff"),
        get(4, "Fraction", "Skybox", b"\x01\x02\x03\x04"),
        get(4, "Bad", "Skybox", b"\x10\x20\x30\x40"),
        get(9, "Half", "Skybox", b"\x01\x02\x03\x04"),
        bytes([17, 0]),
        bytes([16, 0]) + b"\x0a\x14\x1e\x28" + b"\x01",
        bytes([17, 0]),
        bytes([18, 0]) + struct.pack("<H", 4),
    ]
    entry_ops = [
        get(5, "Name", "Skybox", s8("a text")),
        get(6, "Count", "Skybox", struct.pack("<i", -7)),
        get(7, "Scale", "Skybox", f32(0.25)),
        get(8, "Flag", "Skybox", b"\x01"),
        bytes([12, 0]) + s8("a text"),
        bytes([12, 0]) + s8("x" * 400),
        bytes([13, 1]) + struct.pack("<i", 2147483647),
        bytes([14, 2]) + f32(3e9),
        bytes([14, 2]) + f32(-3e9),
        bytes([15, 3]) + b"\x00",
        bytes([18, 1]) + struct.pack("<H", 0),
        bytes([10]),
    ]
    limits = [
        get(1, "k" * 63, "s" * 63, struct.pack("<i", 1)),
        get(1, "k" * 64, "s" * 64, struct.pack("<i", 2)),
        get(5, "K" * 300, "S" * 300, s8("v" * 383)),
        get(5, "key", "section", s8("w" * 384)),
        get(2, "Huge", "Skybox", f32(1e30)),
        get(2, "Nan", "Skybox", bytes([5])),
        get(0, "", "", s8("")),
    ]
    return {
        "module-first-run": settings_seed("", module_reads),
        "module-written": settings_seed(written, module_reads),
        "odd-values": settings_seed(
            odd,
            [
                get(1, "SkyboxFogType", "Skybox", struct.pack("<i", 2)),
                get(2, "SkyboxSizeXY", "Skybox", f32(0.4)),
                get(2, "SkyboxSizeZ", "Skybox", f32(0.4)),
                get(3, "NoLowClouds", "Game tweaks", b"\x01"),
                get(3, "NoVanillaStars", "Game tweaks", b"\x00"),
                get(0, "Spaced Key", "Skybox", s8("d")),
                get(0, "Empty", "Skybox", s8("filled")),
            ],
        ),
        "colours": settings_seed(odd, colour_ops),
        "entries": settings_seed(written, entry_ops),
        "limits": settings_seed("", limits),
        "not-ready": settings_seed(
            written, module_reads + [get(5, "Name", "Skybox", s8("t")), bytes([11])] + module_reads, ready=False
        ),
    }


# ---- identity ----


def identity_seeds() -> Seeds:
    def rec(*fields: str) -> bytes:
        return b"\x00".join(f.encode("latin-1") for f in fields)

    return {
        "module": rec("net.haldenruvo.tovek.celestrova", "GTA Celestrova", "0.3", "Halden Ruvo & Tovek"),
        "four-numbers": rec("a", "b", "1.2.3.4", "c"),
        "three-numbers": rec("a", "b", "1.2.3", "c"),
        "two-and-text": rec("a", "b", "1.2.x", "c"),
        "one-number": rec("a", "b", "7", "c"),
        "letters": rec("a", "b", "abc", "c"),
        "empty": rec("", "", "", ""),
        "case": rec("Net.Example.MOD", "Name With Case", "0.1", "Author"),
        "long": rec("I" * 60, "N" * 60, "1.2.3.4." + "5" * 22, "A" * 60),
        "high-bytes": rec("\xc4\xd6\xdcABC\xff", "\xe9t\xe9", "65535.65536.-1.99999", "\x80"),
    }


# ---- frame ----

FOG = 0x10
TUNABLES = 0x20


def fog(fog_type: int) -> int:
    """Header bits of a fog type from 0 to 3 (no bits: the built-in 2)."""
    return (fog_type ^ 2) << 2


def frame_seed(
    header: int, clock: int, steps: List[bytes], fog_type: Optional[int] = None, tunables: Optional[List[float]] = None
) -> bytes:
    out = bytes([header | (FOG if fog_type is not None else 0) | (TUNABLES if tunables else 0)])
    if fog_type is not None:
        out += struct.pack("<i", fog_type)
    if tunables:
        out += b"".join(f32(v) for v in tunables)
    out += struct.pack("<I", clock)
    for step in steps:
        out += step
    return out


def step(
    weather: Optional[Tuple[int, int, int, Value]] = None,
    region: Optional[int] = None,
    wind: Optional[Value] = None,
    water: Optional[Value] = None,
    timer: Optional[Tuple[Value, Value]] = None,
    month: Optional[int] = None,
    colours: Optional[List[int]] = None,
    sun: Optional[Value] = None,
    extra: Optional[int] = None,
    cheat: Optional[int] = None,
    camera: Optional[Tuple[Value, Value, Value, int]] = None,
    far: Optional[Value] = None,
    gate: Optional[Value] = None,
    day_night: Optional[Value] = None,
    passes: Optional[List[int]] = None,
    tick: Optional[int] = None,
) -> bytes:
    """One frame's changes, each field given a float or the bytes of a special value."""
    mask = 0
    body = b""

    def fl(v: Value) -> bytes:
        return v if isinstance(v, bytes) else f32(v)

    if weather is not None:
        mask |= 0x0001
        old, new, forced, g = weather
        for w in (old, new, forced):
            body += bytes([w]) if w < 25 else bytes([255]) + struct.pack("<H", w)
        body += fl(g)
    if region is not None:
        mask |= 0x0002
        body += bytes([region]) if region < 8 else bytes([255]) + struct.pack("<H", region)
    if wind is not None:
        mask |= 0x0004
        body += fl(wind)
    if water is not None:
        mask |= 0x0008
        body += fl(water)
    if timer is not None:
        mask |= 0x0010
        body += fl(timer[0]) + fl(timer[1])
    if month is not None:
        mask |= 0x0020
        body += bytes([month])
    if colours is not None:
        mask |= 0x0040
        if all(0 <= c <= 255 for c in colours):
            body += b"\x00" + bytes(colours)
        else:
            body += b"\xff" + b"".join(struct.pack("<h", c) for c in colours)
    if sun is not None:
        mask |= 0x0080
        body += fl(sun)
    if extra is not None:
        mask |= 0x0100
        body += bytes([extra])
    if cheat is not None:
        mask |= 0x0200
        body += bytes([cheat])
    if camera is not None:
        mask |= 0x0400
        x, y, z, with_matrix = camera
        body += fl(x) + fl(y) + fl(z) + bytes([with_matrix])
    if far is not None:
        mask |= 0x0800
        body += fl(far)
    if gate is not None:
        mask |= 0x1000
        body += fl(gate)
    if day_night is not None:
        mask |= 0x2000
        body += fl(day_night)
    if passes is not None:
        mask |= 0x4000
        body += bytes([len(passes)])
        for amount in passes:
            body += bytes([255]) + struct.pack("<I", amount)
    if tick is not None:
        mask |= 0x8000
        body += bytes([tick])
    return struct.pack("<H", mask) + body


NAN = bytes([5])
INF = bytes([7])
NINF = bytes([8])
FMAX = bytes([9])


def frame_seeds() -> Seeds:
    day = [step(weather=(0, 0, 0, 0.0), day_night=0.0)] + [step() for _ in range(4)]
    return {
        "day": frame_seed(0x01, 1700000000, day),
        "cross-fade": frame_seed(0x01, 1700000000, [step(weather=(0, 2, 0, g / 10)) for g in range(11)]),
        "night-stars": frame_seed(
            0x01,
            1700000000,
            [
                step(day_night=0.8, colours=[10, 10, 10, 5, 5, 5], month=11),
                step(region=2, timer=(1.0, 1.0)),
                step(),
                step(),
            ],
        ),
        "draw-before": frame_seed(0x00, 1700000000, [step(weather=(8, 9, 0, 0.5)), step()]),
        "under-water-linear": frame_seed(
            0x01 | fog(1), 1700000000, [step(water=0.5), step(water=0.4), step(water=1.0)]
        ),
        "under-water-exp": frame_seed(0x01 | fog(2), 1700000000, [step(water=0.41), step(water=0.49)]),
        "fog-far-clip": frame_seed(0x01, 1700000000, [step(far=1010.0), step(far=1000.0), step(far=0.0)]),
        "weathers-above-20": frame_seed(
            0x01, 1700000000, [step(weather=(21, 22, 0, 0.3)), step(weather=(65535, 20, 20, 0.7))]
        ),
        "sunrise": frame_seed(0x01, 1700000000, [step(sun=h / 10, weather=(4, 7, 0, 0.5)) for h in range(-1, 6)]),
        "time-direct": frame_seed(
            0x01, 1700000000, [step(gate=161.0, passes=[100, 1, 0]), step(gate=160.0, passes=[100])]
        ),
        "time-speed-up": frame_seed(0x01, 1700000000, [step(passes=[100, 100, 100]), step(), step(), step()]),
        "time-blocked": frame_seed(
            0x01, 1700000000, [step(extra=1, passes=[1000]), step(weather=(20, 1, 0, 0.0), extra=0, passes=[1000])]
        ),
        "cheat-wind": frame_seed(0x01, 1700000000, [step(cheat=1, wind=1.0), step(cheat=0, wind=2.0), step()]),
        "camera-placement": frame_seed(
            0x01, 1700000000, [step(camera=(100.0, -200.0, 30.0, 0)), step(camera=(5.0, 6.0, 7.0, 1))]
        ),
        "nan-everywhere": frame_seed(
            0x01,
            1700000000,
            [
                step(
                    weather=(0, 1, 0, NAN),
                    wind=NAN,
                    water=NAN,
                    timer=(NAN, NAN),
                    sun=NAN,
                    far=NAN,
                    gate=NAN,
                    day_night=NAN,
                    passes=[0, 7],
                )
            ],
        ),
        "infinities": frame_seed(
            0x01,
            1700000000,
            [
                step(timer=(INF, 1.0), passes=[10]),
                step(timer=(1.0, NINF)),
                step(far=INF),
                step(wind=FMAX),
                step(gate=INF, passes=[1]),
            ],
        ),
        # Time passed at a time step of 1e7 after a frame drew the sky: the drawn slots turn past
        # 1e10 degrees in one call.
        "huge-time-step": frame_seed(
            0x01, 1700000000, [step(), step(timer=(1e7, 1.0), gate=200.0, passes=[0xFFFFFFFF]), step()]
        ),
        "extreme-colours": frame_seed(
            0x01, 1700000000, [step(colours=[-32768, 32767, -1, 300, 0, 255], day_night=1.0)]
        ),
        "tunables": frame_seed(
            0x01,
            1700000000,
            [step(day_night=0.5), step()],
            fog_type=7,
            tunables=[0.0012, 0.002, 0.0002, -0.4, 0.0, 0.4, 0.8, 0.05, 2.5, 1.0, -0.8, 0.006],
        ),
    }


# ---- dome ----

# Chunk types whose payload is a list of chunks; an extension's plugin chunks stay as bytes.
CONTAINERS = {0x10, 0x0E, 0x1A, 0x0F, 0x08, 0x07, 0x06, 0x14}


def parse_chunks(data: bytes, at: int, end: int) -> List[Chunk]:
    chunks: List[Chunk] = []
    while at + 12 <= end:
        kind, size, stamp = struct.unpack_from("<III", data, at)
        body: Union[bytes, List[Chunk]] = data[at + 12 : at + 12 + size]
        if kind in CONTAINERS:
            body = parse_chunks(data, at + 12, at + 12 + size)
        chunks.append([kind, stamp, body])
        at += 12 + size
    return chunks


def write_chunks(chunks: List[Chunk]) -> bytes:
    out = b""
    for kind, stamp, body in chunks:
        payload = write_chunks(body) if isinstance(body, list) else body
        out += struct.pack("<III", kind, len(payload), stamp) + payload
    return out


def geometries(tree: List[Chunk]) -> Iterator[Chunk]:
    for clump in tree:
        for child in clump[2]:
            if child[0] == 0x1A:
                for geometry in child[2]:
                    if geometry[0] == 0x0F:
                        yield geometry


def without_materials(dome: bytes) -> bytes:
    """The dome with no triangles, an empty material list and no Bin Mesh: a model the game reads."""
    tree = parse_chunks(dome, 0, len(dome))
    for geometry in geometries(tree):
        struct_chunk = geometry[2][0]
        body = struct_chunk[2]
        flags, triangles, vertices, targets = struct.unpack_from("<IiiI", body, 0)
        sets = (flags >> 16) & 0xFF or (1 if flags & 0x04 else 2 if flags & 0x80 else 0)
        at = 16 + (4 * vertices if flags & 0x08 else 0) + 8 * vertices * sets
        struct_chunk[2] = struct.pack("<IiiI", flags, 0, vertices, targets) + body[16:at] + body[at + 8 * triangles :]
        for child in geometry[2]:
            if child[0] == 0x08:
                child[2] = [[0x01, child[2][0][1], struct.pack("<i", 0)]]
            if child[0] == 0x03:
                child[2] = b""  # the Bin Mesh names the material that is gone
    return write_chunks(tree)


def with_radius(dome: bytes, radius: float) -> bytes:
    """The dome with its bounding sphere's radius replaced (first morph target)."""
    tree = parse_chunks(dome, 0, len(dome))
    for geometry in geometries(tree):
        struct_chunk = geometry[2][0]
        body = bytearray(struct_chunk[2])
        flags, triangles, vertices, _ = struct.unpack_from("<IiiI", body, 0)
        sets = (flags >> 16) & 0xFF or (1 if flags & 0x04 else 2 if flags & 0x80 else 0)
        at = 16 + (4 * vertices if flags & 0x08 else 0) + 8 * vertices * sets + 8 * triangles
        struct.pack_into("<f", body, at + 12, radius)
        struct_chunk[2] = bytes(body)
    return write_chunks(tree)


def dome_seeds(dome_tool: Optional[str]) -> Seeds:
    if not dome_tool:
        return {}
    seeds: Dict[str, bytes] = {}
    with tempfile.TemporaryDirectory() as tmp:
        for segments, texture in ((4, "sky_sunny"), (8, "stars"), (12, "sky_cloudy")):
            path = os.path.join(tmp, "d.dff")
            subprocess.run(
                [dome_tool, "--segments", str(segments), "--rings", str(segments // 2), "--texture", texture, path],
                check=True,
                stdout=subprocess.DEVNULL,
            )
            with open(path, "rb") as f:
                seeds["dome-%d" % segments] = f.read()
    small = seeds["dome-4"]
    seeds["no-material"] = without_materials(small)
    seeds["radius-zero"] = with_radius(small, 0.0)
    seeds["radius-negative"] = with_radius(small, -5.0)
    seeds["radius-nan"] = with_radius(small, float("nan"))
    seeds["radius-inf"] = with_radius(small, float("inf"))
    seeds["header-only"] = small[:12]
    return seeds


def studio_request(target: str, host: str = "127.0.0.1:8080", origin: str = "", body: str = "") -> str:
    """A studio request as the studio_request target reads it: target, Host, Origin and body,
    each ended by a NUL (the body by the input's end)."""
    return "\0".join([target, host, origin, body])


def studio_request_seeds() -> Seeds:
    seeds = {
        "picture": studio_request("/picture?at=05:50&width=960&height=540&yaw=12.5&pitch=-3&fov=70&format=jpeg"),
        "picture-frame": studio_request("/picture?frame=10500&caption=0&quality=85"),
        "picture-bad": studio_request("/picture?width=99999&at=25:61&yaw=1e9"),
        "frame": studio_request("/api/frame?at=23:59"),
        "texture": studio_request("/texture?name=sky_clear&v=3"),
        "texture-path": studio_request("/texture?name=..%2F..%2Fetc%2Fpasswd"),
        "escapes": studio_request("/a%20b?x=1+2&&y=%41%zz"),
        "host-elsewhere": studio_request("/", host="evil.example:8080", origin="http://evil.example"),
        "host-v6": studio_request("/", host="[::1]:8080", origin="http://[::1]:8080"),
        "change-weather": studio_request(
            "/api/change", body='{"frame": 10500, "event": "weather", "old": 4, "new": 8, "interp": 0.5}'
        ),
        "change-wind": studio_request("/api/change", body='{"frame": 1, "event": "wind", "value": -2.75}'),
        "change-region": studio_request("/api/change", body='{"frame": 2, "event": "region", "value": "sf"}'),
        "change-month": studio_request("/api/change", body='{"frame": 3, "event": "month", "value": 12}'),
        "change-underwater": studio_request("/api/change", body='{"frame": 4, "event": "underwater", "value": 1e-7}'),
        "change-bad": studio_request("/api/change", body='{"frame": 1.5, "event": ["wind"], "value": {}}'),
        "setting": studio_request("/api/settings", body='{"section": "Skybox", "key": "SkyboxFogType", "value": "1"}'),
        "setting-bad": studio_request("/api/settings", body='{"section": "S", "key": "K", "value": "1\n[X]"}'),
        "nested": studio_request("/api/change", body="[" * 200 + "]" * 200),
        # A connection's bytes, as the whole input is also read.
        "http-pipelined": "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
        "POST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /c HTTP/1.1\r\n\r\n",
        "http-chunked": "POST /api/change HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
        '4\r\n{"a"\r\n3;x=1\r\n: 1\r\n1\r\n}\r\n0\r\nT: 1\r\n\r\n',
        "http-expect": "POST /c HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok",
    }
    return seeds


# ---- texdb ----


def texdb_hash(name: str) -> int:
    h = 0
    for c in name.encode("latin-1"):
        h = (h * 33 + c) & 0xFFFFFFFF
    return (h + (h >> 5)) & 0xFFFFFFFF


def texdb_level(encoding: int, w: int, h: int) -> int:
    """A level's bytes by the format's rule."""
    if encoding == 0x83F0:
        return max(w, 4) * max(h, 4) // 2
    if encoding == 0x83F3:
        return max(w, 4) * max(h, 4)
    return w * h * (4 if encoding == 0x1401 else 2)


def texdb_total(encoding: int, w: int, h: int, mips: bool) -> int:
    """The payload's bytes: every level down to 1x1 with mips."""
    total = texdb_level(encoding, w, h)
    while mips and (w > 1 or h > 1):
        w, h = max(w // 2, 1), max(h // 2, 1)
        total += texdb_level(encoding, w, h)
    return total


def texdb_record(
    name: str, encoding: int, w: int, h: int, mips: bool, payload: Optional[bytes] = None, rle: int = 0
) -> bytes:
    if payload is None:
        payload = bytes((i * 37) & 255 for i in range(texdb_total(encoding, w, h, mips)))
    head = struct.pack(
        "<HHHHII", texdb_hash(name) & 0xFFFF, encoding, w, h | (0x8000 if mips else 0), len(payload) + 4, rle
    )
    return head + payload


def texdb_input(txt: str, tmb: bytes, dat: bytes, toc: Optional[bytes] = None) -> bytes:
    """The texdb target's input: a toc flag, then txt, tmb and dat each after a u16 length, the toc last."""
    parts = (txt.encode("latin-1"), tmb, dat)
    return bytes([0 if toc is None else 1]) + b"".join(struct.pack("<H", len(p)) + p for p in parts) + (toc or b"")


def texdb_seeds() -> Seeds:
    cat = "cat=0 name=sky onfoot=5 slow=5 fast=5 defaultformat=2 defaultstream=1\n"
    textures = [
        ("sky_day", 0x83F0, 8, 4, True),
        ("stars", 0x83F3, 4, 4, True),
        ("grid", 0x1401, 2, 2, False),
        ("sky_565", 0x8363, 4, 2, True),
    ]
    txt = cat + "".join(
        '"%s" width=%d height=%d mipmode=%d alphamode=%d streammode=1 format=2\n'
        % (n, w, h, int(m), 2 if e != 0x83F0 else 0)
        for n, e, w, h, m in textures
    )
    dat = b"".join(texdb_record(n, e, w, h, m) for n, e, w, h, m in textures)
    tmb = b"".join(texdb_record(n, e, 1, 1, False) for n, e, w, h, m in textures)
    offsets, at = [], 0
    for n, e, w, h, m in textures:
        offsets.append(at)
        at += 16 + texdb_total(e, w, h, m)
    toc = struct.pack("<I", len(dat)) + b"".join(struct.pack("<I", o) for o in offsets)
    # An RLE-packed 8x8 DXT1 record, marker 0xAA: a run of 1 of a segment starting with the marker,
    # a run of 0, a run of 2, a literal segment.
    packed = bytes(
        [0xAA, 1, 0xAA, 1, 2, 3, 4, 5, 6, 7, 0xAA, 0]
        + [9] * 8
        + [0xAA, 2]
        + list(range(8, 0, -1))
        + list(range(0x10, 0x18))
    )
    rle_txt = cat + '"packed" width=8 height=8 mipmode=0 alphamode=0\n'
    long_name = "a_texture_name_of_forty_characters_long"
    long_txt = cat + '"%s" width=4 height=4 mipmode=0 alphamode=0\n' % long_name
    one_long = texdb_record(long_name, 0x83F0, 4, 4, False)
    keys = (
        cat.replace("\n", "\r\n")
        + ' "grid" width=2 height=2 mipmode=0 png=grid.png hasbias=1 isdetail=2 detailtile=0 "affiliate=x"\r\n'
        + '"x" width=2 height=2\n'
    )
    long_category = (
        'cat=0 "name=a category of a name far longer than a line of text needs"' + cat[len("cat=0 name=sky") :]
    )
    return {
        "four-textures": texdb_input(txt, tmb, dat, toc),
        "no-toc": texdb_input(txt, tmb, dat),
        "stale-toc": texdb_input(txt, tmb, dat, struct.pack("<I", 7) + toc[4:]),
        "affiliate": texdb_input(txt + '"alias" "affiliate=sky_day"\n', tmb, dat, toc + struct.pack("<I", 0xFFFFFFFF)),
        "rle": texdb_input(
            rle_txt,
            texdb_record("packed", 0x83F0, 4, 4, False),
            texdb_record("packed", 0x83F0, 8, 8, False, packed, 0xAA),
        ),
        "long-name": texdb_input(long_txt, one_long, one_long),
        "crlf-and-keys": texdb_input(
            keys, texdb_record("x", 0x1401, 1, 1, False), texdb_record("x", 0x1401, 2, 2, False)
        ),
        "cut-short": texdb_input(txt, tmb, dat[:-5], toc),
        "long-category-name": texdb_input(long_category + txt[len(cat) :], tmb, dat, toc),
    }


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dome-tool", help="celestrova-dome; without it the dome seeds stay as they are")
    parser.add_argument("--only", action="append", help="write the seeds of this target only (may be given again)")
    args = parser.parse_args()
    sets = {
        "manifest": manifests(),
        "settings": settings_seeds(),
        "identity": identity_seeds(),
        "frame": frame_seeds(),
        "dome": dome_seeds(args.dome_tool),
        "studio_request": studio_request_seeds(),
        "texdb": texdb_seeds(),
    }
    for target, seeds in sets.items():
        if not seeds or (args.only and target not in args.only):
            continue
        folder = os.path.join(CORPUS, target)
        shutil.rmtree(folder, ignore_errors=True)
        for name, data in seeds.items():
            write(target, name, data)
        print("%-9s %d seeds" % (target, len(seeds)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
