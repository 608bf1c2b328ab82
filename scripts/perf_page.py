#!/usr/bin/env python3
"""Writes docs/performance.md from Google Benchmark JSON files.

Every benchmark found in the JSON gets a row: its goal, the figure measured,
the reference it is compared with in the same run, a verdict, and the
command that reproduces it. A benchmark without a goal below is listed with
"no goal recorded", so that a new benchmark is never left off the page.

  perf_page.py OUT.md MACHINE.txt [--browser PREVIEW.txt] BENCH.json...

PREVIEW.txt is the output of bench/preview/frame_rate.js (frames a second
delivered to a real browser page, and the host's CPU use meanwhile).
"""
import json
import os
import sys

# Goals, by benchmark name. `ns`: most CPU nanoseconds per iteration;
# `allocs`: most allocations per call; `faster_than`: the reference run in
# the same binary, with the speed-up the benchmark must reach over it;
# `at_most_share`: the largest share of the reference's time allowed.
CALLBACK = {"ns": 2, "text": "≤ 2 ns per call"}
LAMP_UPDATE = {"ns": 100, "allocs": 0, "text": "no allocation; ≤ 100 ns per update (our budget: two sound calls)"}
GOALS = {
    "BM_OffFlagValue": CALLBACK,
    "BM_KnotsNeedleValue": CALLBACK,
    "BM_MachCardValue": CALLBACK,
    "BM_SoundPlay": {"ns": 50, "allocs": 0, "text": "no allocation; ≤ 50 ns per play"},
    "BM_SoundSetVolume": {"allocs": 0, "text": "no allocation"},
    "BM_ParseWave": {"ns": 20, "allocs": 0, "text": "≤ 20 ns per parse"},
    "BM_ParseWaveBounded": {"ns": 20, "allocs": 0, "text": "≤ 20 ns per parse"},
    "BM_HostFrameMoving": {"faster_than": ("BM_PlainCompositorMoving", 1.5),
                           "text": "≥ 1.5× faster than a plain cairo compositor of the same layers"},
    "BM_HostFrameUnchanged": {"at_most_share": ("BM_PlainCompositorUnchanged", 0.05),
                              "text": "next to no work: ≤ 5 % of the plain compositor's frame"},
    "BM_PlainCompositorMoving": {"reference": True, "text": "reference for BM_HostFrameMoving"},
    "BM_PlainCompositorUnchanged": {"reference": True, "text": "reference for BM_HostFrameUnchanged"},
}
# The emulated backend, beside the native one in the same run.
GOALS["BM_ValueCallback/pe"] = {"faster_than": ("BM_ValueCallback/native", 0), "ns": 300,
                                "text": "≤ 0.3 µs per callback (the prototype's figure)"}
GOALS["BM_PanelUpdate/pe"] = {"faster_than": ("BM_PanelUpdate/native", 0), "ns": 10000,
                              "at_most_share": ("BM_PanelUpdate/pe_uncounted", 1.10),
                              "text": "≤ 10 µs per update of the whole panel; counting each gauge's costs "
                                      "adds ≤ 10 % to BM_PanelUpdate/pe_uncounted"}
GOALS["BM_PanelUpdate/pe_uncounted"] = {"reference": True,
                                        "text": "reference for BM_PanelUpdate/pe: no cost counted per routine"}
GOALS["BM_ValueCallback/native"] = {"reference": True, "text": "reference for BM_ValueCallback/pe"}
GOALS["BM_PanelUpdate/native"] = {"reference": True, "text": "reference for BM_PanelUpdate/pe"}
# The preview: 60 frames a second within 10 % of one core is 1.67 ms a frame.
PREVIEW_FRAME = {"ns": 1.67e6, "text": "≤ 1.67 ms per frame (60 frames a second in 10 % of one core)"}
GOALS["BM_SweepFrame/encode:0"] = PREVIEW_FRAME
GOALS["BM_SweepFrame/encode:1"] = PREVIEW_FRAME
GOALS["BM_UnchangedFrame"] = {"ns": 1.67e6 / 100, "text": "next to no work: ≤ 1 % of a moving frame's budget"}

