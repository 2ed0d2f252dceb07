"""The Veltrafab emblem as SVG text: a copper-ringed dark badge, an amber gear
and a teal conveyor arrow running under it. The page images and the program
icons all come from here so that they stay one mark.

Not run by itself: scripts/media/page-images and scripts/media/program-icons
import it.
"""

import math
import subprocess

BG_DARK = "#12161f"
BG = "#1a1f2b"
AMBER = "#d9824a"
AMBER_LIGHT = "#fca503"
COPPER = "#c08457"
TEAL = "#4fc3f7"


def gear_path(cx, cy, outer, inner, teeth, hole):
    """A gear outline with trapezoid teeth, and a round hole (even-odd fill)."""
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = i * step - math.pi / 2
        # root, rise, top, top, fall: the tooth top is narrower than its root
        for frac, r in ((0.0, inner), (0.12, outer), (0.38, outer), (0.5, inner)):
            t = a + frac * step
            pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
        # the gap between teeth follows the root circle
        t = a + 0.75 * step
        pts.append((cx + inner * math.cos(t), cy + inner * math.sin(t)))
    d = "M" + " L".join(f"{x:.2f},{y:.2f}" for x, y in pts) + " Z"
    d += (f" M{cx + hole:.2f},{cy:.2f} A{hole},{hole} 0 1,0 {cx - hole:.2f},{cy:.2f}"
          f" A{hole},{hole} 0 1,0 {cx + hole:.2f},{cy:.2f} Z")
    return d


def emblem_svg(size):
    """The full emblem on a 400-unit canvas, rendered at size x size pixels."""
    gear = gear_path(200, 172, 112, 92, 12, 38)
    rollers = "".join(
        f'<circle cx="{x}" cy="306" r="7" fill="{BG_DARK}" stroke="{COPPER}" stroke-width="3"/>'
        for x in range(106, 267, 40))
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 400 400">
  <defs>
    <radialGradient id="badge" cx="50%" cy="40%" r="60%">
      <stop offset="0" stop-color="#252c3b"/>
      <stop offset="1" stop-color="{BG_DARK}"/>
    </radialGradient>
    <linearGradient id="gear" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{AMBER_LIGHT}"/>
      <stop offset="1" stop-color="{AMBER}"/>
    </linearGradient>
  </defs>
  <circle cx="200" cy="200" r="188" fill="url(#badge)" stroke="{COPPER}" stroke-width="10"/>
  <circle cx="200" cy="200" r="172" fill="none" stroke="{COPPER}" stroke-opacity="0.35" stroke-width="2"/>
  <path d="{gear}" fill="url(#gear)" fill-rule="evenodd" stroke="#7a4420" stroke-width="3"/>
  <circle cx="200" cy="172" r="20" fill="none" stroke="#7a4420" stroke-width="6"/>
  <rect x="78" y="286" width="216" height="40" rx="20" fill="{BG}" stroke="{TEAL}" stroke-width="6"/>
  {rollers}
  <path d="M286,266 L338,306 L286,346 Z" fill="{TEAL}" stroke="{TEAL}" stroke-width="6" stroke-linejoin="round"/>
</svg>
"""


def mark_svg(size):
    """The emblem simplified for small sizes (page icon, small program icons):
    gear and arrow only, with strokes thick enough to survive 16 pixels."""
    gear = gear_path(16, 12.5, 10, 7.8, 8, 3.4)
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 32 32">
  <rect x="0.5" y="0.5" width="31" height="31" rx="7" fill="{BG_DARK}" stroke="{COPPER}"/>
  <path d="{gear}" fill="{AMBER}" fill-rule="evenodd"/>
  <path d="M5,26 H21" stroke="{TEAL}" stroke-width="3" stroke-linecap="round"/>
  <path d="M20,21.5 L27.5,26 L20,30.5 Z" fill="{TEAL}"/>
</svg>
"""


def render(svg_text, out_path, size):
    """SVG text to an RGBA PNG of size x size through rsvg-convert."""
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png",
                    "-o", str(out_path)], input=svg_text.encode(), check=True)
