#!/usr/bin/env bash
# A throwaway single-node Slurm cluster on this machine, for the cluster tests and for trying
# `--executor slurm` by hand. Run as root:
#
#   scripts/slurm-cluster.sh start         install what is missing, (re)start munged, slurmctld
#                                          and slurmd, return once the node is idle
#   scripts/slurm-cluster.sh stop          cancel every job, stop the daemons, leave nothing running
#   scripts/slurm-cluster.sh status        exit 0 if the node answers, 1 if not
#   scripts/slurm-cluster.sh wait          wait until the node is idle (again)
#   scripts/slurm-cluster.sh env           print the `export SLURM_CONF=...` line for the clients
#
# `start` on a running cluster stops it first (jobs and job ids are not kept) and starts afresh:
# that is also the way to change a setting such as MaxArraySize, since slurmctld keeps enforcing
# the MaxArraySize it started with even after `scontrol reconfigure` (which then shows the new
# value all the same).
#
# Environment:
#   PANRBH_SLURM_DIR        state folder: configuration, munge key and socket, spool, logs
#                           [/tmp/panrbh-slurm]
#   PANRBH_SLURM_MAX_ARRAY  the cluster's MaxArraySize [1001, Slurm's own default]
#   PANRBH_SLURM_PORT       slurmctld's port; slurmd listens on the next one [6817]
#   PANRBH_SLURM_TIMEOUT    seconds to wait for the node to come up or the jobs to go [30]
#   PANRBH_SLURM_MIN_JOB_AGE  seconds that slurmctld keeps a finished job's record [300, Slurm's default]
#   PANRBH_SLURM_SCHEDULER_PARAMETERS  the cluster's SchedulerParameters [none: Slurm's defaults]
#
# Everything lives in the state folder: munged runs on its own key and socket there, so a munged
# of the system (if any) is neither needed nor disturbed. The clients (sbatch, squeue, scontrol,
# scancel, sinfo) find the cluster through SLURM_CONF; when the system has no
# /etc/slurm/slurm.conf of its own, `start` also links ours there so that they find it without
# SLURM_CONF, and `stop` removes that link again.
#
# The configuration needs neither cgroups nor systemd nor accounting: processes are tracked
# through /proc (proctrack/linuxproc), tasks are not confined (task/none), there is no slurmdbd,
# and the node is addressed as 127.0.0.1 so that no name resolution is needed. KillWait is 5 s
# (Slurm's default: 30): a cancelled task that ignores SIGTERM gets SIGKILL that much later.
set -euo pipefail

state=${PANRBH_SLURM_DIR:-/tmp/panrbh-slurm}
max_array=${PANRBH_SLURM_MAX_ARRAY:-1001}
port=${PANRBH_SLURM_PORT:-6817}
timeout=${PANRBH_SLURM_TIMEOUT:-30}
sched_params=${PANRBH_SLURM_SCHEDULER_PARAMETERS:-}
min_job_age=${PANRBH_SLURM_MIN_JOB_AGE:-300}
conf=$state/slurm.conf
munge_socket=$state/munge/munge.socket
system_conf=/etc/slurm/slurm.conf

die() {
  echo "slurm-cluster: $*" >&2
  exit 1
}

for value in "$max_array" "$port" "$timeout" "$min_job_age"; do
  [[ $value =~ ^[1-9][0-9]*$ ]] || die "not a positive whole number: '$value'"
done
case $state in
  /*) ;;
  *) die "PANRBH_SLURM_DIR must be an absolute path: '$state'" ;;
esac
[[ $state != *[[:space:]]* ]] || die "PANRBH_SLURM_DIR must not hold blanks: '$state'"

export SLURM_CONF=$conf

node=$(hostname -s)
[ -n "$node" ] || die "hostname -s gives no name"

# The packages, installed only when missing.
install_packages() {
  local need=() pkg
  for pkg in slurm-wlm munge; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  echo "slurm-cluster: installing ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${need[@]}" >/dev/null
}

alive() { # alive PID: the process runs (a zombie that its parent has not reaped yet is dead)
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

pid_of() { # pid_of FILE: the live process whose id FILE holds, or nothing
  local pid
  [ -r "$1" ] || return 0
  pid=$(cat "$1" 2>/dev/null || true)
  [[ $pid =~ ^[0-9]+$ ]] && alive "$pid" && echo "$pid"
  return 0
}

write_config() {
  local hw cpus boards sockets cores threads memory max_jobs
  # slurmd measures the machine itself; a node configured with more than it finds is drained.
  hw=$(slurmd -C | head -n 1)
  field() { sed -n "s/.*[[:space:]]$1=\([0-9]*\).*/\1/p" <<<"$hw"; }
  cpus=$(field CPUs)
  boards=$(field Boards)
  sockets=$(field SocketsPerBoard)
  cores=$(field CoresPerSocket)
  threads=$(field ThreadsPerCore)
  memory=$(field RealMemory)
  if [ -z "$cpus" ] || [ -z "$memory" ]; then die "cannot read 'slurmd -C': $hw"; fi
  max_jobs=$((max_array * 10 > 10000 ? max_array * 10 : 10000))
  mkdir -p "$state"
  cat >"$conf.new" <<EOF
