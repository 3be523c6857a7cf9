#!/usr/bin/env python3
"""Reads teskel's recipe as bitbake would for one Yocto series, and prints
what build-as needs to run its tasks, as shell assignments.

It is a model, not bitbake: it knows the few things of oe-core that the
recipe uses, each taken from that series' own files, and fails on what it
does not know rather than guess.
  - bitbake's assignments (=, ?=, ??=, :=, +=, =+, .=, =., :append,
    :prepend, :remove), ${VAR} expansion (an unknown variable stays as
    written, as bitbake leaves it) and ${@...} with bb.utils.contains;
    shell functions; a .bbappend read after the recipe;
  - bitbake.conf's folders: S, B (cmake.bbclass: ${WORKDIR}/build), D,
    libdir, sysconfdir, systemd_system_unitdir (${nonarch_base_libdir}/
    systemd/system: /lib/systemd/system, or /usr/lib/systemd/system with
    usrmerge in DISTRO_FEATURES), PTEST_PATH (ptest.bbclass), INIT_D_DIR
    (update-rc.d.bbclass);
  - where the git fetcher unpacks: scarthgap (bitbake 2.8) unpacks into
    ${WORKDIR}, to destsuffix or git/; whinlatter (bitbake 2.16; master
    keeps its rules) into ${UNPACKDIR} = ${WORKDIR}/sources, to destsuffix
    or ${BB_GIT_DEFAULT_DESTSUFFIX} = ${BP}, and the default S follows;
  - whinlatter's do_qa_unpack (insane.bbclass), fatal for an S that is
    "${WORKDIR}/git" or "${UNPACKDIR}/git" or names ${WORKDIR};
  - the layer: LAYERSERIES_COMPAT must name the series, BBFILES must match
    the recipe.
usage: yocto-recipe.py SERIES WORKDIR SYSROOT DISTRO_FEATURES RECIPE [BBAPPEND]
  SERIES is scarthgap or master.
"""
import fnmatch
import os
import re
import shlex
import sys

SERIES = {  # what each series' bitbake.conf and fetcher say
    "scarthgap": {"core": "scarthgap", "unpackroot": "${WORKDIR}", "git_default": "git",
                  "S": "${WORKDIR}/${BP}"},
    "master": {"core": "whinlatter", "unpackroot": "${UNPACKDIR}", "git_default": "${BB_GIT_DEFAULT_DESTSUFFIX}",
               "S": "${UNPACKDIR}/${BP}", "UNPACKDIR": "${WORKDIR}/sources",
               "BB_GIT_DEFAULT_DESTSUFFIX": "${BP}"},
}
VAR_RE = re.compile(r"\$\{([a-zA-Z0-9\-_+./~:]+?)\}")
PY_RE = re.compile(r"\$\{@(.+?)\}")


def fail(message):
    print("ERROR: " + message, file=sys.stderr)
    sys.exit(1)


class Data:
    """A datastore: values, weak defaults, and :append/:prepend/:remove."""

    def __init__(self):
        self.values, self.weak, self.ops, self.funcs, self.inherits = {}, {}, {}, {}, []

    def set(self, name, value):
        self.values[name] = value

    def raw(self, name):
        if name in self.values:
            value = self.values[name]
        elif name in self.weak:
            value = self.weak[name]
        else:
            return None
        for op, text in self.ops.get(name, []):
            if op == "append":
                value += text
            elif op == "prepend":
                value = text + value
        removes = [w for op, t in self.ops.get(name, []) if op == "remove" for w in self.expand(t).split()]
        if removes:
            value = " ".join(w for w in self.expand(value).split() if w not in removes)
        return value

    def getVar(self, name, expand=True):  # noqa: N802 (bitbake's own name, for ${@...})
        value = self.raw(name)
        return self.expand(value) if (value is not None and expand) else value

    def expand(self, text, depth=0):
        if depth > 20:
            fail("recursive expansion in: " + text)

        def var(m):
            value = self.raw(m.group(1))
            return m.group(0) if value is None else self.expand(value, depth + 1)

        def python(m):
            code = self.expand(m.group(1), depth + 1)
            try:
                return str(eval(code, {"bb": Bb, "d": self, "oe": None}))  # pylint: disable=eval-used
            except Exception as error:  # the model knows little python
                fail("the model cannot evaluate ${@%s}: %s" % (code, error))
            return ""

        previous = None
        while previous != text:
            previous = text
            text = VAR_RE.sub(var, PY_RE.sub(python, text))
        return text


