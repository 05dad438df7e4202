#!/usr/bin/env bash
# Installs what is missing, builds panrbh with its tests and runs every test. The cluster tests
# (--executor slurm) run against a throwaway single-node Slurm cluster that this script starts
# and stops again on exit; a caller that runs one for them already (.ci/run, for both of its
# passes) says so with PANRBH_SLURM_STARTED=1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if [ -z "${PANRBH_SLURM_STARTED:-}" ]; then
  # A small MaxArraySize, so that a few searches already need several arrays; no scheduling
  # delay after each submission, so that the tests do not wait for it.
  PANRBH_SLURM_MAX_ARRAY=11 PANRBH_SLURM_SCHEDULER_PARAMETERS=batch_sched_delay=0 \
    bash scripts/slurm-cluster.sh start
  trap 'bash scripts/slurm-cluster.sh stop' EXIT
fi
eval "$(bash scripts/slurm-cluster.sh env)"
# Without an answering cluster the cluster tests fail here, rather than being skipped.
export PANRBH_SLURM_REQUIRED=1
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The Windows build's tests, cross-built and run under Wine.
bash scripts/test-windows.sh