# Written by scripts/slurm-cluster.sh; rewritten at each start.
ClusterName=panrbh
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/spool
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/log/slurmctld.log
SlurmdLogFile=$state/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
${sched_params:+SchedulerParameters=$sched_params
}MpiDefault=none
MailProg=/bin/true
ReturnToService=2
KillWait=5
MinJobAge=$min_job_age
MaxArraySize=$max_array
MaxJobCount=$max_jobs
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus Boards=${boards:-1} SocketsPerBoard=${sockets:-1} CoresPerSocket=${cores:-$cpus} ThreadsPerCore=${threads:-1} RealMemory=$memory State=UNKNOWN
PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
  mv "$conf.new" "$conf"
}

link_system_conf() {
  if [ ! -e "$system_conf" ] && [ ! -L "$system_conf" ]; then
    mkdir -p "$(dirname "$system_conf")"
    ln -s "$conf" "$system_conf"
  elif [ -L "$system_conf" ] && [ "$(readlink "$system_conf")" = "$conf" ]; then
    :
  else
    echo "slurm-cluster: $system_conf is the system's own; clients need SLURM_CONF=$conf" >&2
  fi
}

unlink_system_conf() {
  if [ -L "$system_conf" ] && [ "$(readlink "$system_conf")" = "$conf" ]; then
    rm -f "$system_conf"
  fi
}

node_state() {
  timeout 5 sinfo -h -n "$node" -o %T 2>/dev/null | head -n 1
}

show_logs() {
  local log
  for log in "$state"/munge/munged.log "$state"/log/slurmctld.log "$state"/log/slurmd.log; do
    [ -e "$log" ] || continue
    echo "---- $log (last 40 lines)" >&2
    tail -n 40 "$log" >&2
  done
}

wait_idle() {
  local deadline=$((SECONDS + timeout)) s=
  while [ $SECONDS -lt $deadline ]; do
    s=$(node_state || true)
    case $s in
      idle | mixed | allocated) return 0 ;;
    esac
    sleep 0.1
  done
  echo "slurm-cluster: node $node not idle after ${timeout}s (state: '${s:-no answer}')" >&2
  show_logs
  return 1
}

stop_pid() { # stop_pid NAME PIDFILE: SIGTERM, then SIGKILL after 10 seconds
  local pid i
  pid=$(pid_of "$2")
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    alive "$pid" || return 0
    sleep 0.1
  done
  echo "slurm-cluster: $1 ($pid) ignored SIGTERM, killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
}

# The steps of jobs (slurmstepd and the tasks under it) outlive slurmd; cancel every job while
# the daemons are still up and wait until they are gone.
cancel_jobs() {
  local jobs deadline
  [ -n "$(pid_of "$state/slurmctld.pid")" ] || return 0
  jobs=$(timeout 5 squeue -h -o %A 2>/dev/null || true)
  [ -n "$jobs" ] || return 0
  # shellcheck disable=SC2086 # one id a word
  timeout 5 scancel $jobs 2>/dev/null || true
  # Without slurmd the jobs stay COMPLETING; kill_stray_steps ends their processes.
  [ -n "$(pid_of "$state/slurmd.pid")" ] || return 0
  deadline=$((SECONDS + timeout))
  while [ $SECONDS -lt $deadline ]; do
    [ -z "$(timeout 5 squeue -h -o %A 2>/dev/null || true)" ] && return 0
    sleep 0.2
  done
  echo "slurm-cluster: jobs still listed after ${timeout}s: $(squeue -h -o '%i %T' | tr '\n' ' ')" >&2
}

