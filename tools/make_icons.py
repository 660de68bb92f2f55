#!/usr/bin/env python3
"""Writes the program's icon set into resources/icons/ (SVG, one consistent flat style on a
32-unit grid) and the list of files into resources/icons.qrc. Run again to remake them."""
import os
import sys

BLUE, DBLUE, GREEN, RED, ORANGE, GRAY, DGRAY, YELLOW, WHITE = (
    "#2f6db5", "#1f4f8a", "#3a9a4a", "#c94a3a", "#e08a1e", "#6b7480", "#3d434b", "#f2c230", "#ffffff")


def svg(body, size=32):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 32 32">'
            f'{body}</svg>\n')


def envelope(x, y, w, h, fill=WHITE, stroke=DGRAY, sw=1.6):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="1.5" fill="{fill}" stroke="{stroke}" stroke-width="{sw}"/>'
            f'<path d="M{x} {y} L{x + w / 2} {y + h * 0.55} L{x + w} {y}" fill="none" stroke="{stroke}" '
            f'stroke-width="{sw}" stroke-linejoin="round"/>')


def folder(color, open_=False):
    back = f'<path d="M3 8 h9 l2.5 3 H29 v15 a1.5 1.5 0 0 1 -1.5 1.5 H4.5 A1.5 1.5 0 0 1 3 26 Z" fill="{color}" stroke="{DGRAY}" stroke-width="1.2"/>'
    if not open_:
        return back + f'<rect x="3" y="12.5" width="26" height="15" rx="1.5" fill="{color}" stroke="{DGRAY}" stroke-width="1.2" opacity="0.9"/>'
    return back + f'<path d="M7 14 H31 L27 27.5 H3 Z" fill="#f6d37a" stroke="{DGRAY}" stroke-width="1.2" stroke-linejoin="round"/>'


def app_icon(color, accent):
    return svg(f'<rect x="1" y="1" width="30" height="30" rx="6" fill="{color}"/>'
               + envelope(6, 6, 17, 12, fill="#dfe8f5", stroke=DBLUE, sw=1.4)
               + envelope(10, 12, 17, 12, fill=WHITE, stroke=DBLUE, sw=1.4)
               + f'<circle cx="25" cy="25" r="5" fill="{accent}" stroke="{WHITE}" stroke-width="1.4"/>'
               + f'<path d="M22.6 25 l1.8 1.8 l3.2 -3.4" fill="none" stroke="{WHITE}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>')


