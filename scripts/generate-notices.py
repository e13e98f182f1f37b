#!/usr/bin/env python3
"""Writes resources/third_party_notices.txt: the licenses of the components Lapsong compiles in or
links directly, taken from the copyright files that Debian installs in /usr/share/doc/<package>/,
with the upstream versions of the installed packages we build against (from dpkg-query).

Usage:
  scripts/generate-notices.py            write resources/third_party_notices.txt
  scripts/generate-notices.py --stdout   print the notices instead
  scripts/generate-notices.py --check    exit 1 when the checked-in file differs from a fresh one
  scripts/generate-notices.py --packages list "<Debian package>\\t<component> <version>", one a line

When the program starts to link another library, add its component below and run this again;
the About tests fail while a linked library has no component here.
"""

import argparse
import re
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "resources" / "third_party_notices.txt"
DOC = Path("/usr/share/doc")
COMMON = Path("/usr/share/common-licenses")


@dataclass(frozen=True)
class Dep5:
    """A license of a machine-readable copyright file: the stand-alone or inline text named `key`.
    `files` names a Files paragraph (by one of its patterns) whose Copyright lines go first."""
    key: str
    files: str | None = None


@dataclass(frozen=True)
class Common:
    """A full license text from /usr/share/common-licenses."""
    name: str


@dataclass(frozen=True)
class Section:
    """The part of a free-form copyright file from the line `start` up to (not including) `end`,
    shown under the license name `name`."""
    start: str
    end: str | None = None
    name: str = ""


@dataclass(frozen=True)
class WithException:
    """A license text preceded by an exception (a section of the copyright file) that amends it."""
    exception: Section
    license: Common


@dataclass
class Component:
    name: str
    packages: list[str]  # the Debian binary packages it comes in; the first gives text and version
    licenses: list = field(default_factory=list)


# What the program compiles in or links directly (readelf -d on the program lists the links).
COMPONENTS = [
    Component("Dear ImGui", ["libimgui-dev"], [Dep5("Expat", "*"), Dep5("Expat", "imstb_*.h")]),
    Component("GLFW", ["libglfw3"], [Dep5("Zlib", "*")]),
    Component("RapidJSON", ["rapidjson-dev"], [Dep5("Expat", "*")]),
    Component("xxHash", ["libxxhash-dev"], [Dep5("BSD-2-clause", "*")]),
    Component("stb", ["libstb0", "libstb-dev"], [Dep5("Expat", "*")]),
    Component("{fmt}", ["libfmt9"], [Dep5("Expat with embedded exception", "*")]),
    Component("ICU", ["libicu72"], [Dep5("MIT", "*")]),
    Component("GTK", ["libgtk-3-0"], [
        Dep5("LGPL-2+"), Dep5("LGPL-2.1+"), Dep5("SWL", "gtk/gtktexttag.*"),
        Dep5("X11R5-permissive", "modules/input/text-input-unstable-v3.xml"),
        Dep5("Expat", "gdk/broadway/rawinflate.min.js"),
    ]),
    Component("GLib", ["libglib2.0-0"], [
        Dep5("LGPL-2+"), Dep5("LGPL-2.1+"), Dep5("Janik-permissive"), Dep5("Iconv-PD"),
        Dep5("Kuchling-PD"), Dep5("Plumb-PD"), Dep5("bzip2-1.0.6", "glib/valgrind.h"),
        Dep5("Unicode-DFS-2016"),
    ]),
    Component("GNU FriBidi", ["libfribidi0"], [Dep5("LGPL-2.1+")]),
    Component("libblkid", ["libblkid1"], [Dep5("LGPL-2.1+", "libblkid/*")]),
    Component("libX11", ["libx11-6"], [Section("The following is the 'standard copyright'", name="X.Org licenses")]),
    Component("Fontconfig", ["libfontconfig1"], [Section("Copyright © ", name="Fontconfig License")]),
    Component("libglvnd", ["libopengl0"], [Dep5("MIT", "*"), Dep5("BSD-1-clause", "src/util/uthash/*")]),
    Component("GNU C Library", ["libc6"], [
        Common("LGPL-2.1"), Section("* All code incorporated from 4.4 BSD", name="Licenses of code incorporated in the GNU C Library"),
    ]),
    Component("GNU C++ Library (libstdc++)", ["libstdc++6"], [
        WithException(Section("GCC RUNTIME LIBRARY EXCEPTION", "libquadmath/*.[hc]:"), Common("GPL-3")),
    ]),
    Component("GCC runtime library (libgcc_s)", ["libgcc-s1"], [
        WithException(Section("GCC RUNTIME LIBRARY EXCEPTION", "libquadmath/*.[hc]:"), Common("GPL-3")),
    ]),
]

