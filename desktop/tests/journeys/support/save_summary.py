#!/usr/bin/python3
"""What a save slot file holds, one line each: "scenario <id>" when the save
names the scenario its game runs on, "building <def id> <x> <y>" for every
building of the current world (sorted), then "connections <n>".

    save_summary.py SLOT.sav
"""
import gzip
import json
import sys

with gzip.open(sys.argv[1], "rt", encoding="utf-8") as f:
    record = json.load(f)
if record.get("scenarioId"):
    print(f"scenario {record['scenarioId']}")
player = record["player"]
world = player["worlds"][player["currentWorldId"]]
workflow = world.get("workflow") or {}
lines = sorted(
    f"building {b['buildingDefId']} {b['x']} {b['y']}" for b in (workflow.get("buildings") or {}).values()
)
print("\n".join(lines))
print(f"connections {len(workflow.get('connections') or {})}")
