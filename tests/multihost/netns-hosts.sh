#!/usr/bin/env bash
# Stand-in hosts for multi-host PVM runs on one machine: each host is a
# network namespace with its own address on a private bridge, so PVM sees
# separate machines that can be started, cut off and killed one by one.
#
#   netns-hosts.sh check                 exit 0 if this machine allows it, 77 if not
#   netns-hosts.sh up N DIR              make N hosts, record them in DIR (new or empty)
#   netns-hosts.sh down DIR              remove all that `up` made (idempotent),
#                                        stop every process inside the hosts and
#                                        any pvmd whose PVM_TMP lies in DIR
#   netns-hosts.sh cut DIR K             pull host K's cable: silently unreachable
#   netns-hosts.sh mend DIR K            plug it back in
#   netns-hosts.sh kill-daemon DIR K [SIG]  kill the pvmd of host K (default KILL)
#   netns-hosts.sh addr DIR K            print host K's address (K=0: the bridge, i.e. master)
#   netns-hosts.sh hostfile DIR [EP [WD]]  print a pvmd hostfile listing every host
#   netns-hosts.sh exec DIR K CMD...     run CMD inside host K (debugging)
#
# What DIR holds after `up` (other scripts read it, keep the names stable):
#   state      shell-sourceable: suffix, net, bridge, master, hosts
#   map        "K ADDRESS NAMESPACE PVM_TMP" per host, read by pvm-rsh-netns
#   hosts      one host address per line
#   master/    a private PVM_TMP for the master daemon, free for the caller
#   hK/        host K's private PVM_TMP (the folder its pvmd writes into)
#   made       journal of what was created, written before each step, so that
#              `down` can undo a half-finished `up`
#   rsh.log    one line per daemon start through pvm-rsh-netns
#
# Exit status 77 means "this machine cannot do it" (not root, no
# CAP_NET_ADMIN, no iproute2, namespaces refused): callers report SKIPPED.
set -euo pipefail

readonly SKIP=77
# One lock for every user of this script on the machine: several test runs
# may pick names and subnets at the same moment.
if [[ -d /run/lock && -w /run/lock ]]; then
  readonly LOCK=/run/lock/t48-netns.lock
else
  readonly LOCK=/tmp/t48-netns.lock
fi
readonly NET_BASE=10.213
readonly PVM_ROOT_DEFAULT=/usr/lib/pvm3

die() { echo "netns-hosts: $*" >&2; exit 1; }
skip() { echo "netns-hosts: SKIP: $*" >&2; exit "$SKIP"; }

usage() {
  cat >&2 <<'EOF'
usage: netns-hosts.sh check
       netns-hosts.sh up N DIR
       netns-hosts.sh down DIR
       netns-hosts.sh cut DIR K | mend DIR K
       netns-hosts.sh kill-daemon DIR K [SIGNAL]
       netns-hosts.sh addr DIR K
       netns-hosts.sh hostfile DIR [EP [WD]]
       netns-hosts.sh exec DIR K CMD...
EOF
  exit 2
}

# Probe with throwaway objects so that a refusal shows up before anything
# lasting exists.
check() {
  command -v ip >/dev/null 2>&1 || skip "the 'ip' command is missing (apt-get install -y iproute2)"
  [[ $(id -u) -eq 0 ]] || skip "needs root for network namespaces (running as uid $(id -u))"
  local tag="t48q$$"
  tag=${tag:0:12}
  if ! ip netns add "$tag" 2>/dev/null; then
    skip "'ip netns add' is refused here (no CAP_NET_ADMIN or no namespace support)"
  fi
  ip netns delete "$tag" 2>/dev/null || true
  if ! ip link add "${tag}b" type bridge 2>/dev/null; then
    skip "cannot create a bridge device here"
  fi
  ip link delete "${tag}b" 2>/dev/null || true
  if ! ip link add "${tag}v" type veth peer name "${tag}w" 2>/dev/null; then
    skip "cannot create a veth pair here"
  fi
  ip link delete "${tag}v" 2>/dev/null || true
}

load_state() {
  local dir=$1
  [[ -f $dir/state ]] || die "$dir/state missing: not made by 'up', or already down"
  # shellcheck source=/dev/null
  . "$dir/state"
}

host_ns() { echo "t48h$2-$1"; }      # suffix K
host_veth() { echo "t48$1v$2"; }     # root-side end; at most 15 characters

journal() { echo "$2" >>"$1/made"; }

UP_DIR=
up_abort() {
  local rc=$?
  if [[ -n $UP_DIR ]]; then
    echo "netns-hosts: up failed, undoing what it made" >&2
    down "$UP_DIR" || true
  fi
  exit "$rc"
}

subnet_in_use() {
  local n=$1
  ip -4 -o addr show 2>/dev/null | grep -q " inet $NET_BASE\.$n\." && return 0
  ip -4 route show 2>/dev/null | grep -q "^$NET_BASE\.$n\." && return 0
  return 1
}

