# Sourced by the scripts: the environment PVM needs on this machine.
export PVM_ROOT="${PVM_ROOT:-/usr/lib/pvm3}"
# PVM refuses to run as root unless told that this is intended.
if [ "$(id -u)" -eq 0 ]; then export PVM_ALLOW_ROOT="${PVM_ALLOW_ROOT:-yes}"; fi
