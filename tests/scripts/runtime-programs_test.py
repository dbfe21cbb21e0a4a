#!/usr/bin/env python3
"""Every program Jibberloo starts, and every program the README's commands run, comes
from a package scripts/install-deps installs.

The product's programs are found at its spawn calls (posix_spawn, exec..., popen,
system), each of which names its program in a `program = "NAME"` string in its file or
the file's header, as the URL opener and the user-folders lookup do; a spawn call that
starts whatever its caller gives (plat::runBounded, plat::BoundedWorker) is followed to
the files that use it, which name theirs so. The README's are make and what `make -n run test` shows. Each
must be on PATH, in a file of a package the script lists or of one every Debian system has
(Essential: yes, such as coreutils), unless it is a program this project builds (an
executable target of its CMake files, such as the page worker). The suite runs after
`make build` has run the script, so a program missing from its list fails here whether
this machine lacks it or got it some other way.
"""
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PRODUCT = ["platform", "audio", "online", "animation", "recording", "sharing", "app", "frontend"]
SPAWN = re.compile(r"\b(posix_spawnp?|execl[pe]?|execv[pe]?|execvpe|fexecve|popen|system)\s*\(")
NAMED = re.compile(r'\bprogram_?\s*=\s*"([^"]+)"')
# Spawn calls that start the program their caller gives, and what their callers' code says
# (a pattern): the function they call, or the class they start it with.
STARTS_CALLERS_PROGRAM = {os.path.join("platform", "foundation", "BoundedProcess.cpp"): r"runBounded\s*\(|BoundedWorker\b"}
# Words that may stand before a command.
LEADING_WORDS = {"if", "then", "else", "elif", "fi", "!", "{", "}", "while", "until", "do", "done"}


def listed_packages():
    text = open(os.path.join(ROOT, "scripts", "install-deps")).read()
    block = re.search(r"^packages=\((.*?)^\)", text, re.S | re.M)
    if not block:
        sys.exit("cannot read the package list of scripts/install-deps")
    return {word for line in block.group(1).splitlines() for word in line.split("#")[0].split()}


def without_comments(code, strings_too=False):
    """`code` with its comments (and, asked, its strings' texts) left out."""
    def drop(part):
        text = part.group(0)
        if text.startswith('"'):
            return '""' if strings_too else text
        return " "
    return re.sub(r'"(?:\\.|[^"\\\n])*"|//[^\n]*|/\*.*?\*/', drop, code, flags=re.S)


def product_files():
    for folder in PRODUCT:
        for base, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".c", ".h")):
                    yield os.path.join(base, name)


def product_programs(problems):
    """{program: [files that start it]}"""
    spawners = {os.path.splitext(path)[0]: pattern for path, pattern in STARTS_CALLERS_PROGRAM.items()}
    programs = {}
    for path in product_files():
        where = os.path.relpath(path, ROOT)
        if os.path.splitext(where)[0] in spawners:
            continue
        code = without_comments(open(path, errors="replace").read(), strings_too=True)
        calls = any(re.search(r"\b(?:" + pattern + ")", code) for pattern in spawners.values())
        if not SPAWN.search(code) and not calls:
            continue
        stem = os.path.splitext(path)[0]
        text = "".join(open(f, errors="replace").read() for f in {path, stem + ".h", stem + ".cpp"}
                       if os.path.exists(f))
        found = NAMED.findall(without_comments(text))
        if not found:
            problems.append(f'{where} starts a program but names none in a `program = "NAME"` string')
        for program in found:
            programs.setdefault(program, []).append(where)
    return programs


def make_programs():
    """{program: ["make run/test"]}: the first word of each command `make -n` shows, less
    the project's own (a path), shell words, builtins and assignments."""
    shown = subprocess.run(["make", "-n", "--no-print-directory", "-C", ROOT, "run", "test"],
                           capture_output=True, text=True, check=True).stdout
    shown = shown.replace("\\\n", " ")
    # Quoted text holds no command, but for the command substitutions in it.
    shown = re.sub(r'"[^"]*"', lambda m: "".join(f"; {c} ;" for c in re.findall(r"\$\(([^)]*)\)", m.group(0))) or " ",
                   shown)
    programs = {}
    for command in re.split(r"&&|\|\||[;|\n()]|\$\(", shown):
        words = command.split()
        while words and words[0] in LEADING_WORDS:
            words.pop(0)
        if not words or any(c in words[0] for c in "/=$") or words[0][0] in "-<>":
            continue
        kind = subprocess.run(["bash", "-c", 'type -t "$1"', "bash", words[0]], capture_output=True, text=True)
        if kind.stdout.strip() in ("builtin", "keyword"):
            continue
        programs.setdefault(words[0], ["make run/test"])
    return programs


def owners(path):
    """The packages dpkg says hold `path`, also under its merged-/usr and real names."""
    real = os.path.realpath(path)
    candidates = [path, real]
    for p in (path, real):
        if p.startswith("/usr/"):
            candidates.append(p[len("/usr"):])
        elif p.startswith(("/bin/", "/sbin/", "/lib/")):
            candidates.append("/usr" + p)
    for candidate in candidates:
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if found.returncode != 0:
            continue
        packages = set()
        for line in found.stdout.splitlines():
            if line.startswith("diversion ") or ": " not in line:
                continue
            packages.update(p.strip().split(":")[0] for p in line.split(": ")[0].split(","))
        if packages:
            return packages
    return set()


def built_here():
    """The executables this project's CMake files build."""
    names = set()
    for base, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith(("build", "."))]
        if "CMakeLists.txt" in files:
            text = open(os.path.join(base, "CMakeLists.txt")).read()
            names.update(re.findall(r"add_executable\(\s*([A-Za-z0-9_.-]+)", text))
    return names


def essential(package):
    field = subprocess.run(["dpkg-query", "-W", "-f=${Essential}", package], capture_output=True, text=True)
    return field.stdout.strip() == "yes"


def main():
    problems = []
    listed = listed_packages()
    programs = product_programs(problems)
    programs.setdefault("make", ["the README"])
    for program, users in make_programs().items():
        programs.setdefault(program, users)
    ours = built_here()
    for program, users in sorted(programs.items()):
        if program in ours:
            continue
        path = shutil.which(program)
        if not path:
            problems.append(f"{program} (started by {', '.join(users)}) is not on PATH: "
                            "scripts/install-deps installs no package with it")
            continue
        held = owners(path)
        if not held:
            problems.append(f"{program} ({path}, started by {', '.join(users)}) is in no package")
        elif not held & listed and not any(essential(p) for p in held):
            problems.append(f"{program} ({path}, started by {', '.join(users)}) comes from "
                            f"{', '.join(sorted(held))}, which scripts/install-deps does not install")
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("runtime programs: " + " ".join(sorted(set(programs) - ours)) + ": all from install-deps' packages; "
              "built here: " + " ".join(sorted(set(programs) & ours)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