LICENSE_NAMES = {
    "Expat": "MIT License",
    "MIT": "MIT License",
    "Zlib": "zlib License",
    "Expat with embedded exception": "MIT License with the {fmt} exception",
    "LGPL-2": "GNU Library General Public License, version 2",
    "LGPL-2.1": "GNU Lesser General Public License, version 2.1",
    "GPL-3": "GNU General Public License, version 3",
    "SWL": "Tcl/Tk License",
    "X11R5-permissive": "X11R5 permissive license",
    "BSD-1-clause": "BSD 1-Clause License",
    "bzip2-1.0.6": "bzip2 and libbzip2 License, version 1.0.6",
    "Unicode-DFS-2016": "Unicode, Inc. License Agreement - Data Files and Software",
    "Janik-permissive": "Permissive license (GLib's printf code)",
    "Iconv-PD": "Public domain (GLib's character set code)",
    "Kuchling-PD": "Public domain (Kuchling)",
    "Plumb-PD": "Public domain (Colin Plumb's MD5 code)",
}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def upstream_version(package):
    """The upstream part of the installed version: no epoch, Debian revision or repack suffix."""
    version = run("dpkg-query", "-W", "-f=${Version}", package).strip()
    if not version:
        sys.exit(f"{package} is not installed")
    version = version.split(":", 1)[-1]
    version = version.rsplit("-", 1)[0] if "-" in version else version
    return re.sub(r"[+~](ds|dfsg)[0-9.]*$", "", version)


def copyright_file(package):
    path = DOC / package / "copyright"
    if not path.is_file():
        sys.exit(f"{path} is missing: install {package}")
    return path.read_text(encoding="utf-8")


def clean(text):
    """Form feeds (page breaks of old GNU texts) become blank lines; no trailing white space."""
    lines = [line.replace("\f", "").rstrip() for line in text.replace("\r\n", "\n").split("\n")]
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    return "\n".join(lines)