for pattern in ("steady_lit", "steady_dark", "blinking"):
    for lamp in ("press", "overspd"):
        GOALS[f"UpdateLamp/{lamp}_{pattern}"] = LAMP_UPDATE

# Figures the page promises that no benchmark binary in this build measures
# yet: listed with their goal so that the gap shows.
NOT_YET = [
    ("BM_PanelUpdate/pe", "emulated backend", "one update of all three gauges, PE32 modules on the emulated CPU",
     "≤ 10 µs per panel update", "the emulated backend is not in this build yet"),
    ("browser", "browser preview", "frames a second delivered while the airspeed sweeps, host CPU meanwhile",
     "60 frames a second at ≤ 10 % of one core", "the preview is not in this build yet"),
]

UNIT_NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def nanoseconds(run, key):
    return run[key] * UNIT_NS[run.get("time_unit", "ns")]


def show_time(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.1f} µs"
    return f"{ns:.2f} ns"


def verdict(name, run, runs):
    goal = GOALS.get(name)
    if goal is None:
        return "no goal recorded", "—", "—"
    if goal.get("reference"):
        return goal["text"], "—", "reference"
    ok = True
    reference = "—"
    notes = []
    cpu = nanoseconds(run, "cpu_time")
    if "ns" in goal and cpu > goal["ns"]:
        ok = False
    allocs = run.get("allocs_per_call")
    if "allocs" in goal:
        if allocs is None or run.get("label", "").startswith("allocations not counted"):
            notes.append("allocations not counted")
        elif allocs > goal["allocs"]:
            ok = False
    for key in ("faster_than", "at_most_share"):
        if key in goal:
            ref_name, bound = goal[key]
            ref = runs.get(ref_name)
            if ref is None:
                return goal["text"], "missing", f"reference {ref_name} did not run"
            ref_cpu = nanoseconds(ref, "cpu_time")
            reference = (reference + "; " if reference != "—" else "") + f"{ref_name}: {show_time(ref_cpu)}"
            if key == "faster_than" and bound == 0:
                notes.append(f"{cpu / ref_cpu:.1f}× the reference")
            elif key == "faster_than":
                ratio = ref_cpu / cpu
                notes.append(f"{ratio:.2f}× faster")
                ok = ok and ratio >= bound
            else:
                share = cpu / ref_cpu
                notes.append(f"{share * 100:.1f} % of it")
                ok = ok and share <= bound
    mark = "meets the goal" if ok else "**misses the goal**"
    return goal["text"], reference, "; ".join([mark] + notes)


