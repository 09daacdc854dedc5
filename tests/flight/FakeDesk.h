#pragma once

// A stand-in for the coordinator's report desk: runs workers one after the
// other in this process, each as its main starts it with a given seed, and
// answers every report at once while a FlightWriter keeps the exchanges.
// The reply is shared by all workers and changes on every third report,
// which then becomes the reply, so that replies repeat and differ as a run's do.

#include <cstdint>
#include <string>
#include <vector>

#include "flight/FlightWriter.h"

namespace coordinator_test {

class FakeDesk {
public:
    explicit FakeDesk(coordinator::FlightWriter& flightWriter) : flightWriter_(flightWriter) {}

    // Runs worker `worker` from seed for `reports` reports. When alterAt is
    // not 0, the reply sent after that report differs in one byte from the
    // one recorded, as if the record had been changed there.
    void Run(int worker, unsigned seed, int reports, int alterAt = 0);

    // The reports of the last worker run, in order.
    const std::vector<std::string>& Reports() const { return reports_; }

private:
    coordinator::FlightWriter& flightWriter_;
    std::string reply_;
    coordinator::ReplyId replyId_ = 0;
    std::vector<std::string> reports_;
};

// Writes a run folder as the coordinator leaves it for a replay: run.json with
// the workers' seeds, instance.tsp (att48) and the flight record of the desk
// running each worker for `reports` reports.
void WriteRunFolder(const std::string& dir, const std::vector<unsigned>& seeds, int reports,
                    std::uint32_t reportsPerBlock, int alterWorker = -1, int alterAt = 0);

}  // namespace coordinator_test
