// run.json: the record of a run as a JSON document, one to_json per kind of record in it.

#include <algorithm>

#include "coordinator/RunRecord.h"
#include "output/ShownText.h"

namespace coordinator {

namespace {

nlohmann::json OrNull(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json OrNull(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

nlohmann::json GapJson(double cost, std::optional<double> reference) {
    if (!reference || *reference <= 0) return nullptr;
    return (cost - *reference) / *reference * 100;
}

// The tour as TSPLIB nodes (1-based), the depot first.
nlohmann::json Nodes(const wxArrayInt& order) {
    nlohmann::json nodes = nlohmann::json::array({1});
    for (const int city : order) nodes.push_back(city + 1);
    return nodes;
}

}  // namespace

// How run.json writes each record. The records that need more than themselves to be told (a host's
// pace needs the run's length, a gap its reference) are written through a view that holds both.
// The views' to_json live beside them; the records' own live in the records' namespace, where
// nlohmann's lookup by argument finds them, and are static, as this file is their one user.

static void to_json(nlohmann::json& j, const WorkerRecord& w) {
    j = {{"slot", w.slot},
         {"tid", w.tid},
         {"task", TidText(w.tid)},
         {"host", w.host},
         {"pid", w.pid},
         {"seed", w.seed},
         {"startedSeconds", w.startedAt},
         {"endedSeconds", OrNull(w.endedAt)},
         {"end", StateText(w.end)},
         {"lostBy",
          w.lostBy == LostBy::None ? nlohmann::json(nullptr) : nlohmann::json(StateText(w.lostBy))},
         {"reports", w.reports},
         {"malformedReports", w.malformed},
         {"best", OrNull(w.best)},
         {"processorShare", OrNull(w.processorShare)},
         {"runQueueShare", OrNull(w.runQueueShare)},
         // The rest of its time it was blocked: waiting for its replies.
         {"blockedShare",
          w.processorShare && w.runQueueShare
              ? nlohmann::json(std::max(0.0, 1 - *w.processorShare - *w.runQueueShare))
              : nlohmann::json(nullptr)}};
}

static void to_json(nlohmann::json& j, const RelayRecord& r) {
    j = {{"host", r.host},
         {"tid", TidText(r.tid)},
         {"workers", r.workers},
         {"reports", r.reports},
         {"summaries", r.summaries},
         {"restarts", r.restarts},
         {"startedAtSeconds", r.startedAt},
         {"endedAtSeconds", OrNull(r.endedAt)},
         {"lost", r.lost}};
}

namespace {

// A host as the run leaves it, its pace over the run's seconds.
struct HostAtEnd {
    const HostRecord& host;
    double runSeconds;
};

void to_json(nlohmann::json& j, const HostAtEnd& at) {
    const HostRecord& h = at.host;
    j = {{"name", h.name},
         {"daemon", TidText(h.dtid)},
         {"arch", h.arch},
         {"master", h.master},
         {"processors", h.processors ? nlohmann::json(*h.processors) : nlohmann::json(nullptr)},
         {"worker", OrNull(h.worker)},
         {"state", StateText(h.state)},
         {"reason", OrNull(h.reason)},
         {"workers",
          {{"started", h.workersStarted}, {"lost", h.workersLost}, {"atEnd", h.workersRunning}}},
         {"reports", h.reports},
         {"best", OrNull(h.best)},
         {"stepsPerSecond", OrNull(HostStepsPerSecond(h, at.runSeconds))},
         {"firstStartSeconds", OrNull(h.firstStartAt)},
         {"lastReportSeconds", OrNull(h.lastReportAt)},
         {"suspectSeconds", OrNull(h.suspectAt)},
         {"answeredAgainSeconds", OrNull(h.answeredAgainAt)},
         {"deletedSeconds", OrNull(h.deletedAt)}};
}

// A new global best, its gap over the run's reference.
struct TimelinePoint {
    const Improvement& improvement;
    std::optional<double> reference;
};

void to_json(nlohmann::json& j, const TimelinePoint& point) {
    const Improvement& i = point.improvement;
    j = {{"seconds", i.seconds},
         {"cost", i.cost},
         {"gapPercent", GapJson(i.cost, point.reference)},
         {"source", i.source}};
}

// The bound, and how far above it the run's best can be at most.
struct BoundOfRun {
    const BoundFigures& bound;
    const std::vector<BoundStep>& steps;
    std::optional<double> best;
};

void to_json(nlohmann::json& j, const BoundOfRun& of) {
    const BoundFigures& b = of.bound;
    const std::optional<double> gap = of.best ? CertifiedGap(*of.best, b.lower) : std::nullopt;
    j = {{"lower", OrNull(b.lower)},
         {"proven", b.proven},
         {"optimum", OrNull(b.optimum)},
         {"seconds", b.seconds},
         {"nodes", b.nodes},
         {"provenAtSeconds", OrNull(b.provenAt)},
         {"exact", b.exact},
         {"certifiedGapPercent", OrNull(gap)},
         {"steps", nlohmann::json::array()}};
    for (const BoundStep& step : of.steps) j["steps"].push_back({step.seconds, step.lower});
}

// A best tour of the run, found at `at` seconds; null when there is none.
struct BestTour {
    const std::optional<Tour>& tour;
    double at;
    std::optional<double> reference;
    bool withTour;  // its cities too
};

void to_json(nlohmann::json& j, const BestTour& best) {
    if (!best.tour) {
        j = nullptr;
        return;
    }
    j = {{"cost", best.tour->cost},
         {"gapPercent", GapJson(best.tour->cost, best.reference)},
         {"seconds", best.at}};
    if (best.withTour) j["tour"] = Nodes(best.tour->order);
}

// The instance the run solved.
struct InstanceOfRun {
    const RunRecord& record;
};

void to_json(nlohmann::json& j, const InstanceOfRun& of) {
    const RunRecord& r = of.record;
    j = {{"name", r.instanceName},
         {"source", r.instanceSource},
         {"snapshot", "instance.tsp"},
         {"digest", r.instanceDigest},
         {"cities", r.cities},
         {"asymmetric", r.asymmetric},
         {"recognisedAs", OrNull(r.knownAs)},
         {"knownOptimum", OrNull(r.optimum)},
         {"optimumWarning", OrNull(r.optimumWarning)}};
}

// The options as the run took them: the target in force and the folder it wrote to.
struct OptionsOfRun {
    const RunRecord& record;
};

void to_json(nlohmann::json& j, const OptionsOfRun& of) {
    const RunRecord& r = of.record;
    const Options& o = r.options;
    j = {{"instance", OrNull(o.instancePath)},
         {"workers", o.workers},
         {"timeSeconds", o.seconds},
         {"target", OrNull(r.target)},
         {"targetFrom", r.targetFrom},
         {"elite", o.elite},
         {"out", r.outDir},
         {"worker", o.workerPath},
         {"polish", o.improve},
         {"proveSeconds", o.proveSeconds},
         {"improverNice", o.improverNice},
         {"relays", o.relays < 0 ? nlohmann::json("auto") : nlohmann::json(o.relays)},
         {"record", o.record},
         {"hosts", OrNull(o.hostsPath)},
         {"masterAddress", OrNull(o.masterAddress)},
         {"quiet", o.quiet},
         {"verbose", o.verbose}};
}

// The workers' reports over the run.
struct ReportsOfRun {
    const RunRecord& record;
};

void to_json(nlohmann::json& j, const ReportsOfRun& of) {
    const RunRecord& r = of.record;
    j = {{"total", r.reports},
         {"malformed", r.malformed},
         {"perSecond", r.seconds > 0 ? r.reports / r.seconds : 0.0},
         {"firstAfterSeconds", OrNull(r.firstReportAt)}};
}

nlohmann::json Hosts(const RunRecord& record) {
    nlohmann::json hosts = nlohmann::json::array();
    for (const HostRecord& h : record.hosts) hosts.push_back(HostAtEnd{h, record.seconds});
    return hosts;
}

nlohmann::json Timeline(const RunRecord& record, std::optional<double> reference) {
    nlohmann::json timeline = nlohmann::json::array();
    for (const Improvement& i : record.timeline) timeline.push_back(TimelinePoint{i, reference});
    return timeline;
}

nlohmann::json FlightRecordFile(const RunRecord& record) {
    if (!record.flightBytes) return nullptr;
    return {{"file", "flight.rec"}, {"bytes", *record.flightBytes}};
}

nlohmann::json Phases(const std::vector<Phase>& phases) {
    nlohmann::json list = nlohmann::json::array();
    for (const Phase& phase : phases)
        list.push_back({{"name", phase.name}, {"from", phase.from}, {"seconds", phase.seconds}});
    return list;
}

}  // namespace

nlohmann::json ShownJson(nlohmann::json value) {
    if (value.is_string()) return ShownText(value.get_ref<const std::string&>());
    if (value.is_array()) {
        for (nlohmann::json& item : value) item = ShownJson(std::move(item));
    } else if (value.is_object()) {
        nlohmann::json shown = nlohmann::json::object();
        for (auto& [key, item] : value.items()) shown[ShownText(key)] = ShownJson(std::move(item));
        return shown;
    }
    return value;
}

nlohmann::json RunJson(const RunRecord& record) {
    const std::optional<double> reference = GapReference(record);
    const std::optional<double> best =
        record.best ? std::optional<double>(record.best->cost) : std::nullopt;
    return ShownJson({
        {"instance", InstanceOfRun{record}},
        {"options", OptionsOfRun{record}},
        {"seed", record.options.seed},
        {"startedAt", record.startedAt},
        {"endedAt", record.underWay ? nlohmann::json(nullptr) : nlohmann::json(record.endedAt)},
        {"setupSeconds", record.setupSeconds},
        {"startedAtUnixSeconds", record.startedAtUnix},
        {"seconds", record.seconds},
        {"hosts", Hosts(record)},
        {"workers", record.workers},
        {"relays", record.relays},
        {"reports", ReportsOfRun{record}},
        {"polishing", {{"tours", record.improvedTours}, {"seconds", record.improverSeconds}}},
        {"bound", BoundOfRun{record.bound, record.boundSteps, best}},
        {"coordinatorProcessorShare", OrNull(record.coordinatorShare)},
        {"flightRecord", FlightRecordFile(record)},
        {"phases", Phases(record.phases)},
        {"timeline", Timeline(record, reference)},
        // The search's own best and the polished best side by side; "best" is the final tour
        // (best.tour), whichever of the two it is.
        {"searchBest", BestTour{record.searchBest, record.searchBestAt, reference, true}},
        {"polishedBest", record.options.improve ? nlohmann::json(BestTour{
                                                      record.best, record.bestAt, reference, false})
                                                : nlohmann::json(nullptr)},
        {"best", BestTour{record.best, record.bestAt, reference, true}},
        {"bestFoundBy", OriginName(record.bestOrigin)},
        // A run killed outright leaves these null: its last run.json was written while it went.
        {"endReason", record.underWay ? nlohmann::json(nullptr) : nlohmann::json(record.endReason)},
        {"exitStatus",
         record.underWay ? nlohmann::json(nullptr) : nlohmann::json(record.exitStatus)},
    });
}

}  // namespace coordinator
