# SPDX-License-Identifier: MIT
"""The real-XML part of the benchmark: bench/run --xml.

squelette_xml on the XML shapes of bench/gen.cpp (xml-mixed, xml-tags: a
declaration, 0-4 attributes per element, comments, <x/>), each with an
equal partner and one whose last element is renamed:

`--only` takes a comma-separated list of these names:

    squelette      squelette_xml -j 1 a.xml, its output to /dev/null
    squelette_jN   squelette_xml a.xml: N parsers, the program's default on
                   the cores the benchmark may run on (taskset)
    squelette_avant  with --baseline-bin, the squelette_xml beside it (an
                   earlier build) on a.xml
    floor_expat    expat alone on a.xml, no handler (bench/floor_expat.c)
    documents      compare_documents_xml A B, the one command
    procsub        compare_arbres_xml <(squelette_xml A) <(squelette_xml B)
    side_by_side   both skeletons made at once into files, every status
                   checked, then compare_arbres_xml on them
    side_avant     the same with the earlier build's squelette_xml
    pugixml        DOM comparer (bench/peer_pugixml.cpp)
    expat          streaming comparer (bench/peer_expat.cpp)
    xmllint        xmllint --noout --huge A B (parses only, no verdict)

round-robin per repetition after a warm-up round, as bench/run does.  The
verdicts of documents, procsub, side_by_side, pugixml and expat must be 0 on
the equal pair and 1 on the other: the two comparers are structural
comparisons made with general XML parsers.  squelette_xml -j 1 and -j N
must write the same bytes, messages and status on each document of the
pair.  The cut scan of the parallel reading alone (bench/scan_decoupe.cpp,
built as squelette_xml is, at -O3) on a.xml: its speed in MB/s of CPU time,
the best of 5.  Then the peak RSS of each process of the script forms (squelette_xml
on a.xml, compare_arbres_xml on the two skeletons) against pugixml's, and a
billion-laughs document; the ratios of the targets, with the cores the run
had and the machine's load.  With sizes from 10 to 1,000 MB, squelette_xml's
peak RSS per size.
"""

import hashlib
import os
import statistics
import subprocess

SHAPES = ["xml-mixed", "xml-tags"]
PROGRAMS = ["squelette", "squelette_jN", "squelette_avant", "floor_expat",
            "documents", "procsub", "side_by_side", "side_avant", "pugixml",
            "expat", "xmllint"]
ONE = {"squelette", "squelette_jN", "squelette_avant", "floor_expat"}
VERDICT = {"documents", "procsub", "side_by_side", "side_avant", "pugixml",
           "expat"}
TOOL_FORMS = {"documents", "procsub", "side_by_side", "side_avant"}
PAIRS = [("equal", "eq.xml", 0), ("diff@end", "diff.xml", 1)]
TOOL_VERDICT = {0: "arbres egaux\n", 1: "arbres différents\n"}

PROCSUB = 'compare_arbres_xml <(squelette_xml "$1") <(squelette_xml "$2")'
SIDE_BY_SIDE = ('"$4" "$1" > "$3/a.sq" & p=$!; '
                '"$4" "$2" > "$3/b.sq" || exit 2; '
                'wait $p || exit 2; '
                'compare_arbres_xml "$3/a.sq" "$3/b.sq"')


def cores():
    """The cores this run may use (taskset), and the parsers squelette_xml
    then takes by default."""
    n = len(os.sched_getaffinity(0))
    return n, min(n, 8)


def build(r, tool_dir):
    """squelette_xml beside the tool's build, the expat floor and the cut
    scan alone."""
    b = lambda name: os.path.join(r["BUILD"], name)
    r["compile_if_stale"](b("floor_expat"),
                          [os.path.join(r["BENCH"], "floor_expat.c")],
                          ["gcc", *r["CFLAGS"], "-o", b("floor_expat"),
                           os.path.join(r["BENCH"], "floor_expat.c"),
                           "-lexpat"])
    src = os.path.join(r["REPO"], "src")
    scan = [os.path.join(r["BENCH"], "scan_decoupe.cpp"),
            os.path.join(src, "decoupe_xml.cpp")]
    r["compile_if_stale"](b("scan_decoupe"),
                          scan + [os.path.join(src, f) for f in
                                  ("decoupe_xml.h", "blocs.h", "blocs_sse2.h",
                                   "blocs_neon.h", "blocs_simples.h",
                                   "squelette_xml.h")],
                          ["g++", "-std=c++20", "-O3", "-DNDEBUG", "-I", src,
                           "-o", b("scan_decoupe"), *scan])
    r["sh"](["cmake", "--build", tool_dir, "--target", "squelette_xml",
             "-j", str(min(6, os.cpu_count() or 1))],
            stdout=subprocess.DEVNULL)
    return os.path.join(tool_dir, "squelette_xml")


