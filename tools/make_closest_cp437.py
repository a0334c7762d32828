#!/usr/bin/env python3
"""Writes console/src/closest_cp437_table.inc: for every character CP437 lacks,
the CP437 text that keeps it best.

Run by hand when the rules below change (the build does not run it):
    python3 tools/make_closest_cp437.py > console/src/closest_cp437_table.inc
It needs only Python's own unicodedata (whose Unicode version the table names).

A character CP437 has is kept (its Greek letters too: see KEEP_CP437_GREEK).
The form of any other, tried in this order:
1. The tables below: Cyrillic by BGN/PCGN romanisation (Russian 1947, with the
   Ukrainian, Belarusian, Serbian and Macedonian letters from their BGN/PCGN
   tables) written without diacritics, so Ж is Zh, Ё is E, and Е and Ё are Ye
   at the start of a word and after a vowel, й, ъ or ь (the table kAfter, which
   the decoder reads with the character typed before); Greek by ELOT 743,
   letter by letter, with υ after ο, α, ε, η (kAfter too): ου is ou, αυ av, ευ
   ev, ηυ iv, the form before a voiced sound, as the letter after is not typed
   yet; γγ stays gg.
   Latin letters Unicode does not decompose (ł, ø, đ, ı, þ ...); a few
   punctuation marks.
2. Unicode's canonical decomposition: a base letter and its marks become the
   CP437 letter with the same base and the most of its marks that CP437 has
   (of as many, the marks Unicode writes first: ễ is ê), else the base
   letter's own form (ő: the double acute is written as a diaeresis, ö, as
   Hungarian does where the double acute is missing; ř has no CP437 form with
   a caron, so r).
3. A letter "X WITH ..." that Unicode does not decompose: the form of letter X.
4. Unicode's compatibility decomposition, each part by these same rules
   (ﬁ is fi, Ａ is A, ½ stays CP437's own).
5. Nothing fits: no entry; the console writes its placeholder ■ (0xFE).
A form is at most four CP437 bytes and has no control byte.
"""
import itertools
import sys
import unicodedata as ud

PLACEHOLDER = None

# CP437's bytes 0x80-0xFF and the characters they show (0xFF: the no-break space).
CP437 = {bytes([b]).decode("cp437"): b for b in range(0x80, 0x100)}

# CP437 has seven Greek small letters and four capitals among its signs
# (α Γ π Σ σ τ Φ Θ Ω δ φ ε; ß stands for β too). Like every other character
# CP437 has, they are kept as those bytes, and the other Greek letters are
# romanised around them ("Σπύρος" is "Σpyros"). With False every Greek letter
# is romanised ("Spyros"), a name then readable in Latin letters alone.
KEEP_CP437_GREEK = True


def kept(ch):
    """Whether ch is stored as its own CP437 byte."""
    if ch not in CP437:
        return False
    return KEEP_CP437_GREEK or not ud.name(ch, "").startswith("GREEK ")

CYRILLIC = {
    # Russian (BGN/PCGN 1947), the medial forms: е is e, not ye.
    "А": "A", "Б": "B", "В": "V", "Г": "G", "Д": "D", "Е": "E", "Ё": "E", "Ж": "Zh",
    "З": "Z", "И": "I", "Й": "Y", "К": "K", "Л": "L", "М": "M", "Н": "N", "О": "O",
    "П": "P", "Р": "R", "С": "S", "Т": "T", "У": "U", "Ф": "F", "Х": "Kh", "Ц": "Ts",
    "Ч": "Ch", "Ш": "Sh", "Щ": "Shch", "Ъ": '"', "Ы": "Y", "Ь": "'", "Э": "E",
    "Ю": "Yu", "Я": "Ya",
    # Ukrainian and Belarusian letters of their own.
    "Ґ": "G", "Є": "Ye", "І": "I", "Ї": "Yi", "Ў": "W",
    # Serbian and Macedonian letters of their own, their Latin without diacritics.
    "Ђ": "Dj", "Ћ": "C", "Џ": "Dz", "Љ": "Lj", "Њ": "Nj", "Ј": "J", "Ѓ": "Gj",
    "Ќ": "Kj", "Ѕ": "Dz",
    # Letters of other Cyrillic alphabets that the names below do not reach.
    "Ә": "A", "Ө": "O", "Ү": "U", "Һ": "H",
}