ICONS = {
    "tavix": app_icon(BLUE, GREEN),
    "about-alt": app_icon(ORANGE, BLUE),
    "scan": svg(envelope(3, 6, 18, 13) + f'<circle cx="20" cy="19" r="6" fill="#e8f0fb" fill-opacity="0.8" stroke="{BLUE}" stroke-width="2.4"/>'
                f'<path d="M24.5 23.5 L29 28" stroke="{BLUE}" stroke-width="3.2" stroke-linecap="round"/>'),
    "profile": svg(f'<circle cx="16" cy="11" r="6" fill="{BLUE}"/><path d="M5 28 a11 9 0 0 1 22 0 Z" fill="{BLUE}"/>'),
    "profile-add": svg(f'<circle cx="13" cy="11" r="6" fill="{BLUE}"/><path d="M2 28 a11 9 0 0 1 22 0 Z" fill="{BLUE}"/>'
                       f'<circle cx="25" cy="22" r="6" fill="{GREEN}"/><path d="M25 18.5 v7 M21.5 22 h7" stroke="{WHITE}" stroke-width="2" stroke-linecap="round"/>'),
    "log": svg(f'<path d="M7 3 H21 L26 8 V29 H7 Z" fill="{WHITE}" stroke="{DGRAY}" stroke-width="1.6" stroke-linejoin="round"/>'
               f'<path d="M21 3 V8 H26" fill="none" stroke="{DGRAY}" stroke-width="1.6"/>'
               + "".join(f'<path d="M10.5 {y} H{x}" stroke="{GRAY}" stroke-width="1.6" stroke-linecap="round"/>' for y, x in
                         ((12, 22.5), (16, 22.5), (20, 19), (24, 22.5)))),
    "display": svg(f'<rect x="3" y="4" width="26" height="24" rx="2" fill="{WHITE}" stroke="{DGRAY}" stroke-width="1.6"/>'
                   f'<rect x="3" y="4" width="26" height="5" rx="2" fill="{BLUE}"/>'
                   + "".join(f'<path d="M7 {y} H25" stroke="{GRAY}" stroke-width="1.6" stroke-linecap="round"/>' for y in (14, 18.5, 23))),
    "select": svg(f'<rect x="3" y="4" width="26" height="24" rx="2" fill="{WHITE}" stroke="{DGRAY}" stroke-width="1.6"/>'
                  f'<rect x="5" y="12" width="22" height="5" fill="#cfe0f5"/>'
                  f'<path d="M7 9 H25 M7 14.5 H25 M7 20 H25 M7 24.5 H20" stroke="{GRAY}" stroke-width="1.4" stroke-linecap="round"/>'),
    "wipe": svg(f'<path d="M8 10 H24 L22.5 28 H9.5 Z" fill="#f3d2cd" stroke="{RED}" stroke-width="1.8" stroke-linejoin="round"/>'
                f'<path d="M5 8 H27 M13 8 V5 H19 V8" fill="none" stroke="{RED}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'
                f'<path d="M13 13 V25 M16 13 V25 M19 13 V25" stroke="{RED}" stroke-width="1.5" stroke-linecap="round"/>'),
    "view": svg(f'<path d="M2 16 C7 8 25 8 30 16 C25 24 7 24 2 16 Z" fill="{WHITE}" stroke="{DGRAY}" stroke-width="1.8"/>'
                f'<circle cx="16" cy="16" r="5" fill="{BLUE}"/><circle cx="17.5" cy="14.5" r="1.6" fill="{WHITE}"/>'),
    "settings": svg(f'<g transform="translate(16 16)">'
                    + "".join(f'<rect x="-2.6" y="-14" width="5.2" height="7" rx="1" fill="{GRAY}" transform="rotate({a})"/>' for a in range(0, 360, 45))
                    + f'<circle r="9.5" fill="{GRAY}"/><circle r="4" fill="{WHITE}"/></g>'),
    "settings-misc": svg("".join(f'<path d="M5 {y} H27" stroke="{GRAY}" stroke-width="2.2" stroke-linecap="round"/>'
                                 f'<circle cx="{x}" cy="{y}" r="3.5" fill="{BLUE}" stroke="{WHITE}" stroke-width="1.2"/>' for y, x in ((8, 11), (16, 21), (24, 14)))),
    "method-standard": svg(envelope(3, 7, 26, 18, fill=WHITE, stroke=BLUE, sw=1.8)
                           + f'<path d="M8 20 H24 M8 22.5 H20" stroke="{GRAY}" stroke-width="1.3" stroke-linecap="round"/>'
                           f'<circle cx="25" cy="23" r="5.5" fill="{BLUE}"/><path d="M22.3 21.6 H27.7 M22.3 24.4 H27.7" stroke="{WHITE}" stroke-width="1.6" stroke-linecap="round"/>'),
    "method-light": svg(envelope(3, 7, 26, 18, fill=WHITE, stroke=ORANGE, sw=1.8)
                        + f'<circle cx="25" cy="23" r="5.5" fill="{ORANGE}"/><path d="M26 19.5 L23 23.5 H26 L24 26.8" fill="none" stroke="{WHITE}" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>'),
    "server": svg("".join(f'<rect x="5" y="{y}" width="22" height="7" rx="1.5" fill="{GRAY}"/><circle cx="9" cy="{y + 3.5}" r="1.3" fill="#8fe08f"/>'
                          f'<path d="M13 {y + 3.5} H23" stroke="{WHITE}" stroke-width="1.2"/>' for y in (4, 12.5))
                  + f'<circle cx="22" cy="25" r="6" fill="{RED}"/><path d="M19.5 22.5 L24.5 27.5 M24.5 22.5 L19.5 27.5" stroke="{WHITE}" stroke-width="1.8" stroke-linecap="round"/>'),
    "server-button": svg(f'<circle cx="16" cy="16" r="15" fill="{DGRAY}"/><circle cx="16" cy="16" r="13.5" fill="{GRAY}"/>'
                         + "".join(f'<rect x="9" y="{y}" width="14" height="5" rx="1" fill="{WHITE}"/><circle cx="11.5" cy="{y + 2.5}" r="1" fill="{GREEN}"/>' for y in (8.5, 14.5))
                         + f'<path d="M12 23 L20 23" stroke="{WHITE}" stroke-width="1.8" stroke-linecap="round"/>'),
    "menu-button": svg(f'<circle cx="16" cy="16" r="15" fill="{DBLUE}"/><circle cx="16" cy="16" r="13.5" fill="{BLUE}"/>'
                       + "".join(f'<path d="M10 {y} H22" stroke="{WHITE}" stroke-width="2.2" stroke-linecap="round"/>' for y in (11, 16, 21))),
    "originals": svg(envelope(3, 8, 22, 16) + f'<path d="M24 14 l2 4.2 4.6 0.6 -3.4 3.2 0.9 4.6 -4.1 -2.3 -4.1 2.3 0.9 -4.6 -3.4 -3.2 4.6 -0.6 Z" fill="{YELLOW}" stroke="{ORANGE}" stroke-width="1" stroke-linejoin="round"/>'),
    "filter": svg(f'<path d="M3 5 H29 L19 17 V27 L13 24 V17 Z" fill="{BLUE}" stroke="{DBLUE}" stroke-width="1.4" stroke-linejoin="round"/>'),
    "schedule": svg(f'<rect x="3" y="6" width="26" height="23" rx="2" fill="{WHITE}" stroke="{DGRAY}" stroke-width="1.6"/>'
                    f'<rect x="3" y="6" width="26" height="6" rx="2" fill="{RED}"/><path d="M9 3.5 V8.5 M23 3.5 V8.5" stroke="{DGRAY}" stroke-width="2" stroke-linecap="round"/>'
                    + "".join(f'<rect x="{x}" y="{y}" width="3.5" height="3" fill="{GRAY}"/>' for x in (7, 12.5, 18, 23.5) for y in (15.5, 21))),
    "exit": svg(f'<path d="M5 4 H19 V28 H5 Z" fill="#d9dde3" stroke="{DGRAY}" stroke-width="1.6" stroke-linejoin="round"/>'
                f'<path d="M14 16 H29 M24 11 L29 16 L24 21" fill="none" stroke="{RED}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>'),
    "menu": svg(f'<rect x="3" y="4" width="26" height="24" rx="2" fill="{WHITE}" stroke="{DGRAY}" stroke-width="1.6"/>'
                f'<rect x="3" y="4" width="26" height="6" rx="2" fill="{BLUE}"/><path d="M7 15 H17 M7 19.5 H17 M7 24 H17" stroke="{GRAY}" stroke-width="1.6" stroke-linecap="round"/>'),
    "bug": svg(f'<ellipse cx="16" cy="18" rx="7" ry="9" fill="{RED}"/><circle cx="16" cy="8" r="4" fill="{DGRAY}"/>'
               f'<path d="M16 10 V27 M9 14 L4 11 M9 19 H3 M9 24 L4 27 M23 14 L28 11 M23 19 H29 M23 24 L28 27" stroke="{DGRAY}" stroke-width="1.6" stroke-linecap="round"/>'),
    "feature": svg(f'<path d="M16 3 a9 9 0 0 1 5 16.5 V23 H11 V19.5 A9 9 0 0 1 16 3 Z" fill="{YELLOW}" stroke="{ORANGE}" stroke-width="1.6"/>'
                   f'<path d="M11.5 25.5 H20.5 M12.5 28.5 H19.5" stroke="{DGRAY}" stroke-width="1.8" stroke-linecap="round"/>'),
    "sort": svg(f'<path d="M10 4 V27 M5 10 L10 4 L15 10" fill="none" stroke="{BLUE}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>'
                f'<path d="M22 5 V28 M17 22 L22 28 L27 22" fill="none" stroke="{GRAY}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>'),
    "sort-up": svg(f'<path d="M16 8 L26 22 H6 Z" fill="{GRAY}"/>'),
    "sort-down": svg(f'<path d="M16 24 L26 10 H6 Z" fill="{GRAY}"/>'),
    "transfer": svg(folder("#f0c85a")
                    + f'<path d="M4 6 H14 M10 2.5 L14 6 L10 9.5" fill="none" stroke="{GREEN}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round" transform="translate(8 10)"/>'),
    "undo": svg(f'<path d="M9 12 H20 a7 7 0 0 1 0 14 H12" fill="none" stroke="{BLUE}" stroke-width="2.8" stroke-linecap="round"/>'
                f'<path d="M13 6 L7 12 L13 18" fill="none" stroke="{BLUE}" stroke-width="2.8" stroke-linecap="round" stroke-linejoin="round"/>'),
    "submenu": svg(f'<rect x="5" y="5" width="22" height="22" rx="3" fill="#e4e9f0" stroke="{GRAY}" stroke-width="1.4"/>'
                   f'<path d="M13 10 L19 16 L13 22" fill="none" stroke="{DGRAY}" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>'),
    "account-closed": svg(f'<path d="M3 17 L7 7 H25 L29 17 V27 H3 Z" fill="#cfd8e4" stroke="{DGRAY}" stroke-width="1.5" stroke-linejoin="round"/>'
                          f'<path d="M3 17 H11 a5 4 0 0 0 10 0 H29" fill="none" stroke="{DGRAY}" stroke-width="1.5"/>'),
    "account-open": svg(f'<path d="M3 17 L7 7 H25 L29 17 V27 H3 Z" fill="#cfe0f5" stroke="{DBLUE}" stroke-width="1.5" stroke-linejoin="round"/>'
                        + envelope(9, 4, 14, 9, fill=WHITE, stroke=DBLUE, sw=1.2)
                        + f'<path d="M3 17 H11 a5 4 0 0 0 10 0 H29" fill="none" stroke="{DBLUE}" stroke-width="1.5"/>'),
    "folder-closed": svg(folder("#f0c85a")),
    "folder-open": svg(folder("#f0c85a", True)),
    "mailfolder": svg(envelope(3, 7, 26, 18, fill=WHITE, stroke=DBLUE, sw=1.8)),
    "mailfolder-destination": svg(envelope(3, 7, 22, 16, fill=WHITE, stroke=DBLUE, sw=1.8)
                                  + f'<circle cx="24" cy="23" r="6.5" fill="{GREEN}"/><path d="M20.5 23 H27 M24.5 20 L27.5 23 L24.5 26" fill="none" stroke="{WHITE}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>'),
    "warning": svg(f'<path d="M16 2.5 L30 28 H2 Z" fill="{YELLOW}" stroke="{ORANGE}" stroke-width="1.6" stroke-linejoin="round"/>'
                   f'<path d="M16 11 V19.5" stroke="{DGRAY}" stroke-width="3" stroke-linecap="round"/><circle cx="16" cy="24" r="1.8" fill="{DGRAY}"/>'),
    "question": svg(f'<circle cx="16" cy="16" r="14" fill="{BLUE}"/><path d="M11.5 12 a4.5 4.5 0 1 1 6.5 4 c-1.5 0.8 -2 1.6 -2 3.2" fill="none" stroke="{WHITE}" stroke-width="2.8" stroke-linecap="round"/>'
                    f'<circle cx="16" cy="24" r="1.9" fill="{WHITE}"/>'),
}


def main(root):
    folder_path = os.path.join(root, "resources", "icons")
    os.makedirs(folder_path, exist_ok=True)
    for name, text in sorted(ICONS.items()):
        with open(os.path.join(folder_path, name + ".svg"), "w") as out:
            out.write(text)
    with open(os.path.join(root, "resources", "icons.qrc"), "w") as out:
        out.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/">\n')
        for name in sorted(ICONS):
            out.write(f"  <file>icons/{name}.svg</file>\n")
        out.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