def command(prog, r, a, b, d, avant=None):
    bb = lambda name: os.path.join(r["BUILD"], name)
    return {
        "squelette": ["squelette_xml", "-j", "1", a],
        "squelette_jN": ["squelette_xml", a],
        "squelette_avant": [avant, a],
        "floor_expat": [bb("floor_expat"), a],
        "documents": ["compare_documents_xml", a, b],
        "procsub": ["bash", "-c", PROCSUB, "_", a, b],
        "side_by_side": ["bash", "-c", SIDE_BY_SIDE, "_", a, b, d,
                         "squelette_xml"],
        "side_avant": ["bash", "-c", SIDE_BY_SIDE, "_", a, b, d, avant],
        "pugixml": [bb("peer_pugixml"), a, b],
        "expat": [bb("peer_expat"), a, b],
        "xmllint": ["xmllint", "--noout", "--huge", a, b],
    }[prog]


def check(r, prog, shape, mb, pair, expected, run, out, err):
    if prog not in VERDICT:
        expected = 0
    bad = run["status"] != expected
    if prog in TOOL_FORMS and not bad:
        with open(out, encoding="utf-8", errors="replace") as f:
            bad = f.read() != TOOL_VERDICT[expected]
    if bad:
        with open(err, errors="replace") as f:
            tail = f.read()[-400:]
        r["fail"](f"VERDICT MISMATCH: {prog} on {shape} {mb:g} MB {pair}: "
                  f"exit {run['status']}, expected {expected}; stderr "
                  f"{tail!r}")


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for bloc in iter(lambda: f.read(1 << 20), b""):
            h.update(bloc)
    return h.hexdigest()


def same_bytes(r, shape, mb, d):
    """squelette_xml -j 1 and -j N on each document of the pair: the same
    output, messages and status, byte for byte."""
    out, err = os.path.join(d, "j.out"), os.path.join(d, "j.err")
    for f in ("a.xml", "eq.xml", "diff.xml"):
        seen = []
        for j in ("1", str(cores()[1])):
            run = r["run_timed"](["squelette_xml", "-j", j,
                                  os.path.join(d, f)], out=out, err=err)[0]
            seen.append((run["status"], digest(out), digest(err)))
        if seen[0] != seen[1]:
            r["fail"](f"-j 1 AND -j N DIFFER: {shape} {mb:g} MB {f}: "
                      f"{seen[0]} against {seen[1]}")
    for p in (out, err):
        os.remove(p)


def measure(r, args, shape, mb, d, avant):
    # at 1,000 MB, squelette_xml's memory alone: the pairs take too long
    progs = PROGRAMS if mb < 1000 else ["squelette", "squelette_jN",
                                        "floor_expat"]
    if avant is None:
        progs = [p for p in progs if p not in ("squelette_avant",
                                               "side_avant")]
    if args.only:  # --only squelette,squelette_jN,floor_expat, say
        progs = [p for p in progs if p in args.only.split(",")]
    runs = {(p, pair): [] for p in progs for pair, _, _ in PAIRS}
    out, err = os.path.join(d, "stdout"), os.path.join(d, "stderr")
    a = os.path.join(d, "a.xml")
    rounds = args.warmup + args.reps
    for k in range(rounds):
        r["log"](f"[{shape} {mb:g} MB] round {k + 1}/{rounds}"
                 + (" (warm-up)" if k < args.warmup else ""))
        order = progs[k % len(progs):] + progs[:k % len(progs)]
        for prog in order:
            for pair, f, expected in PAIRS:
                if prog in ONE and pair != "equal":
                    continue  # one document: the pair's first
                o = out if prog in VERDICT else "/dev/null"
                run = r["run_timed"](command(prog, r, a, os.path.join(d, f),
                                             d, avant), out=o, err=err)[0]
                check(r, prog, shape, mb, pair, expected, run, o, err)
                if k >= args.warmup:
                    runs[(prog, pair)].append(run)
    return {key: {"wall": statistics.median(x["wall"] for x in rs),
                  "rss": max(x["rss"] for x in rs),
                  "user": statistics.median(x["user"] for x in rs),
                  "sys": statistics.median(x["sys"] for x in rs)}
            for key, rs in runs.items() if rs}


