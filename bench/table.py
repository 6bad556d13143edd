#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Prints the benchmark results as one table: figure, measured value, limit, ratio.

Reads the JSON that zemdrv_bench writes with --benchmark_out (argument 1), or runs
the benchmark binary given with --run and reads its output.
"""
import json
import subprocess
import sys


def micros(b):
    unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]
    return b["real_time"] * unit


def rows(report):
    out = []
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = b["name"].split("/min_time")[0]
        label = b.get("label", "")
        figure = f"{name} ({label})" if label else name
        if "exchanges_per_s" in b:
            # A rate: the higher the better; the ratio is measured over limit all the same.
            rate, limit = b["exchanges_per_s"], b["limit_per_s"]
            out.append((figure, f"{rate:.1f} exchanges/s", f"{limit:.1f} exchanges/s", f"{rate / limit:.4f}"))
            continue
        if "events_per_s" in b:
            rate, limit = b["events_per_s"], b["limit_events_per_s"]
            out.append((figure, f"{rate:.1f} events/s", f"{limit:.1f} events/s", f"{rate / limit:.4f}"))
            continue
        if "e2e_p50_ms" in b:
            # zemgate: arrival to the subscriber's receipt, against the watch's own arrival latency.
            for q in ("p50", "p99"):
                e2e, watch = b[f"e2e_{q}_ms"], b[f"watch_{q}_ms"]
                out.append((f"{figure}, {q}", f"{e2e:.1f} ms", f"{watch:.1f} ms (watch)",
                            f"{e2e / watch:.4f}" if watch else "-"))
            continue
        if "rss_kb" in b:
            rss, limit = b["rss_kb"], b["limit_rss_kb"]
            out.append((figure, f"{rss:.0f} kB", f"{limit:.0f} kB", f"{rss / limit:.4f}"))
            continue
        if "cpu_percent" in b:
            cpu, limit = b["cpu_percent"], b["limit_percent"]
            out.append((figure, f"{cpu:.3f} % of a core", f"{limit:.3f} % of a core", f"{cpu / limit:.4f}"))
            continue
        measured = b.get("measured_us", micros(b))
        limit = b.get("limit_us")
        ratio = measured / limit if limit else None
        out.append((figure, f"{measured:.3f} us", f"{limit:.3f} us" if limit else "-",
                    f"{ratio:.4f}" if ratio is not None else "-"))
        if "minimum_exchanges" in b:
            out.append((f"{figure}: commands", f"{b['exchanges']:.0f}", f"{b['minimum_exchanges']:.0f}",
                        f"{b['exchanges'] / b['minimum_exchanges']:.4f}"))
        if "allocs_per_exchange" in b:
            out.append((f"{figure}: allocations per exchange", f"{b['allocs_per_exchange']:.2f}", "0", "-"))
    return out


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--run":
        text = subprocess.run([sys.argv[2], "--benchmark_format=json"], check=True,
                              capture_output=True, text=True).stdout
        report = json.loads(text)
    else:
        with open(sys.argv[1]) as f:
            report = json.load(f)
    table = [("figure", "measured", "limit", "ratio")] + rows(report)
    widths = [max(len(r[i]) for r in table) for i in range(4)]
    line = "| " + " | ".join(h.ljust(w) for h, w in zip(table[0], widths)) + " |"
    print(line)
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in table[1:]:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
    ctx = report.get("context", {})
    print(f"\n{ctx.get('date', '')}, {ctx.get('num_cpus', '?')} cores")


if __name__ == "__main__":
    main()
