#!/usr/bin/env bash
# Installs what is missing, builds panrbh with its tests and runs every test. The cluster tests
# (--executor slurm) run against a throwaway single-node Slurm cluster that this script starts
# and stops again on exit; a caller that runs one for them already (.ci/run, for both of its
# passes) says so with PANRBH_SLURM_STARTED=1.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tests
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
# ccache keeps the compiled objects, so that a build after a change, or in a fresh folder,
# compiles only what changed. The tests are compiled in batches of files (PANRBH_UNITY_TESTS),
# and only what they need is built: the benchmarks under bench/ are not (`cmake --build build`
# builds them).
cmake -S . -B build -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DPANRBH_UNITY_TESTS=ON >/dev/null
start=$SECONDS
cmake --build build -j"$(nproc)" --target panrbh_tests
echo "test.sh: the build took $((SECONDS - start)) s"
start=$SECONDS
ctest --test-dir build --output-on-failure -j"$(nproc)"
echo "test.sh: the tests took $((SECONDS - start)) s"
# The Windows build's tests, cross-built and run under Wine.
start=$SECONDS
bash scripts/test-windows.sh
echo "test.sh: the Windows build and its tests under Wine took $((SECONDS - start)) s"
