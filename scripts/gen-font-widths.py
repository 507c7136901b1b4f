#!/usr/bin/env python3
"""Writes pdf/PdfFontWidths.inc: the width tables of the twelve standard Type 1 faces.

Each table holds the advance widths of the codes 32..255 in WinAnsiEncoding, in thousandths
of the text size. The widths come from the AFM files of the URW base 35 fonts (Debian package
fonts-urw-base35), which are metric-compatible with Adobe's Courier, Helvetica and Times.

The output is committed; the build never runs this script.

    scripts/gen-font-widths.py [--afm-dir DIR] [--output FILE]
"""

import argparse
import os
import sys

FIRST_CODE = 32
LAST_CODE = 255

# Glyph names of WinAnsiEncoding for the codes 32..255; None where the code has no glyph.
WIN_ANSI = {
    32: "space", 33: "exclam", 34: "quotedbl", 35: "numbersign", 36: "dollar", 37: "percent",
    38: "ampersand", 39: "quotesingle", 40: "parenleft", 41: "parenright", 42: "asterisk",
    43: "plus", 44: "comma", 45: "hyphen", 46: "period", 47: "slash",
    48: "zero", 49: "one", 50: "two", 51: "three", 52: "four", 53: "five", 54: "six",
    55: "seven", 56: "eight", 57: "nine", 58: "colon", 59: "semicolon", 60: "less",
    61: "equal", 62: "greater", 63: "question", 64: "at",
    91: "bracketleft", 92: "backslash", 93: "bracketright", 94: "asciicircum",
    95: "underscore", 96: "grave",
    123: "braceleft", 124: "bar", 125: "braceright", 126: "asciitilde", 127: None,
    128: "Euro", 129: None, 130: "quotesinglbase", 131: "florin", 132: "quotedblbase",
    133: "ellipsis", 134: "dagger", 135: "daggerdbl", 136: "circumflex", 137: "perthousand",
    138: "Scaron", 139: "guilsinglleft", 140: "OE", 141: None, 142: "Zcaron", 143: None,
    144: None, 145: "quoteleft", 146: "quoteright", 147: "quotedblleft",
    148: "quotedblright", 149: "bullet", 150: "endash", 151: "emdash", 152: "tilde",
    153: "trademark", 154: "scaron", 155: "guilsinglright", 156: "oe", 157: None,
    158: "zcaron", 159: "Ydieresis", 160: "space", 161: "exclamdown", 162: "cent",
    163: "sterling", 164: "currency", 165: "yen", 166: "brokenbar", 167: "section",
    168: "dieresis", 169: "copyright", 170: "ordfeminine", 171: "guillemotleft",
    172: "logicalnot", 173: "hyphen", 174: "registered", 175: "macron", 176: "degree",
    177: "plusminus", 178: "twosuperior", 179: "threesuperior", 180: "acute", 181: "mu",
    182: "paragraph", 183: "periodcentered", 184: "cedilla", 185: "onesuperior",
    186: "ordmasculine", 187: "guillemotright", 188: "onequarter", 189: "onehalf",
    190: "threequarters", 191: "questiondown",
    192: "Agrave", 193: "Aacute", 194: "Acircumflex", 195: "Atilde", 196: "Adieresis",
    197: "Aring", 198: "AE", 199: "Ccedilla", 200: "Egrave", 201: "Eacute",
    202: "Ecircumflex", 203: "Edieresis", 204: "Igrave", 205: "Iacute", 206: "Icircumflex",
    207: "Idieresis", 208: "Eth", 209: "Ntilde", 210: "Ograve", 211: "Oacute",
    212: "Ocircumflex", 213: "Otilde", 214: "Odieresis", 215: "multiply", 216: "Oslash",
    217: "Ugrave", 218: "Uacute", 219: "Ucircumflex", 220: "Udieresis", 221: "Yacute",
    222: "Thorn", 223: "germandbls",
    224: "agrave", 225: "aacute", 226: "acircumflex", 227: "atilde", 228: "adieresis",
    229: "aring", 230: "ae", 231: "ccedilla", 232: "egrave", 233: "eacute",
    234: "ecircumflex", 235: "edieresis", 236: "igrave", 237: "iacute", 238: "icircumflex",
    239: "idieresis", 240: "eth", 241: "ntilde", 242: "ograve", 243: "oacute",
    244: "ocircumflex", 245: "otilde", 246: "odieresis", 247: "divide", 248: "oslash",
    249: "ugrave", 250: "uacute", 251: "ucircumflex", 252: "udieresis", 253: "yacute",
    254: "thorn", 255: "ydieresis",
}
for _c in range(65, 91):
    WIN_ANSI[_c] = chr(_c)
    WIN_ANSI[_c + 32] = chr(_c + 32)

# Codes whose width the proportional faces set to 0: the unused codes, the no-break space
# and the soft hyphen.
ZERO_CODES = (127, 129, 141, 143, 144, 157, 160, 173)
EURO_CODE = 128  # measured as wide as a digit

