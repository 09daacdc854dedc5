#!/usr/bin/env bash
# tabu48 across a real PVM virtual machine on this one machine: the master plus stand-in hosts
# in network namespaces (tests/multihost/netns-hosts.sh), their daemons started through
# tests/multihost/pvm-rsh-netns.
#
#   tests/multihost/run.sh BUILD_DIR
#
# Run 1: three hosts that work, one whose ep= folder lacks the programs and one that cannot be
#        reached. The workers spread one per processor over the hosts that work, each of them
#        reports, the other two are named with their reasons, and best.tour is sound.
# Run 2: one host's cable is pulled while the run goes. Its loss is noticed within the silence
#        allowed, its worker is replaced on another host, and the run ends on time with all
#        its results.
# Run 3: tabu48 joins a virtual machine that runs already and adds the listed host it lacks;
#        that host is taken out of the virtual machine while the run goes: PVM's notice of it is
#        heeded at once, its worker replaced elsewhere, and the daemon is left running.
#
# Exit 0: every check passed; 1: a check failed; 77: skipped (a "skipped: ..." line says why:
# not root, or network namespaces not allowed here). It removes every namespace, daemon and
# folder it made, also when it fails or is interrupted. T48_KEEP=1 keeps the work folder.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
netns=$root/tests/multihost/netns-hosts.sh
export PVM_ROOT=${PVM_ROOT:-/usr/lib/pvm3}

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "run.sh: no build folder $1" >&2; exit 1; }
facts=$build/tests/tabu48_run_facts
for program in "$build/tabu48" "$build/szukacz" "$build/tabu48-probe" "$build/tabu48-relay" "$facts" "$build/tests/tabu48_delete_host"; do
  [[ -x $program ]] || { echo "run.sh: $program is missing: build the project first" >&2; exit 1; }
done

skip() {
  echo "skipped: $*"
  exit 77
}
[[ -x $PVM_ROOT/lib/pvmd ]] || skip "PVM is not installed (apt-get install -y pvm pvm-dev)"
why=$("$netns" check 2>&1 >/dev/null)
rc=$?
((rc == 77)) && skip "network namespaces are not allowed here: ${why#netns-hosts: SKIP: }"
((rc == 0)) || { echo "run.sh: netns-hosts.sh check failed ($rc): $why"; exit 1; }

passed=0
failed=0
ok() { echo "ok - $*"; passed=$((passed + 1)); }
bad() { echo "not ok - $*"; failed=$((failed + 1)); }
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
info() { echo "# $*"; }
now() { date +%s.%N; }
# awk arithmetic for the shell: calc 'a - b' a=1 b=2
calc() {
  local expr=$1
  shift
  awk "$@" "BEGIN { printf \"%.3f\", $expr }"
}
holds() { awk "BEGIN { exit !($1) }"; }
# A number above 0 ("-" stands for none).
positive() { [[ $1 =~ ^[0-9]+(\.[0-9]+)?$ ]] && holds "$1 > 0"; }

work=$(mktemp -d /tmp/t48mhrun.XXXXXX)
net=$work/net
tabu=0