class Bb:
    class utils:  # noqa: N801
        @staticmethod
        def contains(variable, checkvalues, truevalue, falsevalue, d):
            have = set((d.getVar(variable) or "").split())
            return truevalue if set(checkvalues.split()) <= have else falsevalue


ASSIGN_RE = re.compile(r"^(export\s+)?([A-Za-z0-9_\-${}.+/~:]+?)(\[[^\]]+\])?\s*(\?\?=|\?=|:=|\+=|=\+|\.=|=\.|=)\s*\"(.*)\"\s*$",
                       re.S)
FUNC_RE = re.compile(r"^(python\s+)?([A-Za-z0-9_\-${}:]+)\s*\(\s*\)\s*\{\s*$")


def parse(d, path):
    """Reads one recipe, bbappend or conf file into d."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        while line.endswith("\\") and i < len(lines):
            line = line[:-1] + lines[i]
            i += 1
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        m = FUNC_RE.match(line)
        if m:
            body = []
            while i < len(lines) and lines[i] != "}":
                body.append(lines[i])
                i += 1
            i += 1
            d.funcs[d.expand(m.group(2))] = "\n".join(body)
            continue
        if line.startswith("inherit "):
            d.inherits += line.split()[1:]
            continue
        if re.match(r"^(addtask|deltask|require|include|EXPORT_FUNCTIONS|unset)\b", line):
            fail("%s: the model does not read '%s'" % (path, line.split()[0]))
        m = ASSIGN_RE.match(line)
        if not m:
            fail("%s: the model cannot read the line: %s" % (path, line))
        name, flag, op, value = d.expand(m.group(2)), m.group(3), m.group(4), m.group(5)
        if flag:
            continue  # variable flags (task dirs and such): not modelled
        override = re.match(r"^(.*):(append|prepend|remove)$", name)
        if override:
            if op != "=":
                fail("%s: %s with %s" % (path, name, op))
            d.ops.setdefault(override.group(1), []).append((override.group(2), value))
        elif op == "=":
            d.set(name, value)
        elif op == "?=":
            if name not in d.values:
                d.set(name, value)
        elif op == "??=":
            d.weak[name] = value
        elif op == ":=":
            d.set(name, d.expand(value))
        else:
            old = d.raw(name) or ""
            d.set(name, {"+=": old + " " + value, "=+": value + " " + old,
                         ".=": old + value, "=.": value + old}[op])


def main():
    if len(sys.argv) not in (6, 7):
        fail(__doc__.split("usage: ")[1])
    series, workdir, sysroot, features, recipe = sys.argv[1:6]
    rules = SERIES[series]
    pn, pv = os.path.basename(recipe)[:-3].split("_", 1)
    d = Data()
    usrmerge = "usrmerge" in features.split()
    for name, value in {
        "PN": pn, "PV": pv, "BPN": "${PN}", "BP": "${BPN}-${PV}", "WORKDIR": workdir,
        "S": rules["S"], "B": "${WORKDIR}/build", "D": "${WORKDIR}/image",
        "prefix": "/usr", "exec_prefix": "${prefix}", "base_prefix": "",
        "root_prefix": "${exec_prefix}" if usrmerge else "${base_prefix}",
        "nonarch_base_libdir": "${root_prefix}/lib", "libdir": "${exec_prefix}/lib",
        "sysconfdir": "${base_prefix}/etc", "systemd_system_unitdir": "${nonarch_base_libdir}/systemd/system",
        "INIT_D_DIR": "${sysconfdir}/init.d", "PTEST_PATH": "${libdir}/${BPN}/ptest",
        "DISTRO_FEATURES": features, "STAGING_DIR_HOST": sysroot, "STAGING_DIR_TARGET": sysroot,
        "PTEST_ENABLED": "${@bb.utils.contains('DISTRO_FEATURES', 'ptest', '1', '0', d)}",
    }.items():
        d.set(name, value)
    for name in ("UNPACKDIR", "BB_GIT_DEFAULT_DESTSUFFIX"):
        if name in rules:
            d.set(name, rules[name])
    parse(d, recipe)
    if len(sys.argv) == 7:
        parse(d, sys.argv[6])
    s_orig = d.raw("S")

    # The layer that holds the recipe.
    layerdir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(recipe))))
    layer = Data()
    layer.set("LAYERDIR", layerdir)
    layer.set("BBFILES", "")
    layer.set("BBFILE_COLLECTIONS", "")
    parse(layer, os.path.join(layerdir, "conf", "layer.conf"))
    collections = layer.getVar("BBFILE_COLLECTIONS").split()
    if len(collections) != 1:
        fail("layer.conf: BBFILE_COLLECTIONS is '%s'" % " ".join(collections))
    name = collections[0]
    compat = (layer.getVar("LAYERSERIES_COMPAT_" + name) or "").split()
    if rules["core"] not in compat:
        fail("Layer %s is not compatible with the core layer which only supports these series: %s"
             " (layer is compatible with %s)" % (name, rules["core"], " ".join(compat)))
    if (layer.getVar("LAYERDEPENDS_" + name) or "").split() != ["core"]:
        fail("layer.conf: LAYERDEPENDS_%s is not core" % name)
    if not any(fnmatch.fnmatch(os.path.abspath(recipe), glob) for glob in layer.getVar("BBFILES").split()):
        fail("layer.conf: BBFILES does not match %s" % recipe)
    if not re.match(layer.getVar("BBFILE_PATTERN_" + name) or "^$", os.path.abspath(recipe)):
        fail("layer.conf: BBFILE_PATTERN_%s does not match %s" % (name, recipe))

    # Where the git fetcher puts the sources (the first git:// entry).
    uris = [u for u in d.getVar("SRC_URI").split() if u.startswith("git://")]
    if len(uris) != 1:
        fail("SRC_URI: the model knows one git:// entry, not '%s'" % d.getVar("SRC_URI"))
    params = dict(p.split("=", 1) for p in uris[0].split(";")[1:])
    if "subdir" in params or "subpath" in params:
        fail("SRC_URI: the model does not know subdir= or subpath=")
    dest = os.path.join(d.expand(rules["unpackroot"]), params.get("destsuffix", d.expand(rules["git_default"])))
    if series == "master":
        if s_orig in ("${WORKDIR}/git", "${UNPACKDIR}/git"):
            fail('Recipes that set S = "${WORKDIR}/git" or S = "${UNPACKDIR}/git" should remove that'
                 ' assignment, as S set by bitbake.conf in oe-core now works.')
        if "${WORKDIR}" in s_orig:
            fail('S should be set relative to UNPACKDIR, e.g. replace WORKDIR with UNPACKDIR in "S = %s"' % s_orig)
    if "update-rc.d" in d.inherits:
        for var in ("INITSCRIPT_NAME", "INITSCRIPT_PARAMS"):
            if d.raw(var) is None:
                fail("%s inherits update-rc.d but doesn't set %s" % (recipe, var))

    out = {
        "PN": d.getVar("PN"), "PV": d.getVar("PV"), "S": d.getVar("S"), "B": d.getVar("B"),
        "D": d.getVar("D"), "unpack_dest": os.path.normpath(dest),
        "EXTRA_OECMAKE": d.getVar("EXTRA_OECMAKE") or "", "DEPENDS": d.getVar("DEPENDS") or "",
        "PTEST_ENABLED": d.getVar("PTEST_ENABLED"), "PTEST_PATH": d.getVar("PTEST_PATH"),
        "systemd_system_unitdir": d.getVar("systemd_system_unitdir"), "INIT_D_DIR": d.getVar("INIT_D_DIR"),
        "SYSTEMD_SERVICE": d.getVar("SYSTEMD_SERVICE:" + pn) or d.getVar("SYSTEMD_SERVICE") or "",
        "INITSCRIPT_NAME": d.getVar("INITSCRIPT_NAME") or "", "INITSCRIPT_PARAMS": d.getVar("INITSCRIPT_PARAMS") or "",
        "PRIVATE_LIBS_ptest": d.getVar("PRIVATE_LIBS:%s-ptest" % pn) or d.getVar("PRIVATE_LIBS") or "",
        # bitbake expands a shell function's ${VAR}s before it runs it.
        "do_install_ptest": d.expand(d.funcs.get("do_install_ptest", ":")),
        "has_do_install_ptest": "yes" if "do_install_ptest" in d.funcs else "no",
    }
    for key, value in out.items():
        print("%s=%s" % (key, shlex.quote(value)))


main()
