/*
 * Maps PVM status codes to phrases through two stateless switches: the one for added hosts words
 * the codes that mean something narrower there and hands the rest to the general one.
 */
#include "exchange/PvmErrors.h"

#include <pvm3.h>

// Success is not singled out: 0 gives "PVM error 0", so test the status first.
std::string PvmErrorText(int status) {
    switch (status) {
        case PvmBadParam:
            return "bad task id or parameter";
        case PvmNoData:
            return "the message ended early";
        // wxPVM::Recv returns this code itself when the claimed length is negative or exceeds what
        // follows the 4-byte length field: a 10-byte message claiming 7 is refused, since 7 > 6.
        case PvmBadMsg:
            return "its length field does not match the bytes it carries";
        case PvmSysErr:
            return "cannot reach the local PVM daemon";
        case PvmNoParent:
            return "no parent task";
        // Recv also gives this when the watched task's exit notice arrives instead of its message.
        case PvmNoTask:
            return "the task has ended";
        case PvmNoMem:
            return "out of memory";
        case PvmNoFile:
            return "no such file, or not executable, on the host";
        case PvmCantStart:
            return "the daemon cannot be started";
        case PvmDupHost:
            return "a daemon is already running";
        case PvmNoHost:
            return "no such host in the virtual machine";
        case PvmOutOfRes:
            return "out of resources";
        case PvmExists:
            return "already exists";
        case PvmHostFail:
            return "the host failed";
        default:
            return "PVM error " + std::to_string(status);
    }
}

std::string PvmAddHostErrorText(int status) {
    switch (status) {
        case PvmBadParam:
            return "PVM cannot read its hostfile line";
        case PvmNoHost:
            return "no such host: its name does not resolve";
        case PvmCantStart:
            return "its daemon could not be started there (the remote shell failed or the host "
                   "does not answer, or dx= is wrong)";
        case PvmBadVersion:
            return "it runs another version of PVM";
        case PvmOutOfRes:
            return "PVM is out of resources";
        case PvmIPLoopback:
            return "this machine's own name resolves to a loopback address, so no host can join; "
                   "give --master-address";
        case PvmDupHost:
        // PvmAlready has no case in PvmErrorText and would come out there as a bare number.
        case PvmAlready:
            return "already in the virtual machine";
        default:
            // Reached by codes such as PvmNoMem, which gives "out of memory".
            return PvmErrorText(status);
    }
}