def processes(r, d):
    """Peak RSS of each process of the script forms, on the equal pair."""
    a, b = os.path.join(d, "a.xml"), os.path.join(d, "eq.xml")
    sa, sb = os.path.join(d, "a.sq"), os.path.join(d, "b.sq")
    res = {}
    n = cores()[1]
    for name, doc, sq in (("squelette_xml -j 1 a.xml", a, sa),
                          (f"squelette_xml -j {n} eq.xml", b, sb)):
        j = "1" if "-j 1" in name else str(n)
        res[name] = r["run_timed"](["squelette_xml", "-j", j, doc],
                                   out=sq)[0]["rss"]
    res["compare_arbres_xml a.sq b.sq"] = r["run_timed"](
        ["compare_arbres_xml", sa, sb])[0]["rss"]
    res["skeleton bytes"] = os.path.getsize(sa)
    for name, doc, sq in ((f"squelette_xml -c -j {n} a.xml", a, sa),
                          (f"squelette_xml -c -j {n} eq.xml", b, sb)):
        res[name] = r["run_timed"](["squelette_xml", "-c", "-j", str(n),
                                    doc], out=sq)[0]["rss"]
    res["compare_arbres_xml (compact skeletons)"] = r["run_timed"](
        ["compare_arbres_xml", sa, sb])[0]["rss"]
    res["compact skeleton bytes"] = os.path.getsize(sa)
    return res


def scan_speed(r, d):
    """The cut scan alone on a.xml: its line of output."""
    out = subprocess.run([os.path.join(r["BUILD"], "scan_decoupe"),
                          os.path.join(d, "a.xml"), "262144", "5"],
                         capture_output=True, text=True, check=True).stdout
    return out.strip().split("; ")[-1]


def targets(res, x):
    """The issue's ratios from one block of results."""
    def ratio(p, q, pair="equal", what="wall"):
        a, b = res.get((p, pair)), res.get((q, pair))
        return f"{a[what] / b[what]:.3f}" if a and b and b[what] else "-"
    n, j = cores()
    print(f"  targets ({n} cores, -j {j} by default; load average "
          f"{' '.join(f'{v:.1f}' for v in os.getloadavg())}):")
    print(f"    squelette_xml -j {j} / bare expat parse: "
          f"{ratio('squelette_jN', 'floor_expat')}; user time -j {j} / "
          f"-j 1: {ratio('squelette_jN', 'squelette', what='user')}")
    print(f"    squelette_xml -j 1 / the earlier build: "
          f"{ratio('squelette', 'squelette_avant')}")
    for pair in ("equal", "diff@end"):
        print(f"    compare_documents_xml / pugixml, {pair}: "
              f"{ratio('documents', 'pugixml', pair)}; / the earlier "
              f"build's side by side: {ratio('documents', 'side_avant', pair)}")


def billion_laughs(r, data, contenu):
    """Ten levels of ten references to an entity of `contenu`."""
    path = os.path.join(data, "rires.xml")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE a [\n'
                f'<!ENTITY e0 "{contenu}">\n')
        for i in range(1, 10):
            f.write(f'<!ENTITY e{i} "' + f"&e{i - 1};" * 10 + '">\n')
        f.write("]>\n<a>&e9;</a>\n")
    err = os.path.join(data, "rires.stderr")
    runs = r["run_timed"](["squelette_xml", path], n=5, err=err)
    with open(err, encoding="utf-8", errors="replace") as f:
        message = f.read().strip()
    return (statistics.median(x["wall"] for x in runs),
            max(x["rss"] for x in runs), runs[0]["status"], message)


