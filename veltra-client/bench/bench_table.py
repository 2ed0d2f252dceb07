"""Prints the benchmark table from the JSON results that scripts/bench
collected in one folder: each figure, its reference from the same run, and
figure / reference."""
import json
import sys
from pathlib import Path

out = Path(sys.argv[1])
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def runs(name):
    path = out / f"{name}.json"
    return json.loads(path.read_text())["benchmarks"] if path.exists() else []


def find(name, prefix):
    for b in runs(name):
        if b["name"].startswith(prefix) and b.get("run_type", "iteration") == "iteration":
            if b.get("error_occurred"):
                return None
            return b
    return None


def ms(name, prefix):
    b = find(name, prefix)
    return b["real_time"] * UNIT_MS[b["time_unit"]] if b else None


def counter(name, prefix, key, scale=1.0):
    b = find(name, prefix)
    return b[key] * scale if b and key in b else None


node = json.loads((out / "node.json").read_text())


def node_ms(buildings):
    for file, ns in node.items():
        if file.endswith(f"full_sync_{buildings}.json"):
            return ns / 1e6
    return None


tick10k = counter("tick", "BM_Tick/10000/", "ns_per_building", 1e9)
json_mb = counter("save", "BM_WriteSave", "json_bytes", 1e-6)
save_json = f"zlib level 9 compress of the {json_mb:.1f} MB JSON" if json_mb else "zlib level 9 compress of the JSON"

rows = [
    ("Tick, 10k buildings (ns/building/tick)", tick10k, "", None),
    ("Tick, 100k buildings (ns/building/tick)", counter("tick", "BM_Tick/100000/", "ns_per_building", 1e9),
     "tick, 10k buildings", tick10k),
    ("Tick, 1M buildings (ns/building/tick)", counter("tick", "BM_Tick/1000000/", "ns_per_building", 1e9),
     "tick, 10k buildings", tick10k),
    ("Tick, 1M buildings (ms)", ms("tick", "BM_Tick/1000000/"), "the tick period", 200.0),
    ("Tick after a building is placed, 100k (ms)", ms("tick", "BM_TickAfterChange/100000/"),
     "one tick, 100k buildings", ms("tick", "BM_Tick/100000/")),
    ("Tick after a building is placed, 1M (ms)", ms("tick", "BM_TickAfterChange/1000000/"),
     "one tick, 1M buildings", ms("tick", "BM_Tick/1000000/")),
    ("Memory at 1M buildings (bytes/building)", counter("memory", "BM_WorldMemory", "bytes_per_building"),
     "sizeof(Building)", counter("memory", "BM_WorldMemory", "building_record_bytes")),
    ("WriteSave, 100k buildings (ms)", ms("save", "BM_WriteSave"), save_json, ms("save", "BM_ZlibCompress9")),
    ("LoadFromSave, 100k buildings (ms)", ms("save", "BM_LoadFromSave"), "zlib uncompress of it",
     ms("save", "BM_ZlibUncompress")),
    ("Full sync 4002, 10k buildings (ms)", ms("sync", "BM_FullSync/10000/"), "Node JSON.stringify of it",
     node_ms(10000)),
    ("Full sync 4002, 100k buildings (ms)", ms("sync", "BM_FullSync/100000/"), "Node JSON.stringify of it",
     node_ms(100000)),
    ("Full sync 4001 to 4002 read, 10k ticking, p50 (ms)",
     counter("sync", "BM_FullSyncThroughProtocol/10000/", "p50_ms"), "its encode, same run",
     counter("sync", "BM_FullSyncThroughProtocol/10000/", "encode_ms")),
    ("Full sync 4001 to 4002 read, 10k ticking, p95 (ms)",
     counter("sync", "BM_FullSyncThroughProtocol/10000/", "p95_ms"), "parse of the reply, same run",
     counter("sync", "BM_FullSyncThroughProtocol/10000/", "parse_ms")),
    ("Full sync 4002, 10k buildings (ms)", ms("sync", "BM_FullSync/10000/"), "raw encode of the same DOM",
     ms("sync", "BM_RawDomEncode/10000/")),
    ("Full sync 4002, 100k buildings (ms)", ms("sync", "BM_FullSync/100000/"), "raw encode of the same DOM",
     ms("sync", "BM_RawDomEncode/100000/")),
    ('Start-up to "PORT:" (ms)', ms("startup", "BM_StartUp"), "start and exit of /bin/true",
     ms("startup", "BM_TrueStartAndExit")),
    ("Detail 2015 round trip p50, idle (ms)", counter("request", "BM_RoundTrip/10/", "detail_p50_ms"),
     "settings 8001 round trip p50", counter("request", "BM_RoundTrip/10/", "echo_p50_ms")),
    ("Detail 2015 round trip p99, idle (ms)", counter("request", "BM_RoundTrip/10/", "detail_p99_ms"),
     "settings 8001 round trip p99", counter("request", "BM_RoundTrip/10/", "echo_p99_ms")),
    ("Detail 2015 p50, 100k world ticking (ms)", counter("request", "BM_RoundTrip/100000/", "detail_p50_ms"),
     "settings 8001 p50, same", counter("request", "BM_RoundTrip/100000/", "echo_p50_ms")),
    ("Detail 2015 p99, 100k world ticking (ms)", counter("request", "BM_RoundTrip/100000/", "detail_p99_ms"),
     "one tick, 100k buildings", ms("tick", "BM_Tick/100000/")),
    ("Settings 8001 every 10 ms p50, pushes flowing (ms)",
     counter("request", "BM_RoundTripBesidePushes/300/1/", "p50_ms"),
     "same, no pushes on it", counter("request", "BM_RoundTripBesidePushes/300/0/", "p50_ms")),
    ("Settings 8001 every 10 ms p99, pushes flowing (ms)",
     counter("request", "BM_RoundTripBesidePushes/300/1/", "p99_ms"),
     "same, no pushes on it", counter("request", "BM_RoundTripBesidePushes/300/0/", "p99_ms")),
]

