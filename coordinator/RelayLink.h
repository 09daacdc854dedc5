#pragma once

// The messages between the master (tabu48) and a relay (tabu48-relay) besides the summaries,
// which travel as reports do (tag 0, the workers' payload) and are answered as reports are. All
// of these carry tag kRelayTag and begin with an int kind; PVM's default (XDR) packing.
//
//   relay -> master
//     kLine      int how (RelayLine), string text          a line for workers.log / the console
//     kFigures   long reports, long summaries, int n, n workers: int tid, pid, slot, end, lostBy;
//                uint seed; long reports, malformed; double best, processorShare, runQueueShare,
//                startedAt, endedAt (below 0: none)
//     kSeedsWanted int count                               its seeds are running low
//     kBestBy    string who                                the worker whose tour is its best
//     kBye                                                 its workers have ended; it ends
//     kFlight    int n, n bytes                            its workers' flight record since the
//                last one: records 'P' u32 id, u32 length, bytes (a reply it prepared); 'A' i32
//                tid, u32 id (the worker was sent that reply); 'F' i32 tid, u64 chain (a report
//                came, and the worker's chain after it); 'E' i32 tid (the worker ended)
//   master -> relay
//     kSeeds     int n, n uint                             seeds for the workers it starts
//     kStop                                                the run ends

#include <cstdint>
#include <string>
#include <vector>

#include "coordinator/RunRecord.h"

namespace coordinator {

constexpr int kRelayTag = 5;
constexpr const char* kRelayProgram = "tabu48-relay";

enum class RelayKind { Line = 1, Figures, SeedsWanted, BestBy, Bye, Seeds, Stop, Flight };
// How the master shows a relay's line: workers.log only, also --verbose, also a warning, or a
// warning on the console alone.
enum class RelayLine { Log = 0, Verbose, Warn, WarningOnly };

struct RelayMessage {
    RelayKind kind = RelayKind::Bye;
    RelayLine how = RelayLine::Log;
    std::string text;  // Line, BestBy; Flight: its records
    long reports = 0;
    long summaries = 0;
    std::vector<WorkerRecord> workers;  // Figures: host and end times as the master sets them
    std::vector<std::uint32_t> seeds;   // Seeds
    int count = 0;                      // SeedsWanted
};

// Each returns PVM's status.
int SendRelayLine(int to, RelayLine how, const std::string& text);
int SendRelayFigures(int to, long reports, long summaries,
                     const std::vector<WorkerRecord>& workers);
int SendRelaySeedsWanted(int to, int count);
int SendRelayBestBy(int to, const std::string& who);
int SendRelayBye(int to);
int SendRelayFlight(int to, const std::string& records);
int SendRelaySeeds(int to, const std::vector<std::uint32_t>& seeds);
int SendRelayStop(int to);

// Unpacks the kRelayTag message just received; false for one that is not whole or well formed.
bool TakeRelayMessage(RelayMessage& message);

}  // namespace coordinator
