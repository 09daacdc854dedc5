#!/usr/bin/env bash
# A real PVM virtual machine of four hosts on this one machine: a private
# master daemon plus three network-namespace hosts made by
# scripts/netns-hosts.sh and started through scripts/pvm-rsh-netns.
# The master is started the way the coordinator starts it, through
# pvm_start_pvmd() (start-master.c), and the VM is then inspected with
# PVM's own console.  Cutting a host and killing a host's daemon show what
# the coordinator's own failure handling will face.
#
# Exit 0: all checks passed; 1: a check failed; 77: SKIPPED (this machine
# does not allow network namespaces).  Set T48_KEEP=1 to keep the work
# folder's logs on failure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
netns=$root/scripts/netns-hosts.sh
rsh=$root/scripts/pvm-rsh-netns
export PVM_ROOT=${PVM_ROOT:-/usr/lib/pvm3}
console=$PVM_ROOT/lib/pvm

skip() {
  echo "SKIPPED: $*"
  exit 77
}

[[ -x $PVM_ROOT/lib/pvmd && -x $console ]] || skip "PVM is not installed (apt-get install -y pvm pvm-dev)"
rc=0
"$netns" check || rc=$?
((rc == 77)) && skip "this machine does not allow network namespaces (see message above)"
((rc == 0)) || { echo "netns-hosts.sh check failed with status $rc"; exit 1; }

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
not() { ! "$@"; }
fatal() {
  bad "$*"
  echo "cannot go on without it"
  exit 1
}
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

work=$(mktemp -d /tmp/t48mh.XXXXXX)
net=$work/net

dump_logs() {
  local f
  for f in "$net/rsh.log" "$net"/master/pvml.* "$net"/h*/pvml.* "$work"/*.out; do
    [[ -f $f ]] || continue
    echo "---- $f"
    tail -n 40 "$f"
  done
}

# Daemons whose PVM_TMP lies in our work folder are ours; other developers'
# daemons on this machine have their own folders.
pvmds_in() {
  local prefix=$1 p exe envtmp
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    [[ $exe == */pvmd ]] || continue
    envtmp=$(tr '\0' '\n' <"$p/environ" 2>/dev/null | sed -n 's/^PVM_TMP=//p' | head -n1) || continue
    [[ $envtmp == "$prefix" || $envtmp == "$prefix"/* ]] && echo "${p#/proc/}"
  done
  return 0
}
our_pvmds() { pvmds_in "$work"; }
# A console started while no master runs would start one of its own.
master_runs() { [[ -n $(pvmds_in "$net/master") ]]; }

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP PIPE
  trap '' PIPE
  set +e
  if [[ -d $net ]]; then
    if master_runs && [[ -x $work/start-master ]]; then
      PVM_TMP=$net/master timeout 10 "$work/start-master" --halt -- >/dev/null 2>&1
    fi
    ((rc == 0)) || dump_logs
    "$netns" down "$net"
  fi
  if ((rc != 0)) && [[ ${T48_KEEP:-} == 1 ]]; then
    echo "kept $work"
  else
    rm -rf "$work"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap 'exit 141' PIPE

# A refused connection means the address answered.
answers() {
  local out
  out=$(timeout 2 bash -c "exec 3<>/dev/tcp/$1/1" 2>&1) && return 0
  [[ $out == *refused* ]]
}
answers_from() {
  local ns=$1 out
  out=$(ip netns exec "$ns" timeout 2 bash -c "exec 3<>/dev/tcp/$2/1" 2>&1) && return 0
  [[ $out == *refused* ]]
}
ns_has_pvmd() {
  local pid exe
  for pid in $(ip netns pids "$1" 2>/dev/null); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    [[ $exe == */pvmd ]] && return 0
  done
  return 1
}
# wait_until SECONDS CMD...: liveness wait, not a speed check.
wait_until() {
  local limit=$1 t0
  shift
  t0=$(now)
  until "$@"; do
    awk -v a="$t0" -v b="$(now)" -v l="$limit" 'BEGIN { exit !(b - a > l) }' && return 1
    sleep 0.1
  done
}
conf_hosts() {
  echo conf | PVM_TMP=$net/master timeout "${1:-20}" "$console" 2>&1 |
    awk '$1 ~ /^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$/ { print $1 }' | sort
}
# The console waits on every host as it starts (it hangs while one is cut
# off); pvm_config() through the library only asks the master.
lib_hosts() {
  timeout 20 "$work/start-master" -- 2>&1 | awk '$1 == "host" { print $2 }' | sort
}
console_state() {
  local got
  got=$(conf_hosts 5 | tr '\n' ' ')
  echo "${got:-no answer within 5 s}"
}