# Processes whose environment points into our work folder: our tabu48, daemons and workers.
ours() {
  local p envtmp
  for p in /proc/[0-9]*; do
    envtmp=$(tr '\0' '\n' 2>/dev/null <"$p/environ" | sed -n 's/^PVM_TMP=//p' | head -n1) || continue
    [[ -n $envtmp && $envtmp == "$work"/* ]] && echo "${p#/proc/}"
  done
  return 0
}

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP PIPE
  if ((tabu > 0)) && kill -0 "$tabu" 2>/dev/null; then
    kill -TERM "$tabu" 2>/dev/null
    sleep 2
    kill -KILL "$tabu" 2>/dev/null
  fi
  local suffix=
  [[ -f $net/state ]] && suffix=$(sed -n 's/^suffix=//p' "$net/state")
  "$netns" down "$net" || true
  local left
  left=$(ours)
  [[ -n $left ]] && kill -KILL $left 2>/dev/null
  if [[ -n $suffix ]] && ip netns list 2>/dev/null | grep -q -- "-$suffix\b"; then
    echo "run.sh: namespaces of ours are left: $(ip netns list | grep -- "-$suffix")" >&2
    rc=1
  fi
  if ((rc != 0)) && [[ -n ${T48_KEEP:-} ]]; then
    echo "run.sh: kept $work"
  else
    rm -rf "$work"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 141' PIPE
trap 'exit 143' TERM

dump() {
  local f
  for f in "$@"; do
    [[ -f $f ]] || continue
    echo "---- $f"
    tail -n 30 "$f"
  done
}

# The value of key in the first line of kind whose other fields match: fact FILE kind key [field=value...]
fact() {
  local file=$1 kind=$2 key=$3
  shift 3
  awk -v kind="$kind" -v key="$key" -v want="$*" '
    $1 != kind { next }
    {
      n = split(want, w, " ")
      for (i = 1; i <= n; i++) { found = 0; for (f = 2; f <= NF; f++) if ($f == w[i]) found = 1; if (!found) next }
      for (f = 2; f <= NF; f++) { split($f, kv, "="); if (kv[1] == key) { print substr($f, length(key) + 2); exit } }
    }' "$file"
}

# Runs tabu48 in the background with the master's environment; its pid in $tabu.
start_tabu48() {
  local name=$1
  shift
  (
    export PVM_ALLOW_ROOT=yes PVM_TMP=$net/master PVM_RSH=$root/tests/multihost/pvm-rsh-netns TABU48_NETNS_DIR=$net
    cd "$work" && exec "$build/tabu48" "$@" >"$work/$name.out" 2>"$work/$name.err"
  ) &
  tabu=$!
}

# Waits for our tabu48 to end, at most seconds; its exit status, or 124 when it had to be killed.
wait_tabu48() {
  local seconds=$1 until status
  until=$(calc "t + $seconds" -v t="$(now)")
  while kill -0 "$tabu" 2>/dev/null && holds "$(now) < $until"; do sleep 0.2; done
  if kill -0 "$tabu" 2>/dev/null; then
    kill -KILL "$tabu" 2>/dev/null
    wait "$tabu" 2>/dev/null
    tabu=0
    return 124
  fi
  wait "$tabu"
  status=$?
  tabu=0
  return "$status"
}

# True when a worker runs inside stand-in host K.
worker_on() {
  local ns pid
  ns=$(awk -v k="$1" '$1 == k { print $3 }' "$net/map")
  for pid in $(ip netns pids "$ns" 2>/dev/null); do
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == szukacz ]] && return 0
  done
  return 1
}

# The pids of the processes named NAME inside stand-in host K: program_on K NAME
program_on() {
  local ns pid
  ns=$(awk -v k="$1" '$1 == k { print $3 }' "$net/map")
  for pid in $(ip netns pids "$ns" 2>/dev/null); do
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == "$2" ]] && echo "$pid"
  done
  return 0
}

# True when the worker inside stand-in host K has written its coordinator a few reports: the run
# has heard from that host before anything is done to it.
worker_reported_on() {
  local ns pid written
  ns=$(awk -v k="$1" '$1 == k { print $3 }' "$net/map")
  for pid in $(ip netns pids "$ns" 2>/dev/null); do
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == szukacz ]] || continue
    written=$(sed -n 's/^wchar: //p' "/proc/$pid/io" 2>/dev/null)
    [[ -n $written ]] && ((written > 20000)) && return 0
  done
  return 1
}

all_outputs() {
  local f
  for f in best.tour run.json convergence.csv tour.svg convergence.svg workers.log; do
    [[ -s $1/$f ]] || { echo "  $1/$f missing"; return 1; }
  done
}

# --- the virtual machine ----------------------------------------------------------------------

t0=$(now)
if ! "$netns" up 4 "$net" >"$work/up.log" 2>&1; then
  grep -q "SKIP" "$work/up.log" && skip "network namespaces are not allowed here: $(tail -n1 "$work/up.log")"
  cat "$work/up.log"
  echo "run.sh: cannot make the stand-in hosts"
  exit 1
fi
info "4 stand-in hosts up in $(calc "b - a" -v a="$t0" -v b="$(now)") s"
master=$("$netns" addr "$net" 0)
h1=$("$netns" addr "$net" 1)
h2=$("$netns" addr "$net" 2)
h3=$("$netns" addr "$net" 3)
h4=$("$netns" addr "$net" 4)
unreachable=${master%.*}.250
processors=$(getconf _NPROCESSORS_ONLN)
mkdir -p "$work/no-programs-here"

# --- run 1: spread over the hosts, two hosts named and left out -------------------------------

{
  "$netns" hostfile "$net" "$build" "$work"
  echo "$unreachable"
} | sed "s|^$h4\$|$h4 ep=$work/no-programs-here|" >"$work/hosts1"
info "run 1: hostfile $(tr '\n' ';' <"$work/hosts1")"
t1=$(now)
start_tabu48 run1 --relays off --hosts "$work/hosts1" --master-address "$master" --time 11 --target 1 --out "$work/run1"
wait_tabu48 90
status=$?
info "run 1 took $(calc "b - a" -v a="$t1" -v b="$(now)") s"
check "run 1 ends with status 0 (got $status)" test "$status" -eq 0
if [[ -f $work/run1/run.json ]] && "$facts" "$work/run1" >"$work/run1.facts"; then
  check "run 1 writes all its results" all_outputs "$work/run1"
  check "run 1: best.tour is a permutation whose length is run.json's ($(fact "$work/run1.facts" tour length))" \
    grep -q "^tour ok" "$work/run1.facts"
  # This machine leaves one of its processors to the improver and the proof (at least one worker).
  here=$((processors > 1 ? processors - 1 : 1))
  for h in "$master" "$h1" "$h2" "$h3"; do
    wanted=$processors
    [[ $h == "$master" ]] && wanted=$here
    state=$(fact "$work/run1.facts" host state "name=$h")
    procs=$(fact "$work/run1.facts" host processors "name=$h")
    started=$(fact "$work/run1.facts" host started "name=$h")
    reports=$(fact "$work/run1.facts" host reports "name=$h")
    steps=$(fact "$work/run1.facts" host steps "name=$h")
    check "run 1: host $h in use with its $processors processors known (state $state, processors $procs)" \
      test "$state:$procs" = "in_use:$processors"
    check "run 1: one worker per processor for the workers ran on $h ($started of $wanted started) and reported ($reports reports)" \
      eval '[[ $started == "$wanted" ]] && positive "$reports"'
    info "host $h: ~$(calc "s" -v s="${steps/-/0}" | cut -d. -f1) steps/s (estimated from $reports reports)"
  done
  workers=$(fact "$work/run1.facts" run workers)
  check "run 1: by default one worker per processor of the 4 hosts that can run them, less the improver's ($workers)" \
    test "$workers" -eq $((3 * processors + here))
  reason=$(fact "$work/run1.facts" host reason "name=$h4")
  check "run 1: $h4, whose ep= folder lacks the programs, is left out with its reason ($reason)" \
    test "$(fact "$work/run1.facts" host state "name=$h4")" = "left_out" -a "$(fact "$work/run1.facts" host started "name=$h4")" = 0
  check "run 1: one warning line names $h4 and the program it lacks" \
    test "$(grep -c "host $h4: cannot start tabu48-probe there (no such file" "$work/run1.err")" -eq 1
  check "run 1: one warning line names $unreachable, which cannot join, and why" \
    test "$(grep -c "host $unreachable ($work/hosts1:[0-9]*) cannot join: " "$work/run1.err")" -eq 1
  check "run 1: $unreachable is not in the run" test -z "$(fact "$work/run1.facts" host name "name=$unreachable")"
  check "run 1: the summary tells each host's part" grep -q "host $h2: $processors processors, " "$work/run1.out"
else
  bad "run 1 left a run.json to read"
fi
((failed > 0)) && dump "$work/run1.out" "$work/run1.err" "$work/run1/workers.log" "$net/rsh.log"

# --- run 2: a host cut off while the run goes -------------------------------------------------

"$netns" hostfile "$net" "" "$work" | grep -v "^$h4\$" >"$work/hosts2"
info "run 2: hostfile $(tr '\n' ';' <"$work/hosts2") (workers by absolute path, master address found out)"
rm -rf "${net:?}/master"/*
t2=$(now)
start_tabu48 run2 --relays off --hosts "$work/hosts2" --workers 4 --time 16 --target 1 --out "$work/run2"
# Once the worker on host 3 has been running for a while, its cable is pulled.
deadline=$(calc "t + 40" -v t="$t2")
until worker_reported_on 3 || holds "$(now) > $deadline"; do sleep 0.1; done
cut=$(now)
"$netns" cut "$net" 3
info "cut $h3 off $(calc "b - a" -v a="$t2" -v b="$cut") s after tabu48 started"
wait_tabu48 90
status=$?
finished=$(now)
info "run 2 took $(calc "b - a" -v a="$t2" -v b="$finished") s"
check "run 2 ends with status 0 (got $status)" test "$status" -eq 0
if [[ -f $work/run2/run.json ]] && "$facts" "$work/run2" >"$work/run2.facts"; then
  check "run 2 writes all its results" all_outputs "$work/run2"
  check "run 2: best.tour is a permutation whose length is run.json's" grep -q "^tour ok" "$work/run2.facts"
  check "run 2 ends by its time limit" test "$(fact "$work/run2.facts" run end)" = "time_limit"
  state=$(fact "$work/run2.facts" host state "name=$h3")
  suspect=$(fact "$work/run2.facts" host suspect "name=$h3")
  started_at=$(fact "$work/run2.facts" run startedAtUnix)
  check "run 2: $h3 is marked suspect (state $state)" test "$state" = "suspect"
  line=$(grep "host $h3 is silent" "$work/run2.err")
  allowed=$(sed -n 's/.*(allowed \([0-9.]*\) s).*/\1/p' <<<"$line" | head -n1)
  check "run 2: one warning line says $h3 is silent" test -n "$line" -a -n "$allowed"
  if [[ $suspect != - && -n $allowed ]]; then
    noticed=$(calc "s + n - c" -v s="$started_at" -v n="$suspect" -v c="$cut")
    info "loss of $h3 noticed $noticed s after the cut (silence allowed: $allowed s)"
    last=$(fact "$work/run2.facts" host last "name=$h3")
    check "run 2: the loss is noticed after the cut, once $h3 was silent as long as allowed ($noticed s after the cut)" \
      holds "$noticed > 0 && $suspect - $last >= $allowed - 0.05"
  fi
  lost_slot=$(fact "$work/run2.facts" worker slot "host=$h3" "end=lost" "lostBy=host_silence")
  check "run 2: the worker on $h3 is taken as lost by its host's silence" test -n "$lost_slot"
  refill=$(awk -v slot="slot=$lost_slot" -v cut="host=$h3" -v at="$suspect" '
    $1 == "worker" && $2 == slot && $3 != cut {
      split($6, s, "="); split($8, r, "=")
      if (s[2] + 0 >= at + 0 && r[2] + 0 > 0) { print $3; exit }
    }' "$work/run2.facts")
  check "run 2: its slot is refilled on another host after the loss, and the new worker reports (${refill#host=})" \
    test -n "$refill"
  check "run 2: no worker is started on $h3 once it is suspect" \
    test "$(fact "$work/run2.facts" host started "name=$h3")" = 1
  for h in "$master" "$h1" "$h2"; do
    at_end=$(fact "$work/run2.facts" host atEnd "name=$h")
    state=$(fact "$work/run2.facts" host state "name=$h")
    check "run 2: $h works on to the end in use ($at_end workers at the end, $state)" \
      eval 'positive "$at_end" && [[ $state == in_use ]]'
  done
  check "run 2: every worker still running at the end confirms it" bash -c "! grep -q 'did not confirm its end' '$work/run2.err'"
  info "run 2 ended $(calc "b - a" -v a="$t2" -v b="$finished") s after it started (16 s of search)"
  check "run 2: the summary marks $h3 suspect" grep -q "host $h3: suspect: silent since" "$work/run2.out"
else
  bad "run 2 left a run.json to read"
fi
((failed > 0)) && dump "$work/run2.out" "$work/run2.err" "$work/run2/workers.log" "$net/rsh.log"

# --- run 3: joining a running virtual machine, and a host taken out of it while the run goes --

console() {
  PVM_ALLOW_ROOT=yes PVM_TMP=$net/master PVM_RSH=$root/tests/multihost/pvm-rsh-netns TABU48_NETNS_DIR=$net \
    timeout 20 "$PVM_ROOT/lib/pvm" "$@" >>"$work/console.log" 2>&1
}
"$netns" hostfile "$net" "$build" "$work" | grep -v "^\($h3\|$h4\)\$" >"$work/hosts3"
grep -v "^$h2\$" "$work/hosts3" >"$work/hosts3-first"
rm -rf "${net:?}/master"/*
# The console starts a daemon with the first host and leaves it running on "quit".
echo quit | console "-n$master" "$work/hosts3-first"
info "run 3: a daemon runs with $h1; tabu48 joins it with hostfile $(tr '\n' ';' <"$work/hosts3")"
t3=$(now)
start_tabu48 run3 --relays off --hosts "$work/hosts3" --workers 3 --time 8 --target 1 --out "$work/run3"
deadline=$(calc "t + 40" -v t="$t3")
until worker_reported_on 2 || holds "$(now) > $deadline"; do sleep 0.1; done
deleted=$(now)
PVM_ALLOW_ROOT=yes PVM_TMP=$net/master "$build/tests/tabu48_delete_host" "$h2" >"$work/delete.out" 2>&1
check "run 3: $h2 is taken out of the virtual machine ($(cat "$work/delete.out"))" grep -q "^deleted" "$work/delete.out"
wait_tabu48 60
status=$?
finished=$(now)
check "run 3 ends with status 0 (got $status)" test "$status" -eq 0
info "run 3 ended $(calc "b - a" -v a="$t3" -v b="$finished") s after it started (8 s of search)"
check "run 3 leaves the daemon it joined running" test -e "$net/master/pvmd.$(id -u)"
echo halt | console
if [[ -f $work/run3/run.json ]] && "$facts" "$work/run3" >"$work/run3.facts"; then
  check "run 3 writes all its results" all_outputs "$work/run3"
  check "run 3 ends by its time limit" test "$(fact "$work/run3.facts" run end)" = "time_limit"
  check "run 3: $h2, listed but not in the virtual machine, was added and ran a worker" \
    test "$(fact "$work/run3.facts" host started "name=$h2")" = 1
  state=$(fact "$work/run3.facts" host state "name=$h2")
  check "run 3: $h2 is marked deleted (state $state)" test "$state" = "deleted"
  check "run 3: one warning line says $h2 left the virtual machine" \
    test "$(grep -c "host $h2 left the virtual machine" "$work/run3.err")" -eq 1
  lost_slot=$(fact "$work/run3.facts" worker slot "host=$h2" "end=lost" "lostBy=host_deleted")
  check "run 3: its worker is taken as lost with it" test -n "$lost_slot"
  refill=$(awk -v slot="slot=$lost_slot" -v gone="host=$h2" '
    $1 == "worker" && $2 == slot && $3 != gone { split($8, r, "="); if (r[2] + 0 > 0) { print $3; exit } }' "$work/run3.facts")
  check "run 3: its slot is refilled on another host, whose worker reports (${refill#host=})" test -n "$refill"
  check "run 3: no worker is started on $h2 after it left" test "$(fact "$work/run3.facts" host started "name=$h2")" = 1
else
  bad "run 3 left a run.json to read"
fi
((failed > 0)) && dump "$work/run3.out" "$work/run3.err" "$work/run3/workers.log" "$work/console.log"

# --- run 4: a relay on each host; one relay killed, one host cut off --------------------------

# Host 3 has been cut off since run 2: hosts 1, 2 and 4 take part.
"$netns" hostfile "$net" "" "$work" | grep -v "^$h3\$" >"$work/hosts4"
info "run 4: relays on $(tr '\n' ';' <"$work/hosts4")"
rm -rf "${net:?}/master"/*
t4=$(now)
start_tabu48 run4 --hosts "$work/hosts4" --workers 4 --time 30 --target 1 --out "$work/run4"
deadline=$(calc "t + 40" -v t="$t4")
until { worker_reported_on 1 && worker_reported_on 4; } || holds "$(now) > $deadline"; do sleep 0.1; done
killed_relay=$(program_on 1 tabu48-relay | head -n1)
check "run 4: a relay runs on $h1 and its worker reports" test -n "$killed_relay"
killed=$(now)
[[ -n $killed_relay ]] && kill -KILL "$killed_relay"
deadline=$(calc "t + 20" -v t="$killed")
until { relay=$(program_on 1 tabu48-relay | head -n1); [[ -n $relay && $relay != "$killed_relay" ]] && worker_reported_on 1; } ||
  holds "$(now) > $deadline"; do sleep 0.05; done
replaced=$(now)
check "run 4: the killed relay on $h1 is replaced and its new worker reports ($(calc "b - a" -v a="$killed" -v b="$replaced") s)" \
  test -n "$relay" -a "$relay" != "$killed_relay"
"$netns" cut "$net" 4
info "cut $h4 off $(calc "b - a" -v a="$t4" -v b="$(now)") s after tabu48 started"
wait_tabu48 90
status=$?
check "run 4 ends with status 0 (got $status)" test "$status" -eq 0
# The host cut off cannot be told to end its tasks; every other one is left clean.
cut_off=" "
for k in 3 4; do
  cut_off+="$(ip netns pids "$(awk -v k=$k '$1 == k { print $3 }' "$net/map")" 2>/dev/null | tr '\n' ' ') "
done
left=""
for pid in $(ours); do
  [[ $cut_off == *" $pid "* ]] && continue
  case $(cat "/proc/$pid/comm" 2>/dev/null) in szukacz | tabu48-relay) left+="$pid " ;; esac
done
check "run 4 leaves no worker or relay running on the hosts that are reachable ($left)" test -z "$left"
if [[ -f $work/run4/run.json ]] && "$facts" "$work/run4" >"$work/run4.facts"; then
  check "run 4 writes all its results" all_outputs "$work/run4"
  check "run 4: best.tour is a permutation whose length is run.json's" grep -q "^tour ok" "$work/run4.facts"
  relays=$(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
h1, cut = sys.argv[2], sys.argv[3]
on1 = [x for x in r["relays"] if x["host"] == h1]
on_cut = [x for x in r["relays"] if x["host"] == cut]
print("h1_lost=%d h1_restarted=%d cut_lost=%d total=%d workers=%d reports=%d" % (
    sum(x["lost"] for x in on1), max([x["restarts"] for x in on1] or [0]),
    sum(x["lost"] for x in on_cut), len(r["relays"]), len(r["workers"]),
    sum(w["reports"] for w in r["workers"]) == r["reports"]["total"]))' "$work/run4/run.json" "$h1" "$h4")
  info "run 4 relays: $relays"
  check "run 4: the relay on $h1 is lost once and restarted there" grep -q "h1_lost=1 h1_restarted=1" <<<"$relays"
  check "run 4: the relay on $h4 is lost with its host" grep -q "cut_lost=1" <<<"$relays"
  check "run 4: reports.total is the sum of the workers' reports" grep -q "reports=1" <<<"$relays"
  check "run 4: one warning line says $h4 is silent" grep -q "host $h4 is silent" "$work/run4.err"
else
  bad "run 4 left a run.json to read"
fi
((failed > 0)) && dump "$work/run4.out" "$work/run4.err" "$work/run4/workers.log"

echo "$passed passed, $failed failed"
((failed == 0))