def principal(args, r):
    """bench/run --xml; r: bench/run's globals (its helpers)."""
    sizes = [float(x) for x in args.mb.split(",") if x]
    if args.big and 1000 not in sizes:
        sizes.append(1000.0)
    r["ensure_packages"](False, False)
    tool = r["build"](args.tool_bin)
    tool_dir = os.path.join(r["BUILD"], "tool")
    if not os.path.exists(os.path.join(tool_dir, "CMakeCache.txt")):
        r["sh"](["cmake", "-S", r["REPO"], "-B", tool_dir,
                 "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"],
                stdout=subprocess.DEVNULL)
    squelette = build(r, tool_dir)
    # --baseline-bin names an earlier build of the tool: its squelette_xml
    # beside it, if any, is the earlier squelette_xml
    avant = None
    if args.baseline_bin:
        p = os.path.join(os.path.dirname(os.path.abspath(args.baseline_bin)),
                         "squelette_xml")
        avant = p if os.access(p, os.X_OK) else None
    # the script forms call both programs by name, as the README shows them
    os.environ["PATH"] = (os.path.dirname(squelette) + os.pathsep +
                          os.path.dirname(tool) + os.pathsep +
                          os.environ["PATH"])
    os.makedirs(args.data, exist_ok=True)
    n, j = cores()
    print(f"squelette_xml benchmark: {os.uname().nodename}, "
          f"{os.cpu_count()} CPUs, this run on {n} of them (squelette_xml "
          f"-j {j} by default); median of {args.reps} after "
          f"{args.warmup} warm-up; MB = 10^6 bytes; RSS = peak resident set")
    if avant:
        print(f"the earlier build: {avant}")
    rss_by_size = {}
    for mb in sorted(sizes):
        for shape in SHAPES:
            d = r["generate"](shape, mb, args.data)
            meta = r["read_meta"](d)
            same_bytes(r, shape, mb, d)
            res = measure(r, args, shape, mb, d, avant)
            print(f"\n{shape}, {mb:g} MB per document: "
                  f"{meta['elements']:,.0f} elements per document, "
                  f"a.xml {meta['bytes_a'] / 1e6:.1f} MB")
            head = (f"{'pair':9} {'program':15} {'median s':>9} {'MB/s':>8} "
                    f"{'RSS MB':>8} {'user s':>7} {'sys s':>7} "
                    f"{'x/expat':>8} {'x/pugi':>8} {'x/floor':>8}")
            print(head)
            print("-" * len(head))
            for pair, f, _ in PAIRS:
                size = meta["bytes_a"] + os.path.getsize(os.path.join(d, f))
                for prog in PROGRAMS:
                    x = res.get((prog, pair))
                    if x is None:
                        continue
                    one = prog in ONE
                    n = meta["bytes_a"] if one else size
                    e = res.get(("expat", pair))
                    pu = res.get(("pugixml", pair))
                    fl = res.get(("floor_expat", pair))
                    vs_e = f"{x['wall'] / e['wall']:8.2f}" if e and not one \
                        else f"{'':8}"
                    vs_p = f"{x['wall'] / pu['wall']:8.2f}" if pu and not one \
                        else f"{'':8}"
                    vs_f = f"{x['wall'] / fl['wall']:8.2f}" if one and fl \
                        else f"{'':8}"
                    print(f"{pair:9} {prog:15} {x['wall']:9.3f} "
                          f"{n / 1e6 / x['wall']:8.1f} {x['rss'] / 1e6:8.1f} "
                          f"{x['user']:7.3f} {x['sys']:7.3f} {vs_e} {vs_p} "
                          f"{vs_f}")
            targets(res, meta)
            print(f"  cut scan alone on a.xml: {scan_speed(r, d)} "
                  f"(best of 5)")
            rss_by_size[(shape, mb)] = tuple(
                res[(p, "equal")]["rss"] if (p, "equal") in res else 0
                for p in ("squelette", "squelette_jN"))
            if ("pugixml", "equal") not in res:
                continue
            procs = processes(r, d)
            pug = res[("pugixml", "equal")]["rss"]
            print(f"processes of the script forms (equal pair), peak RSS "
                  f"against pugixml's {pug / 1e6:.1f} MB:")
            for name, v in procs.items():
                if name.endswith("skeleton bytes"):
                    print(f"  {name[:-6]} of a.xml: {v / 1e6:.1f} MB")
                else:
                    print(f"  {name:30} {v / 1e6:8.1f} MB {v / pug:6.3f}x")
            for f in ("a.sq", "b.sq"):
                p = os.path.join(d, f)
                if os.path.exists(p):
                    os.remove(p)
    if len(sizes) > 1:
        print(f"\nsquelette_xml's peak RSS by size (a.xml), -j 1 / -j "
              f"{cores()[1]}")
        for shape in SHAPES:
            line = f"  {shape:10}"
            for mb in sorted(sizes):
                one, par = rss_by_size[(shape, mb)]
                line += f" {mb:g} MB: {one / 1e6:.2f} / {par / 1e6:.2f} MB;"
            print(line)
    print()
    for contenu, quoi in (("lol", "the classic, text"),
                          ("<b/>", "an element in each")):
        wall, rss, status, message = billion_laughs(r, args.data, contenu)
        print(f"billion laughs ({quoi}, 10^9 expansions): status {status} "
              f"in {wall:.3f} s (median of 5), peak RSS {rss / 1e6:.1f} MB: "
              f"{message}")
        if status != 1:
            r["fail"](f"billion laughs: status {status}, expected 1")
    if r["failures"]:
        print(f"\n{len(r['failures'])} VERDICT MISMATCH(ES):")
        for m in r["failures"]:
            print("  " + m)
        return 1
    print("\nverdicts: every run gave the expected exit status")
    return 0
