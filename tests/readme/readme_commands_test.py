#!/usr/bin/env python3
"""Runs every command the README shows, and every example of `panelhost CMD --help`.

    readme_commands_test.py SOURCE_DIR NATIVE_BUILD_DIR

The commands are read from README.md now, so a README edit is tested as it
stands. Each runs in a bash of its own (a `cd` does not carry over), from the
root of a scratch copy of the source tree (its `build/native` and
`build/win32` link to the builds), with HOME in the scratch folder (so
`~/.local` is a scratch prefix): what they write never reaches the checkout. `dist/win32` is made there by scripts/dist_win32.sh from the win32
build; commands that name the win32 build are skipped, saying so, while it is
missing (exit 77, after the others ran).

What the README says about its blocks, in HTML comments right before a block
(blank lines may come between):

  <!-- readme-test: skip: REASON -->         a ```sh block not run, for REASON
  <!-- readme-test: exit N: TEXT -->         the command containing TEXT exits N
                                             (any other command must exit 0)
  <!-- readme-test: output of: TEXT -->      a plain ``` block: what the command
                                             containing TEXT prints (stdout and
                                             stderr as they interleave)
  <!-- readme-test: illustrative: REASON --> a plain ``` block not compared

Every plain ``` block needs one of the last two. In a sample, `…` stands for
any text within a line, and a line that is only `…` for any number of lines
(none included); trailing spaces are ignored.

A command that prints an http:// URL and keeps running is a server: the URL,
as printed (with any token in it), must answer 200, as a browser opening it
sees it (cookies kept, redirects followed); then it gets SIGTERM and
must exit 0 within a few seconds.
"""
import difflib
import http.cookiejar
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

COMMAND_TIMEOUT = 300  # seconds; the longest README command flies a few minutes of frames
SERVER_START_TIMEOUT = 60
SERVER_STOP_TIMEOUT = 10
SKIP = 77
DIRECTIVE = re.compile(r"^<!--\s*readme-test:\s*(.*?)\s*-->\s*$")
# A URL one can open (a numeric port, if any): "http://127.0.0.1:PORT/" in a help text is none.
URL = re.compile(r"https?://(?:\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(?::\d+)?(?:/[^\s)\"'<>]*)?(?=[\s)\"'<>]|$)")
SERVER_GRACE = 0.5  # seconds a command that printed a URL is given to end on its own


class ReadmeError(Exception):
    """The README breaks its own conventions (a directive that names nothing...)."""


# ---- reading the README --------------------------------------------------------------------------

class Command:
    def __init__(self, text, origin):
        self.text = text        # as printed, continuation lines joined
        self.origin = origin    # where it comes from, for messages
        self.expected_exit = 0
        self.skip_reason = None
        self.output = None      # the run's output, once run


class Sample:
    def __init__(self, lines, line_number, command_text):
        self.lines = lines
        self.line_number = line_number
        self.command_text = command_text


def parse_directive(text, line_number):
    exit_status = re.fullmatch(r"exit\s+(\d+)\s*:\s*(.+)", text)
    if exit_status:
        return ("exit", int(exit_status.group(1)), exit_status.group(2).strip())
    other = re.fullmatch(r"(skip|output of|illustrative)\s*:\s*(.+)", text)
    if other:
        return (other.group(1), other.group(2).strip())
    raise ReadmeError(f"README.md:{line_number}: readme-test directive '{text}' is none of 'skip: REASON', "
                      "'exit N: COMMAND TEXT', 'output of: COMMAND TEXT', 'illustrative: REASON'")


def flat(text):
    """A command on one line, its continuations and runs of spaces as one space, for naming it."""
    return re.sub(r"\s*\\\n\s*|\s+", " ", text).strip()


def join_continuations(lines):
    """Shell lines with their `\\` continuations joined, with the line each starts on."""
    joined, current, start = [], None, 0
    for number, line in lines:
        if current is None:
            current, start = line, number
        else:
            current = current + "\n" + line
        if not line.endswith("\\"):
            joined.append((start, current))
            current = None
    if current is not None:
        joined.append((start, current))
    return joined