# ---- the stand-in hosts --------------------------------------------------
t0=$(now)
rc=0
"$netns" up 3 "$net" >"$work/up.out" 2>&1 || rc=$?
((rc == 77)) && skip "namespaces refused: $(cat "$work/up.out")"
((rc == 0)) || fatal "netns-hosts.sh up 3 ($(cat "$work/up.out"))"
info "measure: netns-hosts.sh up 3 took $(since "$t0") s"
master=$(sed -n 's/^master=//p' "$net/state")
suffix=$(sed -n 's/^suffix=//p' "$net/state")
declare -a addr ns
while read -r k a n _tmp; do
  addr[k]=$a
  ns[k]=$n
done <"$net/map"
info "master $master, hosts ${addr[*]}"

check "up lists 3 hosts" test "${#addr[@]}" -eq 3
for k in 1 2 3; do
  check "host $k (${addr[k]}) answers from the master's side" answers "${addr[k]}"
done
check "host 1 reaches host 3 over the bridge" answers_from "${ns[1]}" "${addr[3]}"
only_own_address() {
  local got
  got=$(ip -n "$1" -4 -o addr show | awk '$2 != "lo" { print $2, $4 }')
  [[ $got == "eth0 $2/24" ]]
}
check "host 1 has its own address and none of the machine's" only_own_address "${ns[1]}" "${addr[1]}"

# ---- the rsh stand-in, alone ---------------------------------------------
export TABU48_NETNS_DIR=$net
# shellcheck disable=SC2016 # expanded by the host's shell, on purpose
out=$("$rsh" "${addr[2]}" 'echo "tmp=$PVM_TMP root=$PVM_ROOT allow=$PVM_ALLOW_ROOT"; ip -4 -o addr show dev eth0' 2>&1 || true)
check "rsh to host 2 runs in host 2 with its own PVM_TMP" \
  grep -q "tmp=$net/h2 root=$PVM_ROOT allow=yes" <<<"$out"
check "rsh to host 2 runs in host 2's network" grep -q "inet ${addr[2]}/" <<<"$out"
out=$("$rsh" "${addr[1]}" -l nobody 'echo one; echo two' 2>&1 || true)
check "rsh accepts -l USER and runs the one command string" test "$out" = $'one\ntwo'
out=$(printf 'through\n' | "$rsh" "${addr[3]}" 'cat' 2>&1 || true)
check "rsh keeps standard input and output connected" test "$out" = through
rc=0
"$rsh" 10.213.255.254 true 2>/dev/null || rc=$?
check "rsh refuses a host it does not know" test "$rc" -ne 0

# ---- master daemon through pvm_start_pvmd ---------------------------------
cc -std=c99 -D_DEFAULT_SOURCE -Wall -Werror -o "$work/start-master" "$here/start-master.c" -lpvm3 ||
  fatal "build start-master.c (needs cc and pvm-dev)"
mkdir -p "$work/ep" "$work/wd"
"$netns" hostfile "$net" "$work/ep" "$work/wd" >"$work/hostfile"
export PVM_TMP=$net/master PVM_RSH=$rsh PVM_ALLOW_ROOT=yes

