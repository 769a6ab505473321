#!/usr/bin/env bash
# Fails when an include of src/, bench/ or tests/, or a link or build
# dependency between the project's CMake targets, points up the layers (see
# docs/layout.md) or sideways between two units of one layer that may not
# see each other. Runs before any build: it reads the CMakeLists.txt files for
# the include roots, not a configured build.
#   bash scripts/check-layers.sh [--root TREE] [--verbose]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root="$(cd "$2" && pwd)"; shift 2 ;;
    --verbose) args+=(--verbose); shift ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "check-layers: unknown argument $1" >&2; exit 2 ;;
  esac
done
# python3 comes with the machine image; setup.sh brings it where it does not.
command -v python3 >/dev/null || bash "$(dirname "$0")/setup.sh" >&2
exec python3 - "$root" "${args[@]}" <<'PY'
import os
import re
import sys

ROOT = sys.argv[1]
VERBOSE = "--verbose" in sys.argv[2:]
SCANNED = ("src", "bench", "tests")
SOURCE_EXTENSIONS = (".h", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".in", ".inc")

# The layers, lowest first. A unit sees its own files and every unit of a
# lower layer; two units of one layer see each other only where the layer says
# so. The longest matching folder decides a file's unit.
LOGGER, CLASSES, MODULES, APPLICATION, PROGRAMS, ENDTOEND, BENCH = range(7)
LAYER_NAMES = ["logger", "class library", "module libraries and engine", "application",
               "programs", "end-to-end tests", "benchmarks"]
# Within the application layer the sub-libraries see each other (remote and
# integration, abstractui and remote use each other today), all but the
# application core, which they all build on and which sees none of them.
OPEN_LAYERS = {APPLICATION}
CLOSED_UNITS = {"src/common/core"}
UNITS = {
    "src/logger": LOGGER,
    "src/omxcl": CLASSES,
    # Module libraries, each on its own; those under the class library's
    # download folder are modules too.
    "src/downloadsweb": MODULES,
    "src/downloadstorrent": MODULES,
    "src/downloadsgroup": MODULES,
    "src/downloadsfragments": MODULES,
    "src/downloadsscript": MODULES,
    "src/omxcl/inet/qt/download/downloadslocal": MODULES,
    "src/omxcl/inet/qt/download/downloadsprobe": MODULES,
    "src/dmcore": MODULES,
    "src/common": APPLICATION,
    "src/common/core": APPLICATION,
    "src/common/abstractui": APPLICATION,
    "src/common/remote": APPLICATION,
    "src/common/integration": APPLICATION,
    "src/common/enginehost": APPLICATION,
    "src/ui": PROGRAMS,
    "src/browserhost": PROGRAMS,
    "src/faultsender": PROGRAMS,
    # a library vlt loads, beside the modules: it sees the class library only
    "src/storefeatures": MODULES,
    "src/migrator": PROGRAMS,
    "src/vlt5bridge": PROGRAMS,
    "src/adminsvc": PROGRAMS,
    "tests": ENDTOEND,
    "bench": BENCH,
}


def rel(path):
    return os.path.relpath(path, ROOT)


def unit_of(relpath):
    """(unit folder, layer) of a file or folder relative to the root, or None."""
    parts = relpath.split("/")
    for n in range(len(parts), 0, -1):
        prefix = "/".join(parts[:n])
        if prefix in UNITS:
            return prefix, UNITS[prefix]
    return None


def allowed(src, dst):
    if src[0] == dst[0] or dst[1] < src[1]:
        return True
    return dst[1] == src[1] and src[1] in OPEN_LAYERS and src[0] not in CLOSED_UNITS


# Edges between units that the order forbids but a test needs, each one
# reviewed: (from unit, to unit, why). They hold for files under a tests
# folder and for test targets only.
TEST_EXCEPTIONS = [
    ("src/omxcl", "src/omxcl/inet/qt/download/downloadsprobe",
     "the download services' tests drive the probe module's test download"),
    ("src/downloadstorrent", "src/downloadsweb",
     "the torrent module's tests fetch .torrent files through a web download"),
]


def excepted(src, dst, in_test):
    if not in_test:
        return None
    for a, b, why in TEST_EXCEPTIONS:
        if src[0] == a and dst[0] == b:
            return why
    return None


def direction(src, dst):
    return "sideways to" if src[1] == dst[1] else "up to"


def describe(unit):
    return "%s (%s)" % (unit[0], LAYER_NAMES[unit[1]])


# --- CMake: the commands of every CMakeLists.txt, read without a build ---

COMMAND = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")


def strip_comments(text):
    out = []
    for line in text.split("\n"):
        quoted = False
        for i, ch in enumerate(line):
            if ch == '"':
                quoted = not quoted
            elif ch == "#" and not quoted:
                line = line[:i]
                break
        out.append(line)
    return "\n".join(out)