def read_readme(path):
    """The README's commands, in order, and its output samples."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    commands, samples, pending = [], [], []
    i = 0
    while i < len(lines):
        line = lines[i]
        match = DIRECTIVE.match(line.strip())
        if match:
            pending.append((i + 1, parse_directive(match.group(1), i + 1)))
            i += 1
            continue
        fence = re.match(r"^(\s*)(```+)\s*(\S*)", line)
        if not fence:
            if line.strip():
                for number, directive in pending:
                    raise ReadmeError(f"README.md:{number}: readme-test directive not followed by a ``` block")
            i += 1
            continue
        indent, ticks, language = fence.groups()
        body, j = [], i + 1
        while j < len(lines) and not lines[j].strip().startswith(ticks):
            body.append((j + 1, lines[j][len(indent):] if lines[j].startswith(indent) else lines[j]))
            j += 1
        if j == len(lines):
            raise ReadmeError(f"README.md:{i + 1}: ``` block never closed")
        directives = [d for _, d in pending]
        if language in ("sh", "bash", "shell", "console"):
            block = [Command(text, f"README.md:{number}")
                     for number, text in join_continuations(body) if text.strip() and not text.lstrip().startswith("#")]
            for directive in directives:
                if directive[0] == "skip":
                    for command in block:
                        command.skip_reason = directive[1]
                elif directive[0] == "exit":
                    named = [c for c in block if flat(directive[2]) in flat(c.text)]
                    if len(named) != 1:
                        raise ReadmeError(f"README.md:{i + 1}: 'exit {directive[1]}: {directive[2]}' names "
                                          f"{len(named)} commands of the block below it, not one")
                    named[0].expected_exit = directive[1]
                else:
                    raise ReadmeError(f"README.md:{i + 1}: '{directive[0]}' belongs before a plain ``` block")
            commands.extend(block)
        elif language == "":
            kinds = [d for d in directives if d[0] in ("output of", "illustrative")]
            if len(kinds) != 1 or len(directives) != 1:
                raise ReadmeError(
                    f"README.md:{i + 1}: a plain ``` block needs one '<!-- readme-test: output of: COMMAND -->' "
                    "(the command whose output it shows) or '<!-- readme-test: illustrative: REASON -->' before it")
            if kinds[0][0] == "output of":
                samples.append(Sample([text for _, text in body], i + 1, kinds[0][1]))
            else:
                print(f"README.md:{i + 1}: sample not compared: {kinds[0][1]}")
        elif directives:
            raise ReadmeError(f"README.md:{i + 1}: readme-test directives apply to ```sh and plain ``` blocks only")
        pending = []
        i = j + 1
    return commands, samples


def help_examples(panelhost, cwd, env):
    """Every example line of `panelhost CMD --help`, for each command the main help lists."""
    main_help = subprocess.run([panelhost, "--help"], cwd=cwd, env=env, capture_output=True, text=True, timeout=60)
    if main_help.returncode != 0:
        raise ReadmeError(f"panelhost --help exited {main_help.returncode}: {main_help.stderr}")
    names = []
    for match in re.finditer(r"^\s+panelhost ([a-z][a-z-]*)\b", main_help.stdout, re.M):
        if match.group(1) not in names:
            names.append(match.group(1))
    if not names:
        raise ReadmeError("panelhost --help lists no commands ('  panelhost NAME ...' lines)")
    examples = []
    for name in names:
        result = subprocess.run([panelhost, name, "--help"], cwd=cwd, env=env, capture_output=True, text=True,
                                timeout=60)
        if result.returncode != 0:
            raise ReadmeError(f"panelhost {name} --help exited {result.returncode}: {result.stderr}")
        in_examples, found = False, 0
        for line in result.stdout.split("\n"):
            if re.match(r"^examples?:\s*$", line.strip(), re.I):
                in_examples = True
                continue
            if in_examples:
                stripped = line.strip()
                if not stripped.startswith("panelhost "):
                    in_examples = False
                    continue
                # Text after a run of spaces says what the example does.
                text = re.split(r"\s{2,}", stripped)[0]
                examples.append(Command(text, f"panelhost {name} --help"))
                found += 1
        if found == 0:
            raise ReadmeError(f"panelhost {name} --help shows no example (an 'examples:' section of "
                              "'  panelhost ...' lines)")
    return examples


# ---- running them --------------------------------------------------------------------------------

def run_command(command, cwd, env):
    """Runs one command; returns None when it did what it should, else what went wrong."""
    process = subprocess.Popen(["bash", "-c", command.text], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    chunks, url_seen = [], threading.Event()
    urls = []

    def read():
        for raw in iter(process.stdout.readline, b""):
            text = raw.decode("utf-8", "replace")
            chunks.append(text)
            found = URL.search(text)
            if found and not urls:
                urls.append(found.group(0))
                url_seen.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    problem = None
    try:
        deadline = time.monotonic() + COMMAND_TIMEOUT
        while process.poll() is None and time.monotonic() < deadline:
            if url_seen.wait(0.1):
                try:
                    process.wait(SERVER_GRACE)
                except subprocess.TimeoutExpired:
                    problem = check_server(process, urls[0])
                    break
        else:
            if process.poll() is None:
                problem = f"still running after {COMMAND_TIMEOUT} s and printed no URL"
        if problem is None and urls and process.returncode is None:
            problem = "did not stop"
        if problem is None and process.returncode != command.expected_exit:
            problem = f"exit status {process.returncode}, expected {command.expected_exit}"
    finally:
        # Whatever the command left running (a background job, a server that would not stop) goes too.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
        reader.join(10)
    command.output = "".join(chunks)
    return problem


def check_server(process, url):
    """The server answers at the URL it printed, then stops cleanly on SIGTERM."""
    problem = None
    # A server may answer its printed address with a cookie and send the browser on: keep the cookie.
    browser = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
    try:
        with browser.open(url, timeout=20) as response:
            body = response.read()
            if response.status != 200 or not body:
                problem = f"{url} answered {response.status} with {len(body)} bytes"
    except Exception as error:  # any failure to answer is the finding
        problem = f"{url} did not answer: {error}"
    process.send_signal(signal.SIGTERM)  # bash execs a lone command, so this is the server itself
    try:
        process.wait(SERVER_STOP_TIMEOUT)
    except subprocess.TimeoutExpired:
        return problem or f"did not stop within {SERVER_STOP_TIMEOUT} s of SIGTERM"
    if problem is None and process.returncode != 0:
        problem = f"exit status {process.returncode} on SIGTERM, expected 0"
    return problem


def sample_pattern(lines):
    parts = []
    for line in lines:
        line = line.rstrip()
        if line == "…":
            parts.append(r"(?:[^\n]*\n)*?")
        else:
            parts.append("".join(r"[^\n]*?" if piece == "…" else re.escape(piece)
                                 for piece in re.split(r"(…)", line)) + r"\n")
    return re.compile("".join(parts))


def compare_sample(sample, commands):
    named = [c for c in commands if flat(sample.command_text) in flat(c.text)]
    if len(named) != 1:
        return f"'output of: {sample.command_text}' names {len(named)} README commands, not one"
    command = named[0]
    if command.output is None:
        return f"its command ({command.origin}) was not run"
    seen = "".join(line.rstrip() + "\n" for line in command.output.rstrip("\n").split("\n"))
    if sample_pattern(sample.lines).fullmatch(seen):
        return None
    diff = difflib.unified_diff([l.rstrip() for l in sample.lines], seen.rstrip("\n").split("\n"),
                                "README sample", "printed", lineterm="")
    return "the sample differs from what the command prints:\n" + "\n".join(diff)


def needs_win32(text):
    return "dist/win32" in text or "build/win32" in text


def isolate_network():
    """Re-runs this script in a network namespace of its own, when the system allows, so the
    README's fixed ports cannot clash with another preview on this machine."""
    if os.environ.get("README_TEST_NETNS") or not shutil.which("unshare") or not shutil.which("ip"):
        return
    probe = subprocess.run(["unshare", "-rn", "true"], capture_output=True)
    if probe.returncode != 0:
        print("note: no network namespace here; the README's ports are used on this machine")
        return
    env = dict(os.environ, README_TEST_NETNS="1")
    script = 'ip link set lo up && exec "$@"'
    sys.stdout.flush()
    os.execvpe("unshare", ["unshare", "-rn", "sh", "-c", script, "sh", sys.executable] + sys.argv, env)