up() {
  local count=$1 dir=$2
  if ! [[ $count =~ ^[0-9]+$ ]] || ((count < 1 || count > 250)); then
    die "host count must be 1..250, got '$count'"
  fi
  check
  if [[ -e $dir ]]; then
    [[ -d $dir ]] || die "$dir exists and is not a folder"
    [[ -z $(ls -A "$dir") ]] || die "$dir is not empty"
  fi
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  : >"$dir/made"
  # From here on every step is journalled first, so whatever stops `up`
  # half-way (an error, a signal) is undone from the journal.
  UP_DIR=$dir
  trap up_abort EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 141' PIPE
  trap 'exit 143' TERM

  local suffix n
  exec 9>"$LOCK"
  flock 9
  while :; do
    suffix=$(printf '%05x' $(((RANDOM << 5 ^ RANDOM ^ $$) & 0xfffff)))
    ip link show "t48br$suffix" >/dev/null 2>&1 && continue
    [[ -e /run/netns/$(host_ns "$suffix" 1) ]] && continue
    break
  done
  # Start the search at a place that depends on the suffix so that runs
  # at the same time rarely probe the same subnets.
  local start=$((16#$suffix % 254 + 1)) i
  n=
  for ((i = 0; i < 254; i++)); do
    local cand=$(((start - 1 + i) % 254 + 1))
    if ! subnet_in_use "$cand"; then n=$cand; break; fi
  done
  [[ -n $n ]] || die "no free subnet $NET_BASE.N.0/24 left"

  local net=$NET_BASE.$n bridge=t48br$suffix
  cat >"$dir/state" <<EOF
suffix=$suffix
net=$net
bridge=$bridge
master=$net.1
hosts=$count
EOF
  journal "$dir" "link $bridge"
  ip link add "$bridge" type bridge
  # The address on the bridge claims the subnet for other runs; after
  # that the lock is no longer needed.
  ip addr add "$net.1/24" dev "$bridge"
  ip link set "$bridge" up
  flock -u 9
  exec 9>&-

  mkdir -p "$dir/master"
  : >"$dir/map"
  : >"$dir/hosts"
  local k
  for ((k = 1; k <= count; k++)); do
    local ns veth addr=$net.$((k + 1))
    ns=$(host_ns "$suffix" "$k")
    veth=$(host_veth "$suffix" "$k")
    journal "$dir" "ns $ns"
    ip netns add "$ns"
    journal "$dir" "link $veth"
    ip link add "$veth" type veth peer name "${veth}p"
    ip link set "${veth}p" netns "$ns"
    ip -n "$ns" link set "${veth}p" name eth0
    ip -n "$ns" addr add "$addr/24" dev eth0
    ip -n "$ns" link set lo up
    ip -n "$ns" link set eth0 up
    ip link set "$veth" master "$bridge"
    ip link set "$veth" up
    mkdir -p "$dir/h$k"
    echo "$k $addr $ns $dir/h$k" >>"$dir/map"
    echo "$addr" >>"$dir/hosts"
  done
  : >"$dir/rsh.log"
  wait_reachable "$dir" "$net.1"
  UP_DIR=
  trap - EXIT INT TERM HUP PIPE
  echo "master $net.1"
  cat "$dir/map"
}

# The veth ends take a moment to carry traffic; callers expect a host that
# `up` listed to answer at once.
wait_reachable() {
  local dir=$1 master=$2 k addr ns tmp try out
  while read -r k addr ns tmp; do
    for ((try = 0; try < 100; try++)); do
      # A refused connection proves the address answers.
      out=$(ip netns exec "$ns" timeout 1 bash -c "exec 3<>/dev/tcp/$master/1" 2>&1 </dev/null || true)
      [[ $out == *refused* ]] && break
      sleep 0.05
    done
    ((try < 100)) || die "host $k ($addr) cannot reach $master"
  done <"$dir/map"
}

kill_pids() {
  local sig=$1
  shift
  (($# == 0)) && return 0
  kill "-$sig" "$@" 2>/dev/null || true
}

# Processes still inside a namespace keep running after the namespace's
# name is removed, so they go first.
empty_ns() {
  local ns=$1 pids try
  for try in TERM TERM TERM TERM TERM KILL KILL KILL; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [[ -z $pids ]] && return 0
    # shellcheck disable=SC2086
    kill_pids "$try" $pids
    sleep 0.1
  done
  pids=$(ip netns pids "$ns" 2>/dev/null || true)
  [[ -z $pids ]] || echo "netns-hosts: processes survive in $ns: $pids" >&2
}

# A master daemon started with PVM_TMP in DIR would otherwise outlive the
# network it was given; only daemons that point into DIR are touched.
stop_root_daemons() {
  local dir=$1 p exe envtmp pids=()
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    [[ $exe == */pvmd || $exe == */pvmd3 ]] || continue
    envtmp=$(tr '\0' '\n' <"$p/environ" 2>/dev/null | sed -n 's/^PVM_TMP=//p' | head -n1) || continue
    [[ -n $envtmp && ($envtmp == "$dir" || $envtmp == "$dir"/*) ]] || continue
    pids+=("${p#/proc/}")
  done
  ((${#pids[@]})) || return 0
  kill_pids TERM "${pids[@]}"
  sleep 0.3
  kill_pids KILL "${pids[@]}"
}

down() {
  local dir=$1
  [[ -d $dir ]] || return 0
  dir=$(cd "$dir" && pwd)
  # Without the journal this folder is not ours to clear.
  [[ -f $dir/made ]] || return 0
  local kind name
    # Namespaces first (their processes with them), then links.
  while read -r kind name; do
    [[ $kind == ns ]] || continue
    if [[ -e /run/netns/$name ]]; then
      empty_ns "$name"
      ip netns delete "$name" 2>/dev/null || true
    fi
  done <"$dir/made"
  while read -r kind name; do
    [[ $kind == link ]] || continue
    ip link delete "$name" 2>/dev/null || true
  done <"$dir/made"
  stop_root_daemons "$dir"
  # Only what `up` makes is removed; the caller's other files stay.
  local f
  for f in "$dir"/h[0-9]* "$dir/master"; do
    [[ -e $f ]] && rm -rf -- "$f"
  done
  rm -f -- "$dir/state" "$dir/map" "$dir/hosts" "$dir/rsh.log" "$dir/made"
  rmdir -- "$dir" 2>/dev/null || true
}

host_line() {
  local dir=$1 k=$2
  [[ $k =~ ^[0-9]+$ ]] || die "host number expected, got '$k'"
  local line
  line=$(awk -v k="$k" '$1 == k' "$dir/map")
  [[ -n $line ]] || die "no host $k in $dir/map"
  echo "$line"
}

cut_host() {
  local dir=$1 k=$2
  load_state "$dir"
  host_line "$dir" "$k" >/dev/null || exit 1
  # Bringing the bridge port down drops frames both ways without any
  # error reply, like a pulled cable: nothing tells either side.
  ip link set "$(host_veth "$suffix" "$k")" down
}

mend_host() {
  local dir=$1 k=$2
  load_state "$dir"
  host_line "$dir" "$k" >/dev/null || exit 1
  ip link set "$(host_veth "$suffix" "$k")" up
}

kill_daemon() {
  local dir=$1 k=$2 sig=${3:-KILL}
  local line _k _addr ns _tmp pid exe found=0
  line=$(host_line "$dir" "$k")
  read -r _k _addr ns _tmp <<<"$line"
  for pid in $(ip netns pids "$ns"); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    if [[ $exe == */pvmd || $exe == */pvmd3 ]]; then
      kill "-$sig" "$pid" && found=1
    fi
  done
  ((found)) || die "no pvmd runs on host $k ($ns)"
}

print_addr() {
  local dir=$1 k=$2
  load_state "$dir"
  if [[ $k == 0 ]]; then echo "$master"; return; fi
  local line _k addr _rest
  line=$(host_line "$dir" "$k")
  read -r _k addr _rest <<<"$line"
  echo "$addr"
}

print_hostfile() {
  local dir=$1 ep=${2:-} wd=${3:-}
  load_state "$dir"
  local opts="dx=${PVM_ROOT:-$PVM_ROOT_DEFAULT}/lib/pvmd"
  [[ -n $ep ]] && opts+=" ep=$ep"
  [[ -n $wd ]] && opts+=" wd=$wd"
  echo "* $opts"
  cat "$dir/hosts"
}

exec_in() {
  local dir=$1 k=$2
  shift 2
  local line _k _addr ns tmp
  line=$(host_line "$dir" "$k")
  read -r _k _addr ns tmp <<<"$line"
  exec ip netns exec "$ns" env PVM_TMP="$tmp" "$@"
}

main() {
  (($# >= 1)) || usage
  local cmd=$1
  shift
  case $cmd in
    check) (($# == 0)) || usage; check ;;
    up) (($# == 2)) || usage; up "$1" "$2" ;;
    down) (($# == 1)) || usage; down "$1" ;;
    cut) (($# == 2)) || usage; cut_host "$1" "$2" ;;
    mend) (($# == 2)) || usage; mend_host "$1" "$2" ;;
    kill-daemon) (($# == 2 || $# == 3)) || usage; kill_daemon "$@" ;;
    addr) (($# == 2)) || usage; print_addr "$1" "$2" ;;
    hostfile) (($# >= 1 && $# <= 3)) || usage; print_hostfile "$@" ;;
    exec) (($# >= 3)) || usage; exec_in "$@" ;;
    -h | --help | help) usage ;;
    *) usage ;;
  esac
}

main "$@"
