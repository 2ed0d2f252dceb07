"""Reads the resources that the shipped game data and mods define, so that a
new resource gets its icon by re-running scripts/media/resource-icons.

The game data use a small part of YAML: block mappings, block sequences,
plain or quoted scalars, flow sequences of plain scalars and comments. This
reader handles exactly that (Debian's Python has no YAML module by default)
and stops with the file and line on anything else rather than guess.
"""

import pathlib
import re


class YamlError(ValueError):
    pass


def _scalar(text, where):
    text = text.strip()
    if text.startswith("[") and text.endswith("]"):
        inner = text[1:-1].strip()
        return [_scalar(p, where) for p in inner.split(",")] if inner else []
    if len(text) >= 2 and text[0] == text[-1] and text[0] in "\"'":
        return text[1:-1]
    if text[:1] in ("{", "&", "*", "!", "|", ">"):
        raise YamlError(f"{where}: unsupported YAML form {text!r}")
    return text


def _strip_comment(line):
    # a '#' starts a comment at line start or after a blank, outside quotes
    quote = None
    for i, ch in enumerate(line):
        if quote:
            if ch == quote:
                quote = None
        elif ch in "\"'":
            quote = ch
        elif ch == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i].rstrip()
    return line.rstrip()


def parse(text, name="<yaml>"):
    lines = []
    for number, raw in enumerate(text.splitlines(), 1):
        line = _strip_comment(raw)
        if line.strip() and line.strip() != "---":
            if "\t" in line[:len(line) - len(line.lstrip())]:
                raise YamlError(f"{name}:{number}: tab in indentation")
            lines.append((len(line) - len(line.lstrip(" ")), line.strip(), f"{name}:{number}"))
    value, pos = _block(lines, 0, lines[0][0] if lines else 0)
    if pos != len(lines):
        raise YamlError(f"{lines[pos][2]}: unexpected indentation")
    return value


_KEY = re.compile(r'^("[^"]*"|\'[^\']*\'|[^\s:][^:]*?):(?:\s+(.*))?$')


def _block(lines, pos, indent):
    if pos >= len(lines):
        return None, pos
    if lines[pos][1].startswith("- ") or lines[pos][1] == "-":
        return _sequence(lines, pos, indent)
    return _mapping(lines, pos, indent)


def _mapping(lines, pos, indent):
    result = {}
    while pos < len(lines) and lines[pos][0] == indent:
        _, body, where = lines[pos]
        match = _KEY.match(body)
        if not match:
            raise YamlError(f"{where}: expected 'key: value', got {body!r}")
        key, rest = _scalar(match.group(1), where), match.group(2)
        pos += 1
        if rest:
            result[key] = _scalar(rest, where)
        elif pos < len(lines) and (lines[pos][0] > indent or
                                   (lines[pos][0] == indent and lines[pos][1].startswith("-"))):
            result[key], pos = _block(lines, pos, lines[pos][0])
        else:
            result[key] = None
    return result, pos


def _sequence(lines, pos, indent):
    result = []
    while pos < len(lines) and lines[pos][0] == indent and lines[pos][1].startswith("-"):
        _, body, where = lines[pos]
        rest = body[1:].strip()
        if not rest:
            item, pos = _block(lines, pos + 1, lines[pos + 1][0]) if pos + 1 < len(lines) else (None, pos + 1)
        elif _KEY.match(rest) and not rest.startswith(("\"", "'", "[")):
            # "- key: value" opens a mapping whose further keys sit under the first
            inner = indent + 1 + (len(body) - 1 - len(body[1:].lstrip()))
            lines[pos] = (inner, rest, where)
            item, pos = _mapping(lines, pos, inner)
        else:
            item, pos = _scalar(rest, where), pos + 1
        result.append(item)
    return result, pos


def config_files(root):
    """The configuration files of every shipped scenario and mod, in a fixed order."""
    root = pathlib.Path(root)
    return sorted(list(root.glob("resources/Data/*/Configs/*.yaml")) +
                  list(root.glob("resources/Mods/*/Configs/*.yaml")))


def _referenced_ids(node, found):
    """Resource ids named anywhere in a configuration (recipes, costs, collectors)."""
    if isinstance(node, dict):
        for key, value in node.items():
            if key == "resource_id" and isinstance(value, str):
                found.add(value)
            elif key == "available_resources" and isinstance(value, list):
                found.update(v for v in value if isinstance(v, str))
            else:
                _referenced_ids(value, found)
    elif isinstance(node, list):
        for value in node:
            _referenced_ids(value, found)


def resources(root):
    """Map of resource id to its definition (id, name, category, icon, ...),
    plus an empty definition for every id that the data name but no file
    defines. Later files override earlier ones, as a mod does."""
    defined, named = {}, set()
    for path in config_files(root):
        doc = parse(path.read_text(encoding="utf-8"), str(path.relative_to(root))) or {}
        for key, entry in (doc.get("resources") or {}).items():
            entry = dict(entry or {})
            entry.setdefault("id", key)
            defined[entry["id"]] = entry
        _referenced_ids(doc, named)
    for rid in named - defined.keys():
        defined[rid] = {"id": rid}
    return defined