def dep5_paragraphs(text):
    """The paragraphs of a machine-readable copyright file, as {field: [first line, more lines]}."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text):
        fields, current = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t") and current is not None:
                body = line[1:] if line[0] == " " else line.lstrip("\t")
                fields[current].append("" if body.strip() == "." else body)
            elif ":" in line and not line.startswith("#"):
                current, value = line.split(":", 1)
                fields[current] = [value.strip()]
        if fields:
            paragraphs.append(fields)
    return paragraphs


def common_license(name):
    return clean((COMMON / name).read_text(encoding="utf-8"))


def dep5_text(package, source):
    """(name, text) for a Dep5 source; texts that point to common-licenses become the full text."""
    paragraphs = dep5_paragraphs(copyright_file(package))

    def license_key(paragraph):
        return paragraph.get("License", [""])[0]

    def has_text(paragraph):
        return license_key(paragraph) == source.key and len(paragraph["License"]) > 1

    def names(paragraph):
        return " ".join(paragraph.get("Files", [])).split()

    # The text given inline with the named files, else the stand-alone one, else any inline one.
    candidates = [p for p in paragraphs if has_text(p) and "Files" in p and source.files in names(p)]
    candidates += [p for p in paragraphs if has_text(p) and "Files" not in p]
    candidates += [p for p in paragraphs if has_text(p)]
    if not candidates:
        sys.exit(f"{package}: no text for the license {source.key}")
    chosen = candidates[0]
    body = clean("\n".join(chosen["License"][1:]))
    reference = re.search(r"/usr/share/common-licenses/([A-Za-z0-9.+-]+)", body)
    if reference:
        name = reference.group(1).rstrip(".")
        return LICENSE_NAMES.get(name, name), common_license(name)

    holders = []
    if source.files is not None:
        files = [p for p in paragraphs if source.files in names(p)]
        if not files:
            sys.exit(f"{package}: no Files paragraph for {source.files}")
        for line in files[0].get("Copyright", []):
            line = line.strip().rstrip(",")
            if line:
                holders.append(line if re.match(r"(?i)copyright|©", line) else f"Copyright {line}")
    text = "\n".join(holders) + "\n\n" + body if holders else body
    return LICENSE_NAMES.get(source.key, source.key), text


def section_text(package, section):
    lines = copyright_file(package).split("\n")
    starts = [i for i, line in enumerate(lines) if line.startswith(section.start)]
    if not starts:
        sys.exit(f"{package}: no line starts with {section.start!r}")
    end = len(lines)
    if section.end is not None:
        ends = [i for i, line in enumerate(lines) if i > starts[0] and line.startswith(section.end)]
        if not ends:
            sys.exit(f"{package}: no line starts with {section.end!r}")
        end = ends[0]
    return clean("\n".join(lines[starts[0]:end]))


def license_text(package, component, source):
    if isinstance(source, Dep5):
        return dep5_text(package, source)
    if isinstance(source, Common):
        return LICENSE_NAMES.get(source.name, source.name), common_license(source.name)
    if isinstance(source, WithException):
        name, text = license_text(package, component, source.license)
        exception = section_text(package, source.exception)
        title = exception.split("\n", 1)[0].strip().title().replace("Gcc", "GCC")
        return f"{name}, with the {title}", exception + "\n\n\n" + text
    if isinstance(source, Section):
        return source.name, section_text(package, source)
    raise TypeError(source)


def notices():
    entries = {}  # text -> [name, [users]]; insertion order is the order of first use
    for component in COMPONENTS:
        package = component.packages[0]
        user = f"{component.name} {upstream_version(package)}"
        for source in component.licenses:
            name, text = license_text(package, component, source)
            entry = entries.setdefault(text, [name, []])
            if user not in entry[1]:
                entry[1].append(user)

    out = [
        "Third-party licenses",
        "=" * 20,
        "",
        "Lapsong is built with the open-source projects listed below, each under the license shown with it.",
        "",
    ]
    for text, (name, users) in entries.items():
        out += ["-" * 80, name, "Used by: " + ", ".join(users), "-" * 80, "", text, ""]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--stdout", action="store_true")
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--packages", action="store_true")
    arguments = parser.parse_args()

    if arguments.packages:
        for component in COMPONENTS:
            version = upstream_version(component.packages[0])
            for package in component.packages:
                print(f"{package}\t{component.name} {version}")
        return 0
    text = notices()
    if arguments.stdout:
        sys.stdout.write(text)
    elif arguments.check:
        if OUTPUT.read_text(encoding="utf-8") != text:
            print(f"{OUTPUT.relative_to(ROOT)} is out of date: run scripts/generate-notices.py", file=sys.stderr)
            return 1
    else:
        OUTPUT.write_text(text, encoding="utf-8")
        print(f"wrote {OUTPUT.relative_to(ROOT)}: {len(text.encode())} bytes, {len(list(entries_of(text)))} entries")
    return 0


def entries_of(text):
    return re.finditer(r"^-{80}\n(.*)\nUsed by: ", text, re.M)


if __name__ == "__main__":
    sys.exit(main())
