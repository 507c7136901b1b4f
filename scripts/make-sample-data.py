#!/usr/bin/env python3
"""Makes the shipped sample catalogue and the window's logo.

Writes data/struktura.txt, the exercise pictures data/priklady/<chapter>/<exercise><A|B>.jpg,
the test headers data/A.bmp and data/B.bmp, and app/logo.bmp. Each of these files is replaced whole;
every other file, such as a teacher's own exercises in data/priklady, stays as it is. Needs
ImageMagick's convert and the DejaVu fonts (Debian's fonts-dejavu-core). The same inputs give the same
bytes on every run.

Run from anywhere: python3 scripts/make-sample-data.py [ROOT]
ROOT is the folder that holds data/ and app/ (default: this repository).
"""

import os
import subprocess
import sys
import tempfile

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
SANS = os.path.join(FONT_DIR, "DejaVuSans.ttf")
SANS_BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")
SERIF = os.path.join(FONT_DIR, "DejaVuSerif.ttf")
WIDTH = 1096

# Chapter lines in file order (deliberately not alphabetical): name and exercises.
# Each exercise: name, picture height, task text of variant A, task text of variant B.
CHAPTERS = [
    ("Rovnice", [
        ("r1", 160, "Řešte v R rovnici 3x − 7 = 2x + 5.", "Řešte v R rovnici 5x + 4 = 3x − 8."),
        ("r2", 220, "Řešte v R rovnici x² − 5x + 6 = 0.\nUrčete součet a součin kořenů.",
         "Řešte v R rovnici x² − 7x + 10 = 0.\nUrčete součet a součin kořenů."),
        ("r3", 300, "Řešte soustavu rovnic:\n    2x + y = 7\n    x − y = −1",
         "Řešte soustavu rovnic:\n    3x − y = 5\n    x + y = 7"),
        ("r4", 260, "Pro které hodnoty parametru p má rovnice\nx² + px + 4 = 0 dvojnásobný kořen?",
         "Pro které hodnoty parametru p má rovnice\nx² + px + 9 = 0 dvojnásobný kořen?"),
    ]),
    ("Funkce", [
        ("f1", 200, "Určete definiční obor funkce f(x) = √(4 − x).",
         "Určete definiční obor funkce f(x) = √(x + 3)."),
        ("f2", 400, "Načrtněte graf funkce f(x) = |x − 2| a určete její obor hodnot.",
         "Načrtněte graf funkce f(x) = |x + 1| a určete její obor hodnot."),
        ("f3", 300, "Rozhodněte, zda je funkce f(x) = x³ − x sudá, nebo lichá.",
         "Rozhodněte, zda je funkce f(x) = x⁴ + x² sudá, nebo lichá."),
        ("f4", 450, "Najděte lineární funkci, jejíž graf prochází body\nA[1; 3] a B[3; 7]. Načrtněte její graf.",
         "Najděte lineární funkci, jejíž graf prochází body\nA[−1; 2] a B[2; 8]. Načrtněte její graf."),
    ]),
    ("Výrazy", [
        ("v1", 140, "Zjednodušte výraz (a + 2)² − (a − 2)².", "Zjednodušte výraz (b + 3)² − (b − 3)²."),
        ("v2", 180, "Rozložte na součin: 4x² − 9y².", "Rozložte na součin: 25x² − 16y²."),
        ("v3", 240, "Určete, pro která x má výraz smysl, a zjednodušte:\n    (x² − 1) / (x + 1)",
         "Určete, pro která x má výraz smysl, a zjednodušte:\n    (x² − 4) / (x − 2)"),
    ]),
    ("Geometrie", [
        ("g1", 350, "Vypočtěte obsah trojúhelníku o stranách 5 cm, 12 cm a 13 cm.",
         "Vypočtěte obsah trojúhelníku o stranách 6 cm, 8 cm a 10 cm."),
        ("g2", 280, "Vypočtěte délku úhlopříčky čtverce o straně 7 cm.",
         "Vypočtěte délku úhlopříčky obdélníku 6 cm × 8 cm."),
        ("g3", 420, "Kruh má obvod 31,4 cm. Vypočtěte jeho obsah (π ≐ 3,14).",
         "Kruh má obsah 78,5 cm². Vypočtěte jeho obvod (π ≐ 3,14)."),
    ]),
    ("Posloupnosti", [
        ("p1", 180, "Určete desátý člen aritmetické posloupnosti 3, 7, 11, …",
         "Určete desátý člen aritmetické posloupnosti 5, 8, 11, …"),
        ("p2", 320, "Vypočtěte součet prvních šesti členů geometrické\nposloupnosti 2, 6, 18, …",
         "Vypočtěte součet prvních šesti členů geometrické\nposloupnosti 3, 6, 12, …"),
    ]),
]


def run(args):
    subprocess.run(args, check=True)


def convert():
    # The system's convert; a wrapper earlier on the PATH may stand in for it.
    return "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