def median_runs(benchmarks):
    """One run per benchmark: of its repetitions, the one of median CPU time."""
    repetitions = {}
    for r in benchmarks:
        if r.get("run_type") == "iteration":
            repetitions.setdefault(r.get("run_name", r["name"]), []).append(r)
    runs = {}
    for name, reps in repetitions.items():
        reps.sort(key=lambda r: r["cpu_time"])
        runs[name] = dict(reps[len(reps) // 2], repetitions=len(reps))
    return runs


def browser_row(path):
    """The preview's frame rate and CPU in a real browser, from frame_rate.js."""
    import re
    with open(path) as f:
        text = f.read()
    sweep = re.search(r"sweep: ([0-9.]+) frames/s .*host CPU ([0-9.]+)% of one core", text)
    idle = re.search(r"idle: +(\d+) frames in 3 s; host CPU ([0-9.]+)%", text)
    if not sweep:
        return ("frame_rate.js", "preview in a browser", "60 frames a second at ≤ 10 % of one core",
                "no figure: " + text.strip().splitlines()[-1] if text.strip() else "no output", "—",
                "**failed to measure**", "`node bench/preview/frame_rate.js --panelhost build/native/host/panelhost "
                "build/native/gauges/TVK_speed.dial.gau`")
    fps, cpu = float(sweep.group(1)), float(sweep.group(2))
    figure = f"{fps:.1f} frames/s at {cpu:.1f} % of one core"
    sweeps = re.search(r"the median of (\d+) sweeps, CPU ([0-9.%, ]+)", text)
    if sweeps:
        figure += f" (median of {sweeps.group(1)} sweeps: {sweeps.group(2).strip().replace('%', ' %')})"
    if idle:
        figure += f"; idle: {idle.group(1)} frames in 3 s at {float(idle.group(2)):.1f} %"
    ok = fps >= 55 and cpu <= 10  # 60 frames a second, less what the page's timer rounding loses
    return ("frame_rate.js", "preview in a browser (airspeed sweeping)", "60 frames a second at ≤ 10 % of one core",
            figure, "—", "meets the goal" if ok else "**misses the goal**",
            "`node bench/preview/frame_rate.js --panelhost build/native/host/panelhost "
            "build/native/gauges/TVK_speed.dial.gau`")


def main():
    args = sys.argv[1:]
    browser = None
    if "--browser" in args:
        at = args.index("--browser")
        browser = args[at + 1]
        del args[at:at + 2]
    out, machine_file, *json_files = args
    rows = []
    measured = set()
    for path in json_files:
        with open(path) as f:
            data = json.load(f)
        binary = os.path.relpath(data["context"]["executable"])
        runs = median_runs(data["benchmarks"])
        measured.update(runs)
        for name, run in runs.items():
            goal, reference, result = verdict(name, run, runs)
            figure = show_time(nanoseconds(run, "cpu_time")) + " CPU ("
            if run["repetitions"] > 1:
                figure += f"median of {run['repetitions']}; "
            figure += f"{show_time(nanoseconds(run, 'real_time'))} wall)"
            if "allocs_per_call" in run:
                figure += f"; {run['allocs_per_call']:g} allocations per call"
            command = f"`{binary} --benchmark_filter='^{name}$'`"
            rows.append((os.path.basename(binary), name, goal, figure, reference, result, command))
    if browser:
        rows.append(browser_row(browser))
        measured.add("browser")
    missing = [row[1:] for row in NOT_YET if row[0] not in measured]
    with open(machine_file) as f:
        machine = f.read().strip()
    # Sections measured by hand, kept from the page as it was.
    manual = ""
    if os.path.exists(out):
        with open(out) as f:
            previous = f.read()
        at = previous.find(MANUAL_MARK)
        if at >= 0:
            manual = previous[at:]
    with open(out, "w") as f:
        f.write("# Performance\n\n")
        f.write("What each benchmark of the project measures, its goal, and the figure of the last run, "
                "side by side with its reference where it has one (measured in the same run). "
                "Regenerate this page with `scripts/perf_page.sh`; it builds the native preset and runs "
                "every benchmark binary under `build/native/bench/`.\n\n")
        f.write("Figures are CPU time per iteration, the median of several repetitions, with the wall time of "
                "that repetition beside it. The machine is shared with other builds, so figures move from run "
                "to run; a verdict near its bound can flip between runs.\n\n")
        f.write("## Machine\n\n" + machine + "\n\n")
        f.write("## Benchmarks\n\n")
        f.write("| binary | benchmark | goal | figure | reference (same run) | verdict | reproduce |\n")
        f.write("|---|---|---|---|---|---|---|\n")
        for row in rows:
            f.write("| " + " | ".join(row) + " |\n")
        if missing:
            f.write("\n## Not measured in this build\n\n")
            f.write("| area | what | goal | why not |\n|---|---|---|---|\n")
            for row in missing:
                f.write("| " + " | ".join(row) + " |\n")
        if manual:
            f.write("\n" + manual)
    print(f"perf_page: wrote {out} ({len(rows)} benchmarks)")


MANUAL_MARK = "<!-- measured by hand: kept when this page is regenerated -->"


if __name__ == "__main__":
    main()
