#!/usr/bin/env python3
"""Watches one panrbh run for bench/scale.sh, every PERIOD seconds until it ends:

  <seconds since panrbh started> <panrbh's own CPU s> <its finished tools' CPU s> <panrbh's peak RSS kB>
  <RSS kB of panrbh and every process under it, summed>

one line per sample on standard output. panrbh's peak is the kernel's high-water mark of the
process itself (VmHWM); the sum is taken at each sample, so a peak shorter than PERIOD may pass
unseen.

  scale_sample.py PID-FILE [PERIOD]

It waits for PID-FILE to hold the process id, so that it can be started before the run.
"""
import os
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def stat(pid):
    with open(f"/proc/{pid}/stat", "rb") as f:
        text = f.read().decode("latin-1")
    # The name in parentheses may hold blanks; the fields after it do not.
    fields = text[text.rindex(")") + 2:].split()
    return fields  # fields[0] is field 3 (state)


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def tree_rss_kb(root):
    children = {}
    rss = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            f = stat(name)
        except OSError:
            continue
        children.setdefault(int(f[1]), []).append(int(name))
        rss[int(name)] = int(f[21]) * os.sysconf("SC_PAGE_SIZE") // 1024
    total, todo = 0, [root]
    while todo:
        p = todo.pop()
        total += rss.get(p, 0)
        todo.extend(children.get(p, []))
    return total


def main():
    while True:
        try:
            with open(sys.argv[1]) as f:
                text = f.read()
            if text.endswith("\n"):
                pid = int(text)
                break
        except OSError:
            pass
        time.sleep(0.005)
    period = float(sys.argv[2]) if len(sys.argv) > 2 else 0.2
    # Times count from the process's start (field 22, in clock ticks since boot), not the watch's.
    start = int(stat(pid)[19]) / TICK
    while True:
        try:
            f = stat(pid)
            hwm = status_kb(pid, "VmHWM")
            tree = tree_rss_kb(pid)
        except (OSError, ValueError):
            break
        if f[0] == "Z":
            break
        own = (int(f[11]) + int(f[12])) / TICK
        tools = (int(f[13]) + int(f[14])) / TICK
        with open("/proc/uptime") as u:
            now = float(u.read().split()[0])
        print(f"{now - start:.2f} {own:.2f} {tools:.2f} {hwm} {tree}", flush=True)
        time.sleep(period)


if __name__ == "__main__":
    main()
