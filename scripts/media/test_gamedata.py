"""The game-data reader behind the resource icons, and the icon file names it leads to.

Run from the repository root:  python3 -m unittest discover -s scripts/media -p 'test_*.py'
"""

import importlib.machinery
import importlib.util
import pathlib
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import gamedata  # noqa: E402


def load_script(name):
    path = pathlib.Path(__file__).resolve().parent / name
    loader = importlib.machinery.SourceFileLoader(name.replace("-", "_"), str(path))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


class ParseTest(unittest.TestCase):
    def test_forms_the_game_data_use(self):
        cases = [
            ("nested mappings", "a:\n  b:\n    c: 1\n  d: x\n", {"a": {"b": {"c": "1"}, "d": "x"}}),
            ("sequence of mappings under a key",
             "inputs:\n  - resource_id: coal\n    amount: 1\n  - resource_id: ore\n    amount: 2\nnext: y\n",
             {"inputs": [{"resource_id": "coal", "amount": "1"}, {"resource_id": "ore", "amount": "2"}], "next": "y"}),
            ("sequence at the key's own indentation", "list:\n- a\n- b\nafter: 1\n", {"list": ["a", "b"], "after": "1"}),
            ("flow sequences, empty too", "a: [x, y]\nb: []\n", {"a": ["x", "y"], "b": []}),
            ("quotes keep '#' and ': '", "c: \"#c08457\"\nd: 'a: b'  # note\n", {"c": "#c08457", "d": "a: b"}),
            ("comments, blank lines and an empty value", "# head\n\na:   # why\n  b: 1\nc:\n", {"a": {"b": "1"}, "c": None}),
            ("integer keys and UTF-8 text", "levels:\n  1:\n    name: 基础传送带\n", {"levels": {"1": {"name": "基础传送带"}}}),
        ]
        for name, text, want in cases:
            with self.subTest(name):
                self.assertEqual(gamedata.parse(text), want)

    def test_refuses_what_it_cannot_read(self):
        cases = [
            ("anchor", "a: &x 1\n"),
            ("block text", "a: |\n  text\n"),
            ("flow mapping", "a: {b: 1}\n"),
            ("tab indentation", "a:\n\tb: 1\n"),
            ("line without a key", "a: 1\njust words\n"),
            ("stray deeper line", "a: 1\n    b: 2\n"),
        ]
        for name, text in cases:
            with self.subTest(name), self.assertRaises(gamedata.YamlError) as caught:
                gamedata.parse(text, "f.yaml")
            self.assertIn("f.yaml:", str(caught.exception))


class ResourcesTest(unittest.TestCase):
    def test_defined_overridden_and_only_named_resources(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            base = root / "resources/Data/Base/Configs"
            mod = root / "resources/Mods/Extra/Configs"
            base.mkdir(parents=True)
            mod.mkdir(parents=True)
            (base / "01_resources.yaml").write_text(
                "resources:\n  ore:\n    name: Ore\n    icon: ore.png\n  plate:\n    id: plate\n    icon: plate.png\n")
            (base / "02_recipes.yaml").write_text(
                "recipes:\n  r:\n    inputs:\n      - resource_id: ore\n        amount: 1\n"
                "    outputs:\n      - resource_id: dust\n        amount: 1\n")
            (mod / "01_more.yaml").write_text(
                "resources:\n  plate:\n    icon: shiny_plate.png\nbuildings:\n  m:\n"
                "    collector_config:\n      available_resources: [sand]\n")
            got = gamedata.resources(root)
        self.assertEqual(sorted(got), ["dust", "ore", "plate", "sand"])
        self.assertEqual(got["ore"]["icon"], "ore.png")
        self.assertEqual(got["plate"], {"id": "plate", "icon": "shiny_plate.png"})  # the mod's entry wins
        self.assertEqual(got["dust"], {"id": "dust"})  # named by a recipe only: no icon of its own
        self.assertEqual(got["sand"], {"id": "sand"})


class IconFileTest(unittest.TestCase):
    def test_icon_names_become_plain_files_of_the_icon_folder(self):
        icons = load_script("resource-icons")
        self.assertEqual(icons.icon_file("ore", {"icon": "iron-ore_2.png"}), "iron-ore_2.png")
        self.assertEqual(icons.icon_file("ore", {}), "ore.png")  # the name the canvas falls back to
        for name in ("../x.png", "a/b.png", "/abs.png", ".hidden.png", "x.svg", "x.png\n"):
            with self.subTest(name), self.assertRaises(SystemExit):
                icons.icon_file("ore", {"icon": name})
        with self.assertRaises(SystemExit):
            icons.icon_file("../up", {})  # no icon and an id that is no file name

    def test_unknown_resources_get_a_drawing_of_their_category(self):
        icons = load_script("resource-icons")
        cases = [("titanium_ore", {"category": "矿石"}, "ore"), ("alloy", {"category": "基础材料"}, "plate"),
                 ("xeno_pack", {"category": "研究材料"}, "flask"), ("mystery", {}, "badge"),
                 ("iron_ore", {"category": "whatever"}, "ore")]
        for rid, definition, kind in cases:
            with self.subTest(rid):
                self.assertEqual(icons.style_for(rid, definition)[0], kind)
        # an id that starts with markup still gives well-formed SVG
        svg = icons.icon_svg("<b>&", {})
        ET.fromstring(svg)
        self.assertIn(">?</text>", svg)


if __name__ == "__main__":
    unittest.main()
