#pragma once

#include <functional>
#include <string>
#include <vector>

#include "coordinator/RunPlan.h"
#include "coordinator/RunRecord.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

// Seconds the hosts of a daemon started with the hostfile have to show up in its table (it
// returns once it has tried them all: a host still missing then has failed), and the probes to
// answer.
constexpr double kJoinWait = 0.5;
constexpr double kProbeWait = 10;

// pvmd's arguments for a daemon this run starts: -nADDRESS where the hosts need it, then the
// hostfile. how tells, for --verbose, where the address came from.
std::vector<std::string> DaemonArgs(const RunPlan& plan, std::string& how);

// Joins the running daemon, or starts one (with DaemonArgs) when none runs, after setting what PVM
// needs in the environment; says with --verbose what it did. False, with the reason, when neither
// works.
bool OpenVirtualMachine(VirtualMachine& vm, const RunPlan& plan, std::string& error);

// Why a host whose probe answered cannot run workers, or "" when it can: the worker must be an
// executable file there (when it was checked), and the instance file (when there is one) must
// be there with the same bytes as here.
std::string ProbeVerdict(const VirtualMachine::ProbeAnswer& answer, const std::string& worker,
                         const std::string& instance, const std::string& digest);

// Brings the hostfile's hosts into the virtual machine (a daemon started with the file is given
// time to start them; the ones still missing, or all of them on a daemon that was joined, are
// added), then has a probe on every other host tell its processors and check the worker and
// the instance there. Returns every host of the virtual machine, this one first; a host that
// cannot run workers is "left out" with the reason, which is also told in one warning line.
// stopped() is asked while waiting: true cuts the waiting short.
std::vector<HostRecord> SetUpHosts(VirtualMachine& vm, const RunPlan& plan,
                                   const std::function<bool()>& stopped);

}  // namespace coordinator