def exercise_picture(path, chapter, name, variant, height, text):
    """A white sheet with a coloured title bar, the task text and ruled lines for the answer."""
    title = f"{chapter} – příklad {name} (varianta {variant})"
    lines_from = 60 + 40 * (text.count("\n") + 1) + 20
    ruled = []
    y = lines_from
    while y + 10 < height - 10:
        ruled += ["-draw", f"line 40,{y} {WIDTH - 40},{y}"]
        y += 40
    run([convert(), "-size", f"{WIDTH}x{height}", "xc:white",
         "-fill", "#dce6f5", "-draw", f"rectangle 0,0 {WIDTH - 1},44",
         "-fill", "#1f3c73", "-font", SANS_BOLD, "-pointsize", "24", "-annotate", "+20+31", title,
         "-fill", "black", "-font", SERIF, "-pointsize", "28", "-annotate", "+40+92", text,
         "-stroke", "#c8c8c8", "-strokewidth", "1", *ruled,
         "-stroke", "#1f3c73", "-fill", "none", "-draw", f"rectangle 0,0 {WIDTH - 1},{height - 1}",
         "-strip", "-type", "TrueColor", "-sampling-factor", "2x2", "-quality", "70",
         "JPEG:" + path])


def header_picture(path, variant, depth):
    """The head of a test sheet: name, class and date fields and the variant letter."""
    args = [convert(), "-size", f"{WIDTH}x100", "xc:white",
            "-fill", "black", "-font", SANS, "-pointsize", "22",
            "-annotate", "+10+40", "Jméno a příjmení: ______________________________",
            "-annotate", "+10+82", "Třída: ________      Datum: ______________",
            "-fill", "#1f3c73", "-draw", f"rectangle {WIDTH - 240},8 {WIDTH - 10},92",
            "-fill", "white", "-font", SANS_BOLD, "-pointsize", "30",
            "-annotate", f"+{WIDTH - 222}+62", f"Varianta {variant}",
            "-strip"]
    if depth == 8:
        args += ["-colors", "64", "-type", "Palette", "-compress", "None", "-define", "bmp:format=bmp3", "BMP3:" + path]
    else:
        args += ["-type", "TrueColor", "-compress", "None", "-define", "bmp:format=bmp3", "BMP3:" + path]
    run(args)


def logo_picture(path):
    """The window's 138 x 77 logo at 8 bits per pixel."""
    run([convert(), "-size", "138x77", "gradient:#2d5aa0-#1f3c73",
         "-fill", "white", "-draw", "polygon 6,14 20,14 30,50 40,14 54,14 37,64 23,64",
         "-font", SANS_BOLD, "-pointsize", "13", "-annotate", "+60+45", "Verdanto",
         "-strip", "-colors", "64", "-type", "Palette", "-compress", "None", "-define", "bmp:format=bmp3", "BMP3:" + path])


def replace_file(path, make):
    """Makes a file through make(temporary name) beside path, then renames it to path: a file of that
    name is replaced, and one that fails to be made leaves the old one."""
    fd, temporary = tempfile.mkstemp(prefix=".", suffix=".part", dir=os.path.dirname(path))
    os.close(fd)
    try:
        make(temporary)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)  # as a file that convert creates
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def write_catalogue(path):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for chapter, exercises in CHAPTERS:
            f.write(chapter + "=" + ",".join(e[0] for e in exercises) + "\n")


def bits_per_pixel(path):
    with open(path, "rb") as f:
        head = f.read(30)
    return int.from_bytes(head[28:30], "little")


def main():
    if len(sys.argv) > 2:
        sys.exit("usage: make-sample-data.py [ROOT]")
    root = sys.argv[1] if len(sys.argv) == 2 else REPOSITORY
    data = os.path.join(root, "data")
    if not os.path.exists(SANS):
        sys.exit("DejaVu fonts are missing (apt-get install fonts-dejavu-core)")
    os.makedirs(data, exist_ok=True)
    replace_file(os.path.join(data, "struktura.txt"), write_catalogue)
    for chapter, exercises in CHAPTERS:
        folder = os.path.join(data, "priklady", chapter)
        os.makedirs(folder, exist_ok=True)
        for name, height, text_a, text_b in exercises:
            for variant, text in (("A", text_a), ("B", text_b)):
                replace_file(os.path.join(folder, name + variant + ".jpg"),
                             lambda path: exercise_picture(path, chapter, name, variant, height, text))
    replace_file(os.path.join(data, "A.bmp"), lambda path: header_picture(path, "A", 8))
    replace_file(os.path.join(data, "B.bmp"), lambda path: header_picture(path, "B", 24))
    os.makedirs(os.path.join(root, "app"), exist_ok=True)
    logo = os.path.join(root, "app", "logo.bmp")
    replace_file(logo, logo_picture)
    for path, want in ((os.path.join(data, "A.bmp"), 8), (os.path.join(data, "B.bmp"), 24), (logo, 8)):
        if bits_per_pixel(path) != want:
            sys.exit(f"{path}: expected {want} bits per pixel, got {bits_per_pixel(path)}")


if __name__ == "__main__":
    main()