# (table name, AFM file or None for the fixed-pitch faces)
TABLES = [
    ("FIXED_WIDTH_W_ARRAY", None),
    ("FIXED_WIDTH_BOLD_W_ARRAY", None),
    ("FIXED_WIDTH_ITALIC_W_ARRAY", None),
    ("FIXED_WIDTH_BOLDITALIC_W_ARRAY", None),
    ("ARIAL_W_ARRAY", "NimbusSans-Regular.afm"),
    ("ARIAL_BOLD_W_ARRAY", "NimbusSans-Bold.afm"),
    ("ARIAL_ITALIC_W_ARRAY", "NimbusSans-Regular.afm"),  # the oblique keeps the upright widths
    ("ARIAL_BOLDITALIC_W_ARRAY", "NimbusSans-Bold.afm"),
    ("TIMES_ROMAN_W_ARRAY", "NimbusRoman-Regular.afm"),
    ("TIMES_BOLD_W_ARRAY", "NimbusRoman-Bold.afm"),
    ("TIMES_ITALIC_W_ARRAY", "NimbusRoman-Italic.afm"),
    ("TIMES_BOLDITALIC_W_ARRAY", "NimbusRoman-BoldItalic.afm"),
]
# The fixed-pitch AFMs, checked to hold 600 for every glyph that the tables use.
COURIER_AFMS = ["NimbusMonoPS-Regular.afm", "NimbusMonoPS-Bold.afm",
                "NimbusMonoPS-Italic.afm", "NimbusMonoPS-BoldItalic.afm"]
COURIER_WIDTH = 600

# Reference values of Adobe's metrics: codes 32..47, then code 65 and code 255.
# Where the URW metrics differ, these values are written and the difference is reported.
REFERENCE = {
    "ARIAL_W_ARRAY": [278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
                      667, 500],
    "ARIAL_BOLD_W_ARRAY": [278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278,
                           278, 722, 556],
    "TIMES_ROMAN_W_ARRAY": [250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250,
                            278, 722, 500],
    "TIMES_BOLD_W_ARRAY": [250, 333, 555, 500, 500, 1000, 833, 278, 333, 333, 500, 570, 250, 333, 250,
                           278, 722, 500],
    "TIMES_ITALIC_W_ARRAY": [250, 333, 420, 500, 500, 833, 778, 214, 333, 333, 500, 675, 250, 333, 250,
                             278, 611, 444],
    "TIMES_BOLDITALIC_W_ARRAY": [250, 389, 555, 500, 500, 833, 778, 278, 333, 333, 500, 570, 250, 333,
                                 250, 278, 667, 444],
}
REFERENCE["ARIAL_ITALIC_W_ARRAY"] = REFERENCE["ARIAL_W_ARRAY"]
REFERENCE["ARIAL_BOLDITALIC_W_ARRAY"] = REFERENCE["ARIAL_BOLD_W_ARRAY"]
REFERENCE_CODES = list(range(32, 48)) + [65, 255]


def read_afm_widths(path):
    """Glyph name -> advance width of every character metric line of an AFM file."""
    widths = {}
    in_metrics = False
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if line.startswith("StartCharMetrics"):
                in_metrics = True
                continue
            if line.startswith("EndCharMetrics"):
                break
            if not in_metrics or not line:
                continue
            fields = {}
            for part in line.split(";"):
                words = part.split()
                if len(words) >= 2:
                    fields[words[0]] = words[1]
            if "N" in fields and "WX" in fields:
                widths.setdefault(fields["N"], int(round(float(fields["WX"]))))
    return widths


def proportional_table(afm_widths, afm_name):
    table = []
    for code in range(FIRST_CODE, LAST_CODE + 1):
        if code in ZERO_CODES:
            table.append(0)
        elif code == EURO_CODE:
            table.append(afm_widths["zero"])
        else:
            glyph = WIN_ANSI[code]
            if glyph not in afm_widths:
                sys.exit(f"{afm_name}: no glyph {glyph} for code {code}")
            table.append(afm_widths[glyph])
    return table


def check_courier(afm_dir, notes):
    for afm in COURIER_AFMS:
        widths = read_afm_widths(os.path.join(afm_dir, afm))
        for code in range(FIRST_CODE, LAST_CODE + 1):
            glyph = WIN_ANSI[code]
            if glyph is not None and widths.get(glyph) != COURIER_WIDTH:
                notes.append(f"{afm}: {glyph} (code {code}) is {widths.get(glyph)}, written as 600")


def apply_reference(name, table, notes):
    for value, code in zip(REFERENCE[name], REFERENCE_CODES):
        k = code - FIRST_CODE
        if table[k] != value:
            notes.append(f"{name}: code {code} is {table[k]} in the AFM, written as {value}")
            table[k] = value


def format_table(name, table):
    lines = [f"constexpr std::array<int32_t, {len(table)}> {name} = {{"]
    for row in range(0, len(table), 16):
        values = ", ".join(str(v) for v in table[row:row + 16])
        lines.append(f"    {values}, // {FIRST_CODE + row}")
    lines.append("};")
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--afm-dir", default="/usr/share/fonts/type1/urw-base35")
    parser.add_argument("--output", default=os.path.join(here, "..", "pdf", "PdfFontWidths.inc"))
    args = parser.parse_args()

    notes = []
    check_courier(args.afm_dir, notes)
    blocks = []
    for name, afm in TABLES:
        if afm is None:
            table = [COURIER_WIDTH] * (LAST_CODE - FIRST_CODE + 1)
        else:
            table = proportional_table(read_afm_widths(os.path.join(args.afm_dir, afm)), afm)
            apply_reference(name, table, notes)
        blocks.append(format_table(name, table))

    header = [
        "// Widths of the codes 32..255 (WinAnsiEncoding) of the twelve standard Type 1 faces, in",
        "// thousandths of the text size. Generated by scripts/gen-font-widths.py from the URW base 35",
        "// AFM files; do not edit by hand.",
        "// Each row lists 16 codes; the comment names the first.",
        "",
    ]
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(header) + "\n" + "\n\n".join(blocks) + "\n")
    for note in notes:
        print(note, file=sys.stderr)
    print(f"wrote {os.path.normpath(args.output)}", file=sys.stderr)


if __name__ == "__main__":
    main()