def make_scratch_tree(source, native_build, scratch):
    tree = os.path.join(scratch, "tree")
    ignore_top = {".git", "build", "out", "dist", "node_modules"}
    shutil.copytree(source, tree, symlinks=True,
                    ignore=lambda d, names: [n for n in names
                                             if n == "node_modules" or (d == source and n in ignore_top)])
    os.makedirs(os.path.join(tree, "build"))
    os.symlink(native_build, os.path.join(tree, "build", "native"))
    win32_build = os.path.join(os.path.dirname(native_build), "win32")
    if os.path.isdir(win32_build):
        os.symlink(win32_build, os.path.join(tree, "build", "win32"))
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    return tree, home


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    isolate_network()
    source, native_build = (os.path.realpath(a) for a in sys.argv[1:])
    scratch = tempfile.mkdtemp(prefix="readme-commands-")
    failures, win32_skipped = [], 0
    try:
        tree, home = make_scratch_tree(source, native_build, scratch)
        env = dict(os.environ, HOME=home)
        env.pop("DISPLAY", None)
        commands, samples = read_readme(os.path.join(source, "README.md"))
        modules = ["TVK_lamp.press.gau", "TVK_lamp.overspd.gau", "TVK_speed.dial.gau"]
        win32_built = all(os.path.isfile(os.path.join(native_build, "..", "win32", "gauges", m)) for m in modules)
        if win32_built:
            dist = subprocess.run(["bash", "scripts/dist_win32.sh"], cwd=tree, env=env, capture_output=True,
                                  text=True)
            if dist.returncode != 0:
                failures.append(f"scripts/dist_win32.sh (making dist/win32): exit {dist.returncode}\n{dist.stdout}")
                win32_built = False
        panelhost = os.path.join(tree, "build", "native", "host", "panelhost")
        examples = help_examples(panelhost, tree, env)
        for command in examples:
            command.text = "build/native/host/panelhost" + command.text[len("panelhost"):]
        for command in commands + examples:
            title = f"{command.origin}: {command.text}"
            if command.skip_reason:
                print(f"skip  {title}\n      ({command.skip_reason})")
                continue
            if needs_win32(command.text) and not win32_built:
                print(f"skip  {title}\n      (the win32 build is missing: cmake --build --preset win32)")
                win32_skipped += 1
                continue
            started = time.monotonic()
            problem = run_command(command, tree, env)
            took = time.monotonic() - started
            if problem:
                tail = "\n".join("      | " + l for l in command.output.rstrip("\n").split("\n")[-25:])
                failures.append(f"{title}\n      {problem}\n{tail}")
                print(f"FAIL  {title}  ({took:.1f} s)\n      {problem}\n{tail}")
            else:
                print(f"ok    {title}  ({took:.1f} s)")
            sys.stdout.flush()
        for sample in samples:
            title = f"README.md:{sample.line_number}: sample of '{sample.command_text}'"
            named = [c for c in commands if flat(sample.command_text) in flat(c.text)]
            if len(named) == 1 and named[0].output is None and needs_win32(named[0].text) and not win32_built:
                print(f"skip  {title} (its command needs the win32 build)")
                continue
            problem = compare_sample(sample, commands)
            if problem:
                failures.append(f"{title}: {problem}")
                print(f"FAIL  {title}: {problem}")
            else:
                print(f"ok    {title}")
    except ReadmeError as error:
        failures.append(str(error))
        print(f"FAIL  {error}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print(f"\n{len(failures)} README command(s) or sample(s) failed:\n\n" + "\n\n".join(failures))
        return 1
    if win32_skipped:
        print(f"\n{win32_skipped} command(s) skipped: the win32 build is missing")
        return SKIP
    print("\nevery README command and --help example ran as shown")
    return 0


if __name__ == "__main__":
    sys.exit(main())