GREEK = {
    # ELOT 743, letter by letter.
    "Α": "A", "Β": "V", "Γ": "G", "Δ": "D", "Ε": "E", "Ζ": "Z", "Η": "I", "Θ": "Th",
    "Ι": "I", "Κ": "K", "Λ": "L", "Μ": "M", "Ν": "N", "Ξ": "X", "Ο": "O", "Π": "P",
    "Ρ": "R", "Σ": "S", "Τ": "T", "Υ": "Y", "Φ": "F", "Χ": "Ch", "Ψ": "Ps", "Ω": "O",
    "ς": "s",
}

LATIN = {
    "ı": "i", "ĸ": "k", "Þ": "Th", "þ": "th", "Ð": "D", "ð": "d", "Ŋ": "N", "ŋ": "n",
    "Œ": "OE", "œ": "oe", "Ĳ": "IJ", "ĳ": "ij", "ſ": "s", "ẞ": "SS",
}

PUNCTUATION = {
    "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u2032": "'",
    "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u201f": '"', "\u2033": '"',
    "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "-",
    "\u2015": "-", "\u2212": "-", "\u2044": "/", "\u2215": "/", "\u00d7": "x",
    "\u2039": "<", "\u203a": ">", "\u00a6": "|", "\u2022": "\u2219", "\u20ac": "EUR",
    "\u00a9": "(C)", "\u00ae": "(R)",
    # Signs CP437 shows with a Greek letter's glyph.
    "\u2126": "\u03a9", "\u2211": "\u03a3", "\u2205": "\u03c6", "\u220a": "\u03b5",
}

# Marks written as another where CP437 lacks the letter: the double acute as
# a diaeresis (ő ö, ű ü).
MARK_AS = {"\u030b": "\u0308"}


def own(table, ch):
    """A table's form for ch, its lower case from the capital's entry."""
    if ch in table:
        return table[ch]
    upper = ch.upper()
    if len(upper) == 1 and upper != ch and upper in table:
        return table[upper].lower()
    return None


def in_cp437(text):
    return all(kept(c) or 0x20 <= ord(c) < 0x7F for c in text)


def form(ch, depth=0):
    """The CP437 text (as Unicode) kept for ch, or None."""
    if in_cp437(ch):
        return ch
    if depth > 4:
        return None
    for table in (CYRILLIC, GREEK, LATIN, PUNCTUATION):
        found = own(table, ch)
        if found is not None:
            return found
    name = ud.name(ch, "")
    cat = ud.category(ch)
    if not cat.startswith(("L", "N", "P", "S", "Z")):
        return None
    decomposition = ud.normalize("NFD", ch)
    if decomposition != ch:
        base, marks = decomposition[0], [MARK_AS.get(m, m) for m in decomposition[1:]]
        # The most marks first, and of as many, those Unicode writes first
        # (ễ: the circumflex, ê, before the tone).
        for k in range(len(marks), 0, -1):
            for some in itertools.combinations(marks, k):
                joined = ud.normalize("NFC", base + "".join(some))
                if len(joined) == 1 and kept(joined):
                    return joined
        return form(base, depth + 1)
    if " WITH " in name:
        base_name = name.split(" WITH ")[0]
        try:
            return form(ud.lookup(base_name), depth + 1)
        except KeyError:
            pass
    compat = ud.normalize("NFKD", ch)
    if compat != ch:
        parts = [form(c, depth + 1) for c in ud.normalize("NFKC", compat)]
        if all(p is not None for p in parts):
            return "".join(parts)
    return None


def cp437_bytes(text):
    out = bytes(CP437[c] if c in CP437 else ord(c) for c in text)
    assert all(0x20 <= b < 0x7F or 0x80 <= b for b in out), text
    return out


def ranges(predicate, limit=0x110000):
    out, start = [], None
    for cp in range(limit + 1):
        hit = cp < limit and predicate(cp)
        if hit and start is None:
            start = cp
        elif not hit and start is not None:
            out.append((start, cp - 1))
            start = None
    return out


def is_mark(cp):
    c = chr(cp)
    # Combining marks, variation selectors and emoji skin tones join the
    # character before them.
    return ud.category(c) in ("Mn", "Mc", "Me") or 0x1F3FB <= cp <= 0x1F3FF