def commands(path):
    """(name, args, line) of each command of a CMake file, in order."""
    text = strip_comments(open(path, encoding="utf-8", errors="replace").read())
    pos = 0
    while True:
        m = COMMAND.search(text, pos)
        if not m:
            return
        depth, i, start = 1, m.end(), m.end()
        while i < len(text) and depth:
            if text[i] == "(":
                depth += 1
            elif text[i] == ")":
                depth -= 1
            i += 1
        body = text[start:i - 1]
        args = re.findall(r'"[^"]*"|[^\s"]+', body)
        yield m.group(1).lower(), [a.strip('"') for a in args], text.count("\n", 0, m.start()) + 1
        pos = i


def expand(value, variables):
    """The values of one argument; ${X} of an unknown X expands to nothing."""
    values = [value]
    while True:
        done = True
        result = []
        for v in values:
            m = re.search(r"\$\{([A-Za-z0-9_]+)\}", v)
            if not m:
                result.append(v)
                continue
            done = False
            for sub in variables.get(m.group(1), [""]) or [""]:
                result.append(v[:m.start()] + sub + v[m.end():])
        values = result
        if done:
            return [v for v in values if v]


class Project:
    def __init__(self):
        self.roots = {}  # include root -> where CMake adds it
        self.targets = {}  # target -> (unit, where)
        self.edges = []  # (from target, to target, kind, where, built only with the programs)
        self.tests = set()
        self.read_folders = set()

    def read(self):
        top = {"PROJECT_SOURCE_DIR": [ROOT], "CMAKE_SOURCE_DIR": [ROOT]}
        self.read_folder(ROOT, top)
        # Folders CMake does not reach from the top still hold sources.
        for base in SCANNED:
            for folder, dirs, files in os.walk(os.path.join(ROOT, base)):
                dirs[:] = [d for d in dirs if not d.startswith(".")]
                if "CMakeLists.txt" in files and folder not in self.read_folders:
                    self.read_folder(folder, top)

    def read_folder(self, folder, inherited, guarded=False):
        if folder in self.read_folders:
            return
        self.read_folders.add(folder)
        path = os.path.join(folder, "CMakeLists.txt")
        if not os.path.exists(path):
            return
        variables = dict(inherited)
        variables["CMAKE_CURRENT_SOURCE_DIR"] = [folder]
        loops = []
        # if() blocks: does each one build only with the programs?
        conditions = []
        here = unit_of(rel(folder)) if rel(folder) != "." else None
        for name, raw, line in commands(path):
            where = "%s:%d" % (rel(path), line)
            if name == "if":
                conditions.append(raw == ["VLT_BUILD_PROGRAMS"])
                continue
            if name == "else" or name == "elseif":
                if conditions:
                    conditions[-1] = False
                continue
            if name == "endif":
                if conditions:
                    conditions.pop()
                continue
            with_programs = guarded or any(conditions)
            if name == "foreach":
                loops.append((raw[0] if raw else "", variables.get(raw[0]) if raw else None))
                items = [x for a in raw[1:] if a not in ("IN", "LISTS", "ITEMS") for x in expand(a, variables)]
                if raw:
                    variables[raw[0]] = items
                continue
            if name == "endforeach":
                if loops:
                    var, saved = loops.pop()
                    if saved is None:
                        variables.pop(var, None)
                    else:
                        variables[var] = saved
                continue
            args = [x for a in raw for x in expand(a, variables)]
            if name == "set" and raw:
                variables[raw[0]] = [x for a in raw[1:] if a not in ("CACHE", "PARENT_SCOPE")
                                     for x in expand(a, variables)]
            elif name == "add_subdirectory" and args:
                self.read_folder(os.path.normpath(os.path.join(folder, args[0])), variables, with_programs)
            elif name == "vlt_add_subfolders":
                for child in sorted(os.listdir(folder)):
                    if os.path.exists(os.path.join(folder, child, "CMakeLists.txt")):
                        self.read_folder(os.path.join(folder, child), variables, with_programs)
            elif name in ("add_library", "add_executable") and args and here:
                self.targets[args[0]] = (here, where)
                if in_tests(rel(folder) + "/"):
                    self.tests.add(args[0])
            elif name == "vlt_add_downloads_module" and here:
                target = self.keyword(args, "NAME")[0]
                self.targets[target] = (here, where)
                self.targets[target + "core"] = (here, where)
                self.roots.setdefault(folder, where)
                for lib in self.keyword(args, "LIBS"):
                    self.edges.append((target + "core", lib, "links", where, with_programs))
                self.edges.append((target, "downloadsmoduleentry", "links", where, with_programs))
            elif name == "target_include_directories" and args:
                for d in args[1:]:
                    if d in ("PUBLIC", "PRIVATE", "INTERFACE", "SYSTEM", "BEFORE", "AFTER"):
                        continue
                    self.roots.setdefault(os.path.normpath(os.path.join(folder, d)), where)
            elif name == "target_link_libraries" and args:
                for lib in args[1:]:
                    self.edges.append((args[0], lib, "links", where, with_programs))
            elif name == "add_dependencies" and args:
                for dep in args[1:]:
                    self.edges.append((args[0], dep, "depends on", where, with_programs))
            elif name == "vlt_add_test" and here:
                test = "test " + self.keyword(args, "NAME")[0]
                self.targets[test] = (here, where)
                self.tests.add(test)
                for lib in self.keyword(args, "LIBS"):
                    self.edges.append((test, lib, "links", where, with_programs))
                for dep in self.keyword(args, "DEPENDS"):
                    self.edges.append((test, dep, "depends on", where, with_programs))
                for d in self.keyword(args, "INCLUDES"):
                    self.roots.setdefault(os.path.normpath(os.path.join(folder, d)), where)

    @staticmethod
    def keyword(args, key):
        keys = {"NAME", "ENTRY", "SOURCES", "LIBS", "ENV", "TIMEOUT", "DEPENDS", "INCLUDES", "DBUS", "XVFB"}
        if key not in args:
            return [""]
        out = []
        for a in args[args.index(key) + 1:]:
            if a in keys:
                break
            out.append(a)
        return out


