#!/usr/bin/env python3
"""Writes the English of the catalogue (i18n/velkid_en.ts) as a C++ table for the output layer.

  english_catalogue.py TS_FILE OUTPUT_FILE

velkid-cli and the Python module speak English without Qt: the build turns the one home of the
English, the .ts file, into an array of {context, source, English} entries ordered by context,
then source, byte for byte (as std::strcmp orders them), which output/wording.cpp searches.
Qt's own contexts (QLineEdit, ...) and entries without a finished translation are left out: a
text not found reads as its source. The file is rewritten only when its content changes.
"""
import re
import sys
import xml.etree.ElementTree as ET

QT_CONTEXT = re.compile(r"^Q[A-Z]\w*$")


def literal(text):
    """A C++ string literal of the UTF-8 bytes of text."""
    out = []
    for byte in text.encode("utf-8"):
        if byte in (0x22, 0x5C):
            out.append("\\" + chr(byte))
        elif byte == 0x0A:
            out.append("\\n")
        elif byte < 0x20 or byte == 0x7F or byte == 0x3F:
            # Octal, three digits: no following character can extend it (and no "??" trigraph).
            out.append(f"\\{byte:03o}")
        elif byte >= 0x80:
            out.append(f"\\{byte:03o}")
        else:
            out.append(chr(byte))
    return '"' + "".join(out) + '"'


def entries(ts_path):
    found = {}
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name") or ""
        if QT_CONTEXT.match(name):
            continue
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            if translation is None or translation.get("type") or not translation.text:
                continue
            found[(name.encode("utf-8"), source.encode("utf-8"))] = (name, source,
                                                                     translation.text)
    return [found[key] for key in sorted(found)]


def main():
    ts_path, output = sys.argv[1], sys.argv[2]
    lines = ["// Written by i18n/english_catalogue.py from i18n/velkid_en.ts: do not edit.\n"]
    for context, source, english in entries(ts_path):
        lines.append(f"{{{literal(context)}, {literal(source)}, {literal(english)}}},\n")
    text = "".join(lines)
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