def is_format(cp):
    # Invisible format characters (zero-width spaces and joiners, direction
    # marks, the soft hyphen); the zero-width joiner is the decoder's own.
    return ud.category(chr(cp)) == "Cf" and cp != 0x200D


STRUCTS = """
// The form of a character CP437 lacks, by code point.
struct Form {
  char32_t cp;
  char bytes[5];  // one to four CP437 bytes, then NUL
};

// A letter and a combining mark that Unicode joins into one letter, by
// letter and mark.
struct Pair {
  char32_t base;
  char32_t mark;
  char32_t joined;
};

// A letter whose form depends on the character typed before it, by that
// character and the letter.
struct After {
  char32_t before;
  char32_t cp;
  char letters[3];
};

// Code points from first to last, in order.
struct Range {
  char32_t first;
  char32_t last;
};

"""


def main():
    forms, too_long = [], 0
    for cp in range(0xA0, 0x10000):
        c = chr(cp)
        if 0xD800 <= cp < 0xE000 or kept(c) or is_mark(cp) or is_format(cp):
            continue
        f = form(c)
        if f is None:
            continue
        b = cp437_bytes(f)
        if len(b) > 4:
            too_long += 1
            continue
        forms.append((cp, b))
    pairs = []
    for cp in range(0xC0, 0x2000):
        c = chr(cp)
        d = ud.decomposition(c)
        if not d or d.startswith("<"):
            continue
        parts = [int(x, 16) for x in d.split()]
        # Only joins whose letter has a form: a mark on any other letter
        # changes nothing that is stored.
        if len(parts) == 2 and ud.normalize("NFC", chr(parts[0]) + chr(parts[1])) == c and form(c):
            pairs.append((parts[0], parts[1], cp))
    pairs.sort()
    after = []
    for before, vowel in (("ο", "u"), ("α", "v"), ("ε", "v"), ("η", "v")):
        for b in (before, before.upper()):
            for u in ("υ", "ύ", "Υ", "Ύ"):
                letter = vowel if u.islower() else vowel.upper()
                after.append((ord(b), ord(u), cp437_bytes(letter)))
    # BGN/PCGN's е and ё at the start of a word, after a vowel, й, ъ or ь:
    # ye (0: the first letter of an answer).
    starts = [0] + [ord(c) for c in " -'\"("]
    starts += [ord(c) for v in "аеёиоуыэюяйъь" for c in (v, v.upper())]
    for b in starts:
        for e in ("е", "ё", "Е", "Ё"):
            after.append((b, ord(e), cp437_bytes("ye" if e.islower() else "Ye")))
    after.sort()
    marks = ranges(is_mark)
    formats = ranges(is_format)

    w = sys.stdout.write
    w("// Generated by tools/make_closest_cp437.py from Unicode %s; do not edit.\n" % ud.unidata_version)
    w("// %d forms (%d longer than four bytes left out), %d joined pairs, %d mark ranges, "
      "%d format ranges.\n" % (len(forms), too_long, len(pairs), len(marks), len(formats)))
    w(STRUCTS)
    w("// clang-format off\n")
    w("constexpr std::array<Form, %d> kForms = {{\n" % len(forms))
    for cp, b in forms:
        text = "".join("\\x%02X" % x for x in b)
        w('    {0x%04X, "%s"},  // %s\n' % (cp, text, ud.name(chr(cp), "")))
    w("}};\n\n")
    w("constexpr std::array<Pair, %d> kPairs = {{\n" % len(pairs))
    for i in range(0, len(pairs), 4):
        w("    " + " ".join("{0x%04X, 0x%04X, 0x%04X}," % p for p in pairs[i:i + 4]) + "\n")
    w("}};\n\n")
    w("constexpr std::array<After, %d> kAfter = {{\n" % len(after))
    for b, u, f in after:
        w('    {0x%04X, 0x%04X, "%s"},\n' % (b, u, f.decode()))
    w("}};\n\n")
    for name, table in (("kMarks", marks), ("kFormats", formats)):
        w("constexpr std::array<Range, %d> %s = {{\n" % (len(table), name))
        for i in range(0, len(table), 6):
            w("    " + " ".join("{0x%04X, 0x%04X}," % r for r in table[i:i + 6]) + "\n")
        w("}};\n\n")
    w("// clang-format on\n")


main()
