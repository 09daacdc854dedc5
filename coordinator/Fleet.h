#pragma once

#include <optional>
#include <string>
#include <vector>

#include "coordinator/RunRecord.h"
#include "flight/FlightWriter.h"
#include "vm/Messages.h"

namespace coordinator {

// What the run's loop asks of whoever keeps its reporting tasks: the workers themselves (a flat
// run), or a relay on each host that keeps that host's workers.
class Fleet {
public:
    virtual ~Fleet() = default;

    virtual const std::vector<HostRecord>& Hosts() const = 0;
    virtual std::vector<WorkerRecord> Records() const = 0;
    // Workers running now, and slots running a task or waiting for one.
    virtual int Running() const = 0;
    virtual int InService() const = 0;
    // Tells the flight record of each worker that ends while the run goes on (none: nothing).
    virtual void WriteFlightTo(FlightSink* flightWriter) = 0;

    // The slot to fill now, if one waits; Start fills it. False when the run cannot go on (told,
    // and the record says why).
    virtual std::optional<int> NextToStart() const = 0;
    virtual bool Start(int slot) = 0;
    // Once per turn of the loop.
    virtual void Tick(double now) = 0;

    // A report arrived from tid, before it is answered.
    virtual void Heard(int tid) = 0;
    // tid's number in the flight record, -1 for none.
    virtual int IndexOf(int tid) = 0;
    // The seconds allowed for a first report when none came within them.
    virtual std::optional<double> NoneReportedWithin(double now) const = 0;
    // A report from source was read: the sender's name and whether a malformed one is shown.
    struct Sender {
        std::string name;
        bool showMalformed = true;
    };
    virtual Sender Reported(int source, bool valid, std::optional<double> ownBest) = 0;

    virtual void OnExit(int tid) = 0;
    virtual void OnHostDeleted(int dtid) = 0;
    virtual void OnOutput(int task, const std::string& text) = 0;
    // A message of a kind the run itself does not handle; false when it is no one's.
    virtual bool OnOther(const Message& message) {
        (void)message;
        return false;
    }

    // The run ends: figures are taken, every task told to end; AllEnded once all confirmed;
    // FinishStop kills the rest.
    virtual void BeginStop() = 0;
    virtual bool AllEnded() const = 0;
    virtual void FinishStop(double now) = 0;
};

}  // namespace coordinator
