#pragma once

namespace coordinator {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT. The handlers only count and, on the second request, arm a
// short alarm: the run's loop sees the count within a fraction of a second and shuts down in order.
// If that shutdown hangs (a daemon that no longer answers), the alarm kills the workers by process
// id and ends the program. Everything here is process-wide, as signals are.
class StopSignals {
public:
    // Installs the handlers; call before the run.
    static void Install();

    // Requests to stop so far: 0 none, 1 stop in order, 2 or more stop at once.
    static int Requests();
    // The signal of the latest request.
    static int Last();

    // Local workers the alarm kills; a pid of 0 or below is ignored.
    static void RememberWorker(int pid);
    static void ForgetWorker(int pid);
    // The daemon this program started, ended by the alarm too; 0 when there is none.
    static void SetDaemon(int pid);

    // Leaving the virtual machine can hang on a route to a host that is gone: an alarm ends the
    // program with status if it takes longer than kLeaveGrace. Unless a second request has
    // already armed its own.
    static void ArmLeaving(int status);
    static void Disarm();
};

}  // namespace coordinator