# The steps of this cluster that outlived its slurmd (one killed hard, say) with their tasks: a
# slurmstepd keeps slurmd's log open, and that log is this cluster's own.
stray_steps() {
  local exe pid
  while read -r exe; do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    if [ -n "$(find "/proc/$pid/fd" -lname "$state/log/slurmd.log" -print -quit 2>/dev/null)" ]; then
      echo "$pid"
    fi
  done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -lname '*/slurmstepd*' 2>/dev/null)
}

descendants() { # descendants PID...: the given processes and all below them
  local -A children=()
  local proc stat pid queue=("$@")
  for proc in /proc/[0-9]*; do
    read -r stat <"$proc/stat" 2>/dev/null || continue
    stat=${stat##*) } # state ppid ...
    stat=${stat#* }
    children[${stat%% *}]+=" ${proc#/proc/}"
  done
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    echo "$pid"
    # shellcheck disable=SC2206 # one id a word
    queue+=(${children[$pid]:-})
  done
}

kill_stray_steps() {
  local steps pids
  steps=$(stray_steps)
  [ -n "$steps" ] || return 0
  # shellcheck disable=SC2086 # one id a word
  pids=$(descendants $steps)
  echo "slurm-cluster: killing steps left behind: $(tr '\n' ' ' <<<"$pids")" >&2
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null || true
}

stop_cluster() {
  cancel_jobs
  stop_pid slurmd "$state/slurmd.pid"
  stop_pid slurmctld "$state/slurmctld.pid"
  stop_pid munged "$state/munge/munged.pid"
  kill_stray_steps
  unlink_system_conf
}

start_munge() {
  # munged wants its socket's folder open to all and its key's folder closed to all but itself.
  mkdir -p "$state/munge" "$state/munge-key"
  chmod 0755 "$state" "$state/munge"
  chmod 0700 "$state/munge-key"
  if [ ! -s "$state/munge-key/munge.key" ]; then
    dd if=/dev/urandom of="$state/munge-key/munge.key.new" bs=1024 count=1 status=none
    chmod 0400 "$state/munge-key/munge.key.new"
    mv "$state/munge-key/munge.key.new" "$state/munge-key/munge.key"
  fi
  rm -f "$munge_socket" "$munge_socket.lock"
  munged --socket="$munge_socket" --key-file="$state/munge-key/munge.key" \
    --pid-file="$state/munge/munged.pid" --log-file="$state/munge/munged.log" \
    --seed-file="$state/munge/munged.seed" </dev/null >>"$state/munge/munged.log" 2>&1 9>&- ||
    {
      show_logs
      die "munged did not start"
    }
}

start_cluster() {
  local t0
  t0=$(date +%s%N)
  [ "$(id -u)" -eq 0 ] || die "run as root"
  install_packages
  stop_cluster
  write_config
  rm -rf "$state/ctld" "$state/spool" "$state/log" "$state/munge/munged.log"
  mkdir -p "$state/ctld" "$state/spool" "$state/log"
  start_munge
  # -c: no job state from an earlier cluster in this folder.
  slurmctld -c -f "$conf" </dev/null >>"$state/log/slurmctld.log" 2>&1 9>&- ||
    {
      show_logs
      die "slurmctld did not start"
    }
  slurmd -c -f "$conf" -N "$node" </dev/null >>"$state/log/slurmd.log" 2>&1 9>&- ||
    {
      show_logs
      die "slurmd did not start"
    }
  link_system_conf
  wait_idle || {
    stop_cluster
    exit 1
  }
  echo "slurm-cluster: node $node idle after $((($(date +%s%N) - t0) / 1000000)) ms; MaxArraySize=$max_array; SLURM_CONF=$conf" >&2
}

status_cluster() {
  local s
  s=$(node_state || true)
  if [ -n "$s" ]; then
    echo "node $node: $s (SLURM_CONF=$conf)"
    return 0
  fi
  echo "no cluster answers (SLURM_CONF=$conf)"
  return 1
}

# One start or stop at a time per state folder.
lock() {
  mkdir -p "$state"
  exec 9>"$state/.lock"
  flock 9
}

case ${1:-} in
  start)
    lock
    start_cluster
    ;;
  stop)
    lock
    stop_cluster
    ;;
  status) status_cluster ;;
  wait) wait_idle ;;
  env) echo "export SLURM_CONF=$conf" ;;
  *)
    echo "usage: $0 start|stop|status|wait|env" >&2
    exit 2
    ;;
esac
