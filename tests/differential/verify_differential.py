#!/usr/bin/env python3
"""Differential test of `torvane verify`: random small problems (problems.py)
verified with the test verifier, each answer compared with Z3's.

For every case: a network written by torvane-onnx-gen, a specification of
one to three properties, `verify` with a cache folder, then
  - each property's result (its .trv-result) against Z3's truth value; a
    property reported as neither proved nor refuted (a point on the boundary
    of a strict inequality) must be one whose answer the relaxed and the
    tightened queries cannot tell;
  - each counter-example or witness shown, evaluated exactly: it must
    violate, or satisfy, the property's quantified body. A point that misses
    by less than 1e-12 (the verifier's rounded decimals, numbers the query
    file rounds) is counted, not failed;
  - `validate` on the cache, and for every fifth seed `compile` to a folder
    and `verify` of the folder, which must show the same results.

usage: verify_differential.py --torvane T --verifier V --onnx-gen G
                              [--first N] [--count N] [--jobs N] [--keep DIR]
Prints one line per finding and the counts per feature and per kind; exits
with 1 when a finding is a failure (upper-case kinds).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback
from fractions import Fraction as F
from multiprocessing import Pool

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import problems  # noqa: E402

BAR = re.compile(r"^\s*(\S+) \[[=>.]*\] \d+/\d+ quer")
ASSIGNMENT = re.compile(r"^\s+([A-Za-z][\w']*): (.*)$")
UNDECIDED = "neither proved nor refuted"
TOOLS = {}


def parse_value(t):
    """A printed value: a rational (a decimal or 'a / b') or nested lists of them."""
    t = t.strip()
    if not t.startswith("["):
        if "/" in t:
            a, b = t.split("/")
            return F(a.strip()) / F(b.strip())
        return F(t)
    depth, start, items = 0, 1, []
    for k, ch in enumerate(t):
        if ch == "[":
            depth += 1
        elif ch == "]":
            depth -= 1
            if depth == 0 and t[start:k].strip():
                items.append(t[start:k].strip())
        elif ch == "," and depth == 1:
            items.append(t[start:k].strip())
            start = k + 1
    return [parse_value(p) for p in items]


def parse_statuses(out):
    """Property name -> its result line and the assignment shown under it."""
    res, cur = {}, None
    for line in out.splitlines():
        m = BAR.match(line)
        if m:
            cur = m.group(1)
            res[cur] = {"status": None, "assignment": {}}
            continue
        if cur is None:
            continue
        if line.strip().startswith("result:"):
            res[cur]["status"] = line.strip()
            continue
        m = ASSIGNMENT.match(line)
        if m and res[cur]["status"] is not None:
            res[cur]["assignment"][m.group(1)] = parse_value(m.group(2))
    return res


def blocks_of(prop, env):
    """(block, index environment) for every block of a property, every index."""
    if isinstance(prop, problems.Block):
        yield prop, env
    elif isinstance(prop, problems.PFin):
        for k in prop.indices():
            yield from blocks_of(prop.body, dict(env, **{prop.i: k}))
    elif isinstance(prop, problems.PNot):
        yield from blocks_of(prop.a, env)
    else:
        yield from blocks_of(prop.a, env)
        yield from blocks_of(prop.b, env)


def run(args, cwd, timeout=600):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=timeout,
                          env=dict(os.environ, TORVANE_PATH=os.path.join(TOOLS["scratch"], "user")))


def check_assignment(prop, assignment, params):
    """None when the point is a counter-example or witness of one of the
    property's blocks; else the kind of finding."""
    penv_smt = {k: problems.q_smt(v) for k, v in params.items()}
    candidates = [(blk, ienv) for blk, ienv in blocks_of(prop, {})
                  if set(assignment) <= {n for n, _, _ in blk.all_binders()}]
    if not candidates:
        return "ASSIGNMENT-NAMES"
    for blk, ienv in candidates:
        if blk.holds_at(dict(params, **ienv), assignment) == (blk.kind == "exists"):
            return None
    if any(blk.near_sat_point(dict(penv_smt, **ienv), assignment) for blk, ienv in candidates):
        return "approx-assignment"
    return "ASSIGNMENT"