# A large world ticking with its pushes flowing, and saved meanwhile.
busy_idle = "BM_BusyWorld/10/"
busy = "BM_BusyWorld/1000000/"
rows += [
    ("Detail 2015 p99, 1M world ticking, pushes flowing (ms)", counter("busy", busy, "detail_p99_ms"),
     "same, idle server", counter("busy", busy_idle, "detail_p99_ms")),
    ("Settings 8001 p99, 1M world ticking, pushes flowing (ms)", counter("busy", busy, "settings_p99_ms"),
     "same, idle server", counter("busy", busy_idle, "settings_p99_ms")),
    ("Tick period, 1M world ticking (ms)", counter("busy", busy, "period_ms"),
     "same, idle server", counter("busy", busy_idle, "period_ms")),
    ("Tick period during a 1M autosave (ms)", counter("busy", busy, "save_period_ms"),
     "same, no save", counter("busy", busy, "period_ms")),
    ("Longest tick gap during a 1M autosave (ms)", counter("busy", busy, "save_longest_gap_ms"),
     "same, no save", counter("busy", busy, "longest_gap_ms")),
    ("Detail 2015 p99 during a 1M autosave (ms)", counter("busy", busy, "save_detail_p99_ms"),
     "same, idle server", counter("busy", busy_idle, "detail_p99_ms")),
    ("Settings 8001 p99 during a 1M autosave (ms)", counter("busy", busy, "save_settings_p99_ms"),
     "same, idle server", counter("busy", busy_idle, "settings_p99_ms")),
    ("Autosave of 1M, request to reply (ms)", counter("busy", busy, "save_ms"), "-", None),
    ("Save copy of 1M, the part under the locks (ms)", ms("snapshot", "BM_SaveCopyUnderLock"),
     "one tick, 1M buildings", ms("tick", "BM_Tick/1000000/")),
    ("Save copy of 1M, whole (ms)", ms("snapshot", "BM_SaveSnapshot"),
     "its part under the locks", ms("snapshot", "BM_SaveCopyUnderLock")),
    ("Save record from that copy, no lock (ms)", ms("snapshot", "BM_SaveRecords"),
     "the whole copy", ms("snapshot", "BM_SaveSnapshot")),
]

# Loading a big game (bench/load_bench).
built_1m = counter("memory", "BM_WorldMemory", "bytes_per_building")
rows += [
    ("LoadFromSave, 100k buildings, new store (ms)", ms("load", "BM_LoadFromSave"), "inflating the same .sav file",
     ms("load", "BM_InflateSave")),
    ("Load through 6005, 1M buildings (ms)", counter("load_protocol", "BM_LoadThroughProtocol", "load_ms"),
     "inflating the same file", counter("load_protocol", "BM_LoadThroughProtocol", "inflate_ms")),
    ("Memory after a load, 1M (bytes/building)", counter("load_memory", "BM_LoadedWorldMemory", "bytes_per_building"),
     "a built world of 1M, same way", built_1m),
    ("Server memory after a 6005 load, 1M (bytes/building)",
     counter("load_protocol", "BM_LoadThroughProtocol", "bytes_per_building"), "a built world of 1M", built_1m),
]


def fmt(v):
    if v is None:
        return "-"
    return f"{v:,.0f}" if abs(v) >= 100 else f"{v:.3g}"


table = [("Figure", "Value", "Reference", "Ref. value", "Ratio")]
for label, value, ref_label, ref in rows:
    ratio = f"{value / ref:.2f}" if value is not None and ref else "-"
    table.append((label, fmt(value), ref_label or "-", fmt(ref), ratio))
widths = [max(len(r[i]) for r in table) for i in range(5)]
for n, r in enumerate(table):
    print("| " + " | ".join(c.ljust(widths[i]) if i in (0, 2) else c.rjust(widths[i]) for i, c in enumerate(r)) + " |")
    if n == 0:
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