t0=$(now)
"$work/start-master" --expect 4 --addhosts "${addr[@]}" -- "-n$master" "$work/hostfile" \
  >"$work/start.out" 2>&1 || true
info "measure: master + 3 hosts up (pvm_start_pvmd with block=1, then pvm_config) in $(since "$t0") s"
read -r _ start_rc start_name start_secs < <(grep '^start ' "$work/start.out" || echo "start ? ? ?")
read -r _ nhosts hosts_secs < <(grep '^hosts ' "$work/start.out" || echo "hosts 0 ?")
info "pvm_start_pvmd returned $start_rc ($start_name) after $start_secs s; $nhosts hosts in after $hosts_secs s"
[[ $start_rc == 0 ]] || fatal "pvm_start_pvmd(-n$master hostfile) returns PvmOk: $(cat "$work/start.out")"
check "pvm_config sees 4 hosts" test "$nhosts" = 4
already_in() { [[ $1 == -28 || $1 == -30 ]]; }
while read -r _ a v name; do
  info "pvm_addhosts($a) of a host already in: info $v ($name)"
  check "second pvm_addhosts($a) reports it as already there" already_in "$v"
done < <(grep '^addinfo ' "$work/start.out")
check "the master runs with our private PVM_TMP" master_runs
check "the master wrote its address file into its private PVM_TMP" test -e "$net/master/pvmd.$(id -u)"
for k in 1 2 3; do
  check "host $k's pvmd runs inside its namespace" ns_has_pvmd "${ns[k]}"
  check "host $k's pvmd uses its own PVM_TMP" test -e "$net/h$k/pvmd.$(id -u)"
  check "host $k was started through pvm-rsh-netns" grep -q " ${addr[k]} ${ns[k]} .*pvmd -s" "$net/rsh.log"
done

"$work/start-master" -- "-n$master" >"$work/again.out" 2>&1 || true
info "pvm_start_pvmd while the master runs: $(grep '^start ' "$work/again.out" || cat "$work/again.out")"
check "a second pvm_start_pvmd with the same PVM_TMP finds the running one (PvmDupHost)" \
  grep -q '^start -28 ' "$work/again.out"

# ---- the console ------------------------------------------------------------
expected=$(printf '%s\n' "$master" "${addr[@]}" | sort)
got=$(conf_hosts)
check "console conf lists the master and the 3 hosts" test "$got" = "$expected"

# Spawn output arrives after the prompt returns; the console prints
# "[N] finished" once every task of the spawn has ended.
spawn_on_all() {
  local out=$1 fifo=$work/console.in pid
  rm -f "$fifo"
  mkfifo "$fifo"
  stdbuf -oL -eL "$console" <"$fifo" >"$out" 2>&1 &
  pid=$!
  # A console that died early must fail the checks, not stop the script.
  trap '' PIPE
  exec 7>"$fifo"
  echo "spawn -8 -> $(command -v ip) -4 -o addr show dev eth0" >&7 || true
  wait_until 20 grep -q '\] finished' "$out" || true
  echo quit >&7 || true
  exec 7>&-
  trap 'exit 141' PIPE
  wait "$pid" || true
}
spawn_on_all "$work/spawn.out"
for k in 1 2 3; do
  check "a task spawned by the console ran on host $k" grep -q "inet ${addr[k]}/" "$work/spawn.out"
done