def linked_target(name):
    m = re.match(r"\$<TARGET_[A-Z_]+:([^>]+)>$", name)
    return m.group(1) if m else name


# --- the includes ---

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def sources():
    for base in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(ROOT, base)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for f in sorted(files):
                if f.endswith(SOURCE_EXTENSIONS):
                    yield os.path.join(folder, f)


def in_tests(relpath):
    return "/tests/" in "/" + relpath


def main():
    project = Project()
    project.read()
    roots = sorted(r for r in project.roots if os.path.isdir(r) and not rel(r).startswith(".."))
    files = set(sources())
    root_set = set(roots)
    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)
    under_roots = {}

    def in_roots(name):
        """The tree's files that root/name names, for every include root."""
        if name not in under_roots:
            plain = os.path.normpath(name)
            if plain.startswith(("/", "..")):
                found = {c for c in (os.path.normpath(os.path.join(r, name)) for r in roots) if c in files}
            else:
                found = {f for f in by_name.get(os.path.basename(plain), ())
                         if f.endswith("/" + plain) and f[:-len(plain) - 1] in root_set}
            under_roots[name] = sorted(found)
        return under_roots[name]
    used_exceptions = set()
    faults = []
    unmapped = set()
    unresolved = 0
    checked = 0

    def unit_or_note(relpath):
        unit = unit_of(relpath)
        if unit is None:
            unmapped.add(relpath.split("/")[0] + "/" + relpath.split("/")[1] if "/" in relpath else relpath)
        return unit

    for path in sorted(files):
        try:
            text = open(path, encoding="utf-8", errors="replace").read()
        except OSError:
            continue
        own = unit_or_note(rel(path))
        for m in INCLUDE.finditer(text):
            name = m.group(1)
            line = text.count("\n", 0, m.start()) + 1
            here = "%s:%d" % (rel(path), line)
            # As the compiler does: the including file's folder first, then the roots.
            local = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if local in files:
                found = [local]
            else:
                found = in_roots(name)
            if not found:
                unresolved += 1  # a system, Qt or generated header
                if VERBOSE:
                    print("%s: \"%s\" not in the tree" % (here, name))
                continue
            checked += 1
            if len(found) > 1:
                faults.append('%s: "%s" is ambiguous: %s' % (here, name, ", ".join(rel(f) for f in found)))
                continue
            target = unit_or_note(rel(found[0]))
            if own and target and not allowed(own, target):
                why = excepted(own, target, in_tests(rel(path)))
                if why:
                    used_exceptions.add((own[0], target[0], why))
                    continue
                faults.append('%s: "%s" (%s) reaches from %s %s %s'
                              % (here, name, rel(found[0]), describe(own), direction(own, target), describe(target)))

    links = 0
    for source, dest, kind, where, with_programs in project.edges:
        dest = linked_target(dest)
        if source not in project.targets or dest not in project.targets:
            continue
        links += 1
        a, b = project.targets[source][0], project.targets[dest][0]
        if kind == "depends on":
            # A build-order need only (a test starts a program or loads a
            # module library): free, but what lies below the programs must
            # build without them unless it is built only with them.
            if b[1] >= PROGRAMS and a[1] < PROGRAMS and not with_programs:
                faults.append("%s: %s depends on %s, from %s on %s, outside if(VLT_BUILD_PROGRAMS)"
                              % (where, source, dest, describe(a), describe(b)))
            continue
        if not allowed(a, b):
            why = excepted(a, b, source in project.tests)
            if why:
                used_exceptions.add((a[0], b[0], why))
                continue
            faults.append("%s: %s links %s, from %s %s %s" % (where, source, dest, describe(a), direction(a, b),
                                                              describe(b)))

    for folder in sorted(unmapped):
        faults.append("%s: no layer; name it in scripts/check-layers.sh" % folder)
    for fault in faults:
        print(fault)
    if VERBOSE:
        for a, b, why in sorted(used_exceptions):
            print("allowed for tests: %s -> %s: %s" % (a, b, why))
    print("check-layers: %d includes and %d links checked, %d includes outside the tree, %d faults"
          % (checked, links, unresolved, len(faults)))
    return 1 if faults else 0


sys.exit(main())
PY
