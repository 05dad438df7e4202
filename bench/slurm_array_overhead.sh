#!/usr/bin/env bash
# What Slurm costs per array task: an array of N tasks that each run /bin/true, from `sbatch`
# to the last task gone from `squeue`, against N starts of /bin/true on this machine. Needs a
# running cluster (scripts/slurm-cluster.sh start); its SchedulerParameters change the figure
# a lot (PANRBH_SLURM_SCHEDULER_PARAMETERS=batch_sched_delay=0 for one).
#
#   bench/slurm_array_overhead.sh [tasks] [rounds]     (default: 40 tasks, 2 rounds)
set -euo pipefail
tasks=${1:-40}
rounds=${2:-2}
[ -n "${SLURM_CONF:-}" ] || [ -e /etc/slurm/slurm.conf ] || export SLURM_CONF=/tmp/panrbh-slurm/slurm.conf
now_ms() { echo $(($(date +%s%N) / 1000000)); }

echo "SchedulerParameters: $(scontrol show config | sed -n 's/^SchedulerParameters *= *//p')"
echo "CPUs of the node(s): $(sinfo -h -o %C | cut -d/ -f4); load: $(cut -d' ' -f1 /proc/loadavg)"
for ((r = 1; r <= rounds; r++)); do
  t0=$(now_ms)
  # The batch script comes on standard input: its first line names the program to run.
  job=$(printf '#!/bin/true\n' | sbatch --parsable --array=0-$((tasks - 1)) --output=/dev/null \
    --job-name=panrbh-bench --cpus-per-task=1)
  job=${job%%;*}
  while [ -n "$(squeue -h -j "$job" -o %i 2>/dev/null)" ]; do sleep 0.2; done
  slurm_ms=$(($(now_ms) - t0))

  t0=$(now_ms)
  for ((i = 0; i < tasks; i++)); do /bin/true; done
  local_ms=$(($(now_ms) - t0))
  [ "$local_ms" -gt 0 ] || local_ms=1

  echo "round $r: $tasks tasks: slurm ${slurm_ms} ms ($((slurm_ms / tasks)) ms a task)," \
    "local ${local_ms} ms ($((local_ms * 1000 / tasks)) us a start), ratio $((slurm_ms / local_ms))"
done