# ---- host 3 loses its network ------------------------------------------------
"$netns" cut "$net" 3
check "after cut, host 3 no longer answers" not answers "${addr[3]}"
check "after cut, host 2 still answers" answers "${addr[2]}"
check "after cut, host 3 cannot reach the master" not answers_from "${ns[3]}" "$master"
t0=$(now)
rc=0
TABU48_RSH_CONNECT_TIMEOUT=1 "$rsh" "${addr[3]}" true 2>/dev/null || rc=$?
check "rsh to the cut host fails like ssh would (255)" test "$rc" -eq 255
info "rsh to the cut host gave up after $(since "$t0") s"
sleep 5
info "5 s after the cut pvm_config lists: $(lib_hosts | tr '\n' ' ')"
info "5 s after the cut the console's conf gives: $(console_state)"
"$netns" mend "$net" 3
check "after mend, host 3 answers again" answers "${addr[3]}"
info "after mending pvm_config lists: $(lib_hosts | tr '\n' ' ')"
info "after mending the console's conf gives: $(console_state)"
spawn_on_all "$work/spawn2.out"
if grep -q "inet ${addr[3]}/" "$work/spawn2.out"; then
  info "after a 5 s outage tasks run on host 3 again"
else
  info "after a 5 s outage no task ran on host 3"
fi

# ---- host 2's daemon dies -----------------------------------------------------
"$netns" kill-daemon "$net" 2
check "kill-daemon 2 leaves no pvmd on host 2" wait_until 5 not ns_has_pvmd "${ns[2]}"
check "kill-daemon 2 spares host 1's pvmd" ns_has_pvmd "${ns[1]}"
sleep 2
info "2 s after host 2's pvmd died pvm_config lists: $(lib_hosts | tr '\n' ' ')"
info "2 s after host 2's pvmd died the console's conf gives: $(console_state)"

# ---- halt with host 3 cut off -------------------------------------------------
"$netns" cut "$net" 3
# pvm_halt() as the coordinator would call it; the console could not start now.
t0=$(now)
timeout 20 "$work/start-master" --halt -- >"$work/halt.out" 2>&1 || true
info "pvm_halt() with one host cut and one daemon dead returned after $(since "$t0") s"
check "the master daemon exits after halt" wait_until 10 not master_runs
check "host 1's pvmd exits with the VM" wait_until 10 not ns_has_pvmd "${ns[1]}"
if ns_has_pvmd "${ns[3]}"; then
  info "host 3 (cut) keeps its pvmd after halt; down removes it"
else
  info "host 3 (cut) has no pvmd after halt"
fi

# ---- teardown leaves nothing --------------------------------------------------
# An `up` stopped half-way must leave nothing either.  250 hosts take long
# enough that the signal lands while hosts are still being made.
half=$work/half/net
mkdir -p "$work/half"
"$netns" up 250 "$half" >/dev/null 2>&1 &
uppid=$!
wait_until 20 grep -q '^ns ' "$half/made" 2>/dev/null || true
half_suffix=$(sed -n 's/^suffix=//p' "$half/state" 2>/dev/null || true)
kill -TERM "$uppid" 2>/dev/null || true
wait "$uppid" 2>/dev/null || true
check "the interrupted up had begun making hosts" test -n "$half_suffix"
suffix_left() {
  ip netns list | awk '{ print $1 }' | grep -e "-$1\$" || true
  ip -o link show | awk -F': ' '{ print $2 }' | sed 's/@.*//' | grep -e "^t48br$1\$" -e "^t48$1v" || true
}
left=$( [[ -z $half_suffix ]] || suffix_left "$half_suffix" | tr '\n' ' ')
check "an up stopped by a signal removes what it made${left:+ (left: $left)}" test -z "$left"
check "an up stopped by a signal removes its state" test ! -e "$half/state"

"$netns" down "$net"
left=$(suffix_left "$suffix" | tr '\n' ' ')
check "down removes the namespaces, bridge and veths${left:+ (left: $left)}" test -z "$left"
check "down leaves no daemon with our PVM_TMP" test -z "$(our_pvmds)"
check "down removes the hosts' PVM_TMP folders" test ! -e "$net"
rc=0
"$netns" down "$net" || rc=$?
check "down a second time is harmless" test "$rc" -eq 0

echo "$passed passed, $failed failed"
((failed == 0))
