/*
 * Turns the figures of a run into text and into the numbers derived from them. SummaryText builds
 * the closing report from a RunRecord, and StatusText the progress line from StatusFigures; both
 * use the same helpers for costs and gaps. GapText measures against a reference and may be
 * negative, while CertifiedGap measures against the lower bound and is never below zero. The
 * functions keep no state between calls, and only AddBoundStep changes what it is given.
 */
#include "coordinator/RunRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "coordinator/EndRule.h"
#include "output/CostText.h"

namespace coordinator {

// A rise soon after the last step overwrites that step's value but keeps its time, so a steady
// stream still gains a new step each tenth of a second. After steps at 0 s and 1.00 s, a rise at
// 1.05 s changes the second one, and a rise at 1.12 s is appended.
void AddBoundStep(std::vector<BoundStep>& steps, double seconds, double lower) {
    constexpr double kStepSeconds = 0.1;
    // Written as a negated comparison so that a NaN bound is dropped too, along with equal and
    // lower ones.
    if (!steps.empty() && !(lower > steps.back().lower)) return;
    // Needs two steps, so that the first one is never overwritten.
    if (steps.size() >= 2 && seconds - steps.back().seconds < kStepSeconds)
        steps.back().lower = lower;
    else
        steps.push_back({seconds, lower});
}

namespace {

// Whole: a figure as large as a double can be is 300+ characters.
std::string Format(const char* format, double value) {
    // The first call only measures. The buffer has one place more for the terminating zero, which
    // pop_back removes again; a failed measurement counts as length 0 and gives an empty text. The
    // format must take exactly one double.
    const int length = std::snprintf(nullptr, 0, format, value);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.pop_back();
    return text;
}

std::string Cost(double cost) { return CostText(cost); }

// Figures like 1.8M for a status line that must stay short.
std::string Short(double value) {
    // Tested from the largest down: 1830000 gives 1.8M, 25400 gives 25k, and 9999 is still written
    // out.
    if (value >= 1e9) return Format("%.1fG", value / 1e9);
    if (value >= 1e6) return Format("%.1fM", value / 1e6);
    if (value >= 1e4) return Format("%.0fk", value / 1e3);
    return Format("%.0f", value);
}

std::string HostLine(const HostRecord& h, double runSeconds) {
    std::string line = "  host " + h.name + (h.master ? " (this machine)" : "") + ": ";
    // A host left out ends here with its reason, without worker figures. Suspect and deleted hosts
    // only get a prefix and go on to the figures, since they may have worked for part of the run.
    if (h.state == HostState::LeftOut) return line + "left out: " + h.reason + "\n";
    if (h.state == HostState::Suspect) {
        line += "suspect: silent";
        if (h.lastReportAt) line += " since " + Format("%.2f", *h.lastReportAt) + " s";
        if (h.suspectAt) line += ", noticed at " + Format("%.2f", *h.suspectAt) + " s";
        line += "; ";
    } else if (h.state == HostState::Deleted) {
        line += "deleted by PVM";
        if (h.deletedAt) line += " at " + Format("%.2f", *h.deletedAt) + " s";
        line += "; ";
    }
    if (h.processors)
        line +=
            std::to_string(*h.processors) + (*h.processors == 1 ? " processor, " : " processors, ");
    line += std::to_string(h.workersRunning) + (h.workersRunning == 1 ? " worker" : " workers") +
            " at the end (" + std::to_string(h.workersStarted) + " started";
    if (h.workersLost > 0) line += ", " + std::to_string(h.workersLost) + " lost";
    line += "), " + std::to_string(h.reports) + " reports";
    if (const std::optional<double> steps = HostStepsPerSecond(h, runSeconds))
        line += ", ~" + Short(*steps) + " steps/s";
    if (h.best) line += ", own best " + Cost(*h.best);
    return line + "\n";
}

}  // namespace

// The switches of the three StateText functions have no default, so a compiler that checks enum
// switches can point out a new state without a word. The "?" is reached only by a value outside
// the enum.
const char* StateText(WorkerEnd end) {
    switch (end) {
        case WorkerEnd::Running:
            return "running";
        case WorkerEnd::Lost:
            return "lost";
        case WorkerEnd::Stopped:
            return "stopped";
    }
    return "?";
}

const char* StateText(LostBy cause) {
    switch (cause) {
        case LostBy::None:
            return "";
        case LostBy::Exit:
            return "exit";
        case LostBy::Silence:
            return "silence";
        case LostBy::HostSilence:
            return "host silence";
        case LostBy::HostDeleted:
            return "host deleted";
    }
    return "?";
}

const char* StateText(HostState state) {
    switch (state) {
        case HostState::InUse:
            return "in use";
        case HostState::Suspect:
            return "suspect";
        case HostState::LeftOut:
            return "left out";
        case HostState::Deleted:
            return "deleted";
    }
    return "?";
}

// For example, 120 reports from a host first started at 2 s in a run of 62 s give 120 * 1750 / 60
// = 3500 steps/s.
std::optional<double> HostStepsPerSecond(const HostRecord& host, double runSeconds) {
    if (host.reports <= 0 || !host.firstStartAt) return std::nullopt;
    double end = runSeconds;
    // A silent or deleted host is measured up to its last report, or the idle time after it would
    // lower its pace. Had the host above gone silent at 32 s, the span would be 30 s and the pace
    // 7000.
    if ((host.state == HostState::Suspect || host.state == HostState::Deleted) && host.lastReportAt)
        end = *host.lastReportAt;
    const double span = end - *host.firstStartAt;
    // A start at or after the end leaves no time to divide by.
    if (span <= 0) return std::nullopt;
    return host.reports * kMeanPeriod / span;
}

std::string TidText(int tid) {
    char text[16];
    // Sixteen characters are ample for a 32-bit tid: the t, at most eight hex digits and the
    // terminating zero. The cast is there because %x takes an unsigned value.
    std::snprintf(text, sizeof text, "t%x", static_cast<unsigned>(tid));
    return text;
}

std::string GapText(double cost, std::optional<double> reference) {
    // A reference of zero or less gives no meaningful percentage, so it counts as none.
    if (!reference || *reference <= 0) return "";
    const double gap = (cost - *reference) / *reference * 100;
    // The plus has to be written out, while a minus comes with the number: 1012 against 1000 gives
    // "+1.20%", and 990 gives "-1.00%".
    return Format(gap >= 0 ? "+%.2f%%" : "%.2f%%", gap);
}

std::optional<double> GapReference(const RunRecord& record) {
    if (record.optimum) return record.optimum;
    if (record.bound.optimum) return record.bound.optimum;
    return record.target;
}

std::optional<double> CertifiedGap(double best, std::optional<double> lower) {
    // The negated test also turns away a NaN bound.
    if (!lower || !(*lower > 0)) return std::nullopt;
    // Clamped because rounding can put best a hair below the bound. A best of 1020 over a bound of
    // 1000 gives 2.
    return std::max(0.0, (best - *lower) / *lower * 100);
}

std::string ProvenOptimalText(const BoundFigures& bound) {
    return bound.exact ? "proven optimal" : "proven optimal to 1e-10 (real weights)";
}

bool ProvenOptimal(double best, const BoundFigures& bound) {
    return bound.optimum && ReachesOptimum(best, *bound.optimum);
}

std::optional<std::string> OptimumContradiction(double given, const BoundFigures& bound) {
    const std::string kept = "; gaps are still measured against " + Cost(given);
    // The tolerance is a share of b, so two figures that differ only by rounding do not count as a
    // contradiction, whatever their size.
    const auto below = [](double a, double b) { return a < b - kProvenTolerance * std::abs(b); };
    // A proven optimum settles the matter in both directions, and agreement with it returns at
    // once. Without one only a given value below the bound can be refuted, since the true optimum
    // may lie anywhere from the bound upwards.
    if (bound.proven && bound.optimum) {
        if (!below(given, *bound.optimum) && !below(*bound.optimum, given)) return std::nullopt;
        return "--optimum " + Cost(given) + " contradicts the proven optimum " +
               Cost(*bound.optimum) + kept;
    }
    if (bound.lower && below(given, *bound.lower))
        return "--optimum " + Cost(given) + " is below the lower bound " + Cost(*bound.lower) +
               ": no tour costs that little" + kept;
    return std::nullopt;
}

namespace {

// The bound, the certified gap of the best and how far the proof got.
std::string BoundLine(const RunRecord& record) {
    const BoundFigures& b = record.bound;
    // Without a bound the summary has no such line at all, rather than an empty one.
    if (!b.lower) return "";
    std::string line = "  lower bound:   " + Cost(*b.lower);
    if (record.best) {
        if (const std::optional<double> gap = CertifiedGap(record.best->cost, b.lower))
            line += " (best at most " + Format("+%.2f%%", *gap) + " over the optimum)";
    }
    if (b.proven) {
        // Under --no-polish the proof may know the optimum before the workers' search finds it.
        line += record.best && ProvenOptimal(record.best->cost, b) ? "; " + ProvenOptimalText(b)
                                                                   : "; optimum proven";
        if (b.provenAt) line += " after " + Format("%.2f", *b.provenAt) + " s";
    } else if (b.proofOn) {
        line += "; proof open";
    }
    // The effort is shown whether the proof closed or stayed open.
    if (b.proofOn)
        line +=
            " (proof " + Format("%.2f", b.seconds) + " s, " + std::to_string(b.nodes) + " nodes)";
    return line + "\n";
}

}  // namespace

std::string SummaryText(const RunRecord& record) {
    const std::optional<double> reference = GapReference(record);
    // Has to follow the order in GapReference, where either optimum goes before the target;
    // otherwise the gap would be printed against the wrong word.
    const char* against = record.optimum || record.bound.optimum ? "optimum" : "target";
    std::string text = "tabu48: " + record.instanceName + ", " + record.endReason + " after " +
                       Format("%.1f", record.seconds) + " s\n";
    auto costLine = [&](const char* label, const std::optional<Tour>& tour, double at) {
        std::string line = std::string("  ") + label;
        // Without a tour the time has no meaning and is left out.
        if (!tour) return line + "none\n";
        line += Cost(tour->cost);
        const std::string gap = GapText(tour->cost, reference);
        if (!gap.empty())
            line += " (" + gap + " over the " + against + " " + Cost(*reference) + ")";
        return line + ", found after " + Format("%.2f", at) + " s\n";
    };
    text += costLine("search best:   ", record.searchBest, record.searchBestAt);
    if (record.options.improve) text += costLine("polished best: ", record.best, record.bestAt);
    text += BoundLine(record);
    int lost = 0;
    for (const WorkerRecord& w : record.workers) lost += w.end == WorkerEnd::Lost;
    // Started may exceed wanted, because each replacement is a record of its own: 4 wanted with 2
    // lost and replaced reads "4 wanted, 6 started, 2 lost".
    text += "  workers: " + std::to_string(record.options.workers) + " wanted, " +
            std::to_string(record.workers.size()) + " started";
    if (lost > 0) text += ", " + std::to_string(lost) + " lost";
    if (record.hosts.size() > 1) text += " on " + std::to_string(record.hosts.size()) + " hosts";
    text += "\n  reports: " + std::to_string(record.reports);
    if (record.seconds > 0) text += " (" + Format("%.0f", record.reports / record.seconds) + "/s)";
    if (record.malformed > 0) text += ", " + std::to_string(record.malformed) + " malformed";
    if (record.hosts.size() > 1) {
        text += "\n";
        for (const HostRecord& h : record.hosts) text += HostLine(h, record.seconds);
        // HostLine ends with a newline and the next piece begins with one, so the last is dropped
        // to avoid a blank line.
        text.pop_back();
    }
    text += "\n  results in " + record.outDir;
    if (record.files.empty()) {
        text += " (none written)\n";
    } else {
        std::string names;
        for (const std::string& name : record.files) names += (names.empty() ? "" : ", ") + name;
        text += " (" + names + ")\n";
    }
    if (!record.incomplete.empty()) {
        std::string names;
        for (const std::string& name : record.incomplete)
            names += (names.empty() ? "" : ", ") + name;
        text += "  not written in full: " + names + "\n";
    }
    // The one thing a run must not lose: when best.tour could not keep it, here it is.
    const std::vector<std::string>& unsaved = record.incomplete;
    if (record.best && std::find(unsaved.begin(), unsaved.end(), "best.tour") != unsaved.end()) {
        text += "  best tour, not saved in best.tour: 1";
        // The order leaves out the depot, which is written first as 1, and the other cities are
        // counted from 1 as well: an order of 2, 1 prints "1 3 2".
        for (const int city : record.best->order) text += " " + std::to_string(city + 1);
        text += "\n";
    }
    return text;
}

std::string StatusText(const StatusFigures& f) {
    // The fixed width keeps the rest of the line from shifting as the seconds gain digits.
    std::string text = Format("%6.1f s", f.elapsed) + "  best ";
    if (f.best) {
        text += Cost(*f.best);
        const std::string gap = GapText(*f.best, f.reference);
        if (!gap.empty()) text += " (" + gap + ")";
    } else {
        text += "-";
    }
    // Once proven, the bound and its gap would say nothing more, so the words take their place.
    if (f.proven) {
        text += f.exact ? "  proven optimal" : "  proven optimal to 1e-10";
    } else if (f.bound) {
        text += "  bound " + Cost(*f.bound);
        if (f.best) {
            if (const std::optional<double> gap = CertifiedGap(*f.best, f.bound))
                text += " (gap " + Format("%.2f%%", *gap) + ")";
        }
    }
    text += "  reports " + std::to_string(f.reports) + " (" + Short(f.reportsPerSecond) + "/s)";
    text += "  workers " + std::to_string(f.workersAlive) + "/" + std::to_string(f.workersWanted);
    if (!f.hosts.empty()) {
        std::string each;
        for (const StatusFigures::Host& h : f.hosts) {
            // A deleted host stays in the line while it still counts running workers; a host left
            // out is skipped in any case.
            if (h.state == HostState::LeftOut || (h.state == HostState::Deleted && h.running == 0))
                continue;
            each += (each.empty() ? "" : ", ") + h.name + " " + std::to_string(h.running);
            if (h.state != HostState::InUse) each += std::string(" ") + StateText(h.state);
        }
        // The list may be empty even with hosts given, when all of them were skipped, and then no
        // empty brackets appear.
        if (!each.empty()) text += " (" + each + ")";
    }
    // Reports stand in for steps through the mean period: 40 reports/s show as "~70k steps/s". An
    // interval without reports shows no pace rather than zero.
    if (f.reportsPerSecond > 0)
        text += "  ~" + Short(f.reportsPerSecond * kMeanPeriod) + " steps/s";
    return text;
}

}  // namespace coordinator