def one_case(seed):
    g = problems.Gen(seed)
    text, props = g.spec()
    d = os.path.join(TOOLS["scratch"], str(seed))
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    with open(os.path.join(d, "f.description"), "w") as f:
        f.write(g.net.description())
    with open(os.path.join(d, "spec.trv"), "w") as f:
        f.write(text)
    gen = run([TOOLS["onnx_gen"], "f.description", "f.onnx"], d)
    if gen.returncode != 0:
        return g.features, [("ERROR", "", "torvane-onnx-gen: " + gen.stderr[-500:])]
    params = []
    for k, v in g.params.items():
        params += ["--parameter", "%s:%s" % (k, problems.q_src(v).replace("(- ", "-").replace(")", ""))]
    verify = [TOOLS["torvane"], "verify", "-v", "Marabou", "-s", "spec.trv", "--network", "f:f.onnx", "-c", "out",
              "--verifier-location", TOOLS["verifier"]] + params
    with open(os.path.join(d, "args"), "w") as f:
        f.write("\n".join(verify[1:]) + "\n")
    p = run(verify, d)
    if p.returncode != 0:
        errors = [line for line in (p.stdout + p.stderr).splitlines() if line.startswith("Error")]
        return g.features, [("ERROR", "exit %d" % p.returncode, " ".join(errors) or (p.stdout + p.stderr)[-1500:])]
    findings = []
    statuses = parse_statuses(p.stdout)

    results = {}
    for name, _ in props:
        path = os.path.join(d, "out", name + ".trv-result")
        results[name] = open(path).read().strip() if os.path.exists(path) else None
    want = "Status: verified" if all(r == "True" for r in results.values()) and UNDECIDED not in p.stdout \
        else "Status: unverified"
    v = run([TOOLS["torvane"], "validate", "-c", "out"], d)
    if v.stdout.strip() != want or v.returncode != 0:
        findings.append(("VALIDATE", "", "%r (exit %d), expected %r" % (v.stdout.strip(), v.returncode, want)))

    if seed % 5 == 0:
        c = run([TOOLS["torvane"], "compile", "-t", "MarabouQueries", "-s", "spec.trv", "--network", "f:f.onnx",
                 "-o", "q"] + params, d)
        f2 = run([TOOLS["torvane"], "verify", "-v", "Marabou", "-s", "q", "--verifier-location", TOOLS["verifier"]], d)
        shown = lambda t: [line for line in t.splitlines() if "result:" in line or ASSIGNMENT.match(line)]
        if c.returncode != 0 or f2.returncode != 0 or shown(f2.stdout) != shown(p.stdout):
            findings.append(("FOLDER", "", "compile exit %d, verify of the folder exit %d: %s" % (
                c.returncode, f2.returncode, (c.stderr + f2.stdout + f2.stderr)[-600:])))

    penv_smt = {k: problems.q_smt(v) for k, v in g.params.items()}
    count = lambda key: g.features.__setitem__(key, g.features.get(key, 0) + 1)
    for name, prop in props:
        truth = prop.decide(penv_smt)
        count("properties true" if truth else "properties false")
        info = statuses.get(name, {"status": "", "assignment": {}})
        status = info["status"] or ""
        if UNDECIDED in status:
            # only where no verifier of non-strict queries could tell
            known = problems.kleene(prop, penv_smt)
            findings.append(("undecided" if known is None else "UNDECIDED-BUT-KNOWABLE", name,
                             "Z3: %s" % truth))
            continue
        if results[name] != ("True" if truth else "False"):
            findings.append(("VERDICT", name, "torvane: %s (%s), Z3: %s" % (results[name], status, truth)))
        if info["assignment"]:
            count("points checked")
            kind = check_assignment(prop, info["assignment"], g.params)
            if kind:
                findings.append((kind, name, "%s (%s)" % (info["assignment"], status)))
    return g.features, findings


def guarded_case(seed):
    try:
        features, findings = one_case(seed)
    except subprocess.TimeoutExpired:
        features, findings = {}, [("TIMEOUT", "", "")]
    except Exception:
        features, findings = {}, [("CRASH", "", traceback.format_exc()[-800:])]
    return seed, features, findings


def init(tools):
    TOOLS.update(tools)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--torvane", required=True)
    ap.add_argument("--verifier", required=True)
    ap.add_argument("--onnx-gen", required=True)
    ap.add_argument("--first", type=int, default=1)
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--keep", help="copy the folder of every failing case into this folder")
    a = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="torvane-differential.")
    tools = {"torvane": os.path.abspath(a.torvane), "verifier": os.path.abspath(a.verifier),
             "onnx_gen": os.path.abspath(a.onnx_gen), "scratch": scratch}
    features, kinds, failed = {}, {}, 0
    try:
        # The standard library is installed into the scratch user folder
        # once, before the cases share it.
        init(tools)
        with open(os.path.join(scratch, "warm-up.trv"), "w") as f:
            f.write("p : Bool\np = True\n")
        run([tools["torvane"], "check", "-s", "warm-up.trv"], scratch)
        with Pool(a.jobs, initializer=init, initargs=(tools,)) as pool:
            for seed, fs, found in pool.imap_unordered(guarded_case, range(a.first, a.first + a.count)):
                for k, n in fs.items():
                    features[k] = features.get(k, 0) + n
                failing = False
                for kind, name, detail in found:
                    kinds[kind] = kinds.get(kind, 0) + 1
                    failing = failing or kind.isupper()
                    print("seed %d: %s %s %s" % (seed, kind, name, detail.replace("\n", " | ")[:800]), flush=True)
                if failing:
                    failed += 1
                    if a.keep:
                        shutil.copytree(os.path.join(scratch, str(seed)), os.path.join(a.keep, str(seed)),
                                        dirs_exist_ok=True)
                shutil.rmtree(os.path.join(scratch, str(seed)), ignore_errors=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("features", json.dumps(features, sort_keys=True))
    print("findings", json.dumps(kinds, sort_keys=True))
    print("%d of %d cases failed" % (failed, a.count))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
