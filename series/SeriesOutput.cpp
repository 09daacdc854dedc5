/*
 * Turns the results of a series into text: CSV rows and a JSON value for other programs, a padded
 * table and a line per run for the console. Nothing here writes to a file or prints; the functions
 * return their text or value and leave that to the caller. A figure that doesn't exist is kept
 * apart from zero in each format, by an empty field in the CSV, null in the JSON and a dash in the
 * table, and the small helpers at the top see to that.
 */
#include "series/SeriesOutput.h"

#include "coordinator/RunRecord.h"
#include "output/CostText.h"
#include "output/Svg.h"

namespace coordinator {

namespace {

std::string Field(const std::optional<double>& value, int decimals) {
    return value ? DecimalText(*value, decimals) : "";
}

// Costs go into the CSV through ExactText, whereas the table and the run line use CostText.
std::string CostField(const std::optional<double>& cost) { return cost ? ExactText(*cost) : ""; }

// A CSV field quoted when it holds a comma, a quote or a line break.
std::string Quoted(const std::string& text) {
    // A quote inside the field is doubled as CSV requires: say "hi" becomes "say ""hi""". Other
    // text is returned unchanged.
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Keeps the key present with a null value, so a reader finds the same keys whether or not the
// figure exists.
nlohmann::json OrNull(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Pads on the left, so columns line up at their right edge. Text wider than the column is kept
// whole: the row shifts, but no digit is lost.
std::string Padded(const std::string& text, int width) {
    return text.size() >= static_cast<std::size_t>(width)
               ? text
               : std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string GapCell(const std::optional<double>& gap) {
    return gap ? DecimalText(*gap, 2) + " %" : "-";
}

std::string SecondsCell(const std::optional<double>& seconds) {
    return seconds ? DecimalText(*seconds, 2) + " s" : "-";
}

std::string CostCell(const std::optional<double>& cost) { return cost ? CostText(*cost) : "-"; }

}  // namespace

// The order of the fields must match the header by hand. The end reason is the one field of free
// text, hence the only one quoted. Optional figures may be empty; toBest and steps always have a
// value.
std::string RunsCsv(const std::vector<SeriesRun>& runs) {
    std::string csv =
        "workers,run,run_seed,search_best,polished_best,gap_percent,seconds_to_target,"
        "seconds_to_best,reports,estimated_steps,end_reason,cities\n";
    for (const SeriesRun& r : runs) {
        csv += std::to_string(r.workers) + "," + std::to_string(r.run) + "," +
               std::to_string(r.seed) + "," + CostField(r.searchBest) + "," +
               CostField(r.improvedBest) + "," + Field(r.gapPercent, 4) + "," +
               Field(r.toTarget, 3) + "," + DecimalText(r.toBest, 3) + "," +
               std::to_string(r.reports) + "," + DecimalText(r.steps, 0) + "," +
               Quoted(r.endReason) + "," + std::to_string(r.cities) + "\n";
    }
    return csv;
}

nlohmann::json SummaryJson(const SeriesFacts& facts, const std::vector<SeriesRun>& runs,
                           const std::vector<CountSummary>& counts) {
    nlohmann::json entries = nlohmann::json::array();
    for (const CountSummary& s : counts) {
        // One object per worker count, in the order of counts. The note is text only when the
        // count goes beyond the processors, and null otherwise; speedUp is passed on as it is in
        // both cases.
        entries.push_back(
            {{"workers", s.workers},
             {"runs", s.runs},
             {"reached", s.reached},
             {"cost",
              {{"best", OrNull(s.bestCost)},
               {"mean", OrNull(s.meanCost)},
               {"worst", OrNull(s.worstCost)}}},
             {"gapPercent",
              {{"best", OrNull(s.bestGap)},
               {"mean", OrNull(s.meanGap)},
               {"worst", OrNull(s.worstGap)}}},
             {"secondsToTarget",
              {{"mean", OrNull(s.meanToTarget)}, {"median", OrNull(s.medianToTarget)}}},
             {"speedUp", OrNull(s.speedUp)},
             {"speedUpNote",
              s.beyondProcessors
                  ? nlohmann::json("more workers than the " + std::to_string(facts.processors) +
                                   " processors of this machine: not meaningful; "
                                   "use --hosts for more")
                  : nlohmann::json(nullptr)}});
    }
    // Runs that Counted rejects still show in runsDone, so the two totals differ when some runs
    // were left out of the figures.
    int counted = 0;
    for (const SeriesRun& run : runs) counted += Counted(run) ? 1 : 0;
    return ShownJson(
        {{"seed", facts.seed},
         {"cities", facts.cities},
         {"runsPerCount", facts.runsPerCount},
         {"runsDone", runs.size()},
         {"runsCounted", counted},
         {"target", OrNull(facts.target)},
         {"targetText", facts.targetText},
         {"optimum", OrNull(facts.optimum)},
         {"optimumFrom",
          facts.optimumFrom.empty() ? nlohmann::json(nullptr) : nlohmann::json(facts.optimumFrom)},
         {"processors", facts.processors},
         {"counts", entries}});
}

std::string SummaryTable(const SeriesFacts& facts, const std::vector<CountSummary>& counts) {
    // widths, heads and the cells of a row run in parallel: a new column needs an entry in all
    // three, since Row reads widths by the cell's index without a check.
    const int widths[] = {7, 8, 9, 11, 9, 9, 10, 9, 9, 9, 9};
    const char* heads[] = {"workers",  "reached",   "best",     "mean",    "worst",   "best gap",
                           "mean gap", "worst gap", "ttt mean", "ttt med", "speed-up"};
    auto Row = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i)
            line += (i == 0 ? "" : "  ") + Padded(cells[i], widths[i]);
        return line + "\n";
    };
    std::string table = "series: target " + facts.targetText +
                        ", time to target (ttt) over the runs that reached it\n";
    table += Row(std::vector<std::string>(std::begin(heads), std::end(heads)));
    bool beyond = false;
    for (const CountSummary& s : counts) {
        std::string speedUp = "-";
        // Tested before speedUp, so that a figure that would mislead stays hidden even if there is
        // one. The flag adds the footnote for the asterisk once, however many rows carry it.
        if (s.beyondProcessors) {
            speedUp = "n/m *";
            beyond = true;
        } else if (s.speedUp) {
            speedUp = DecimalText(*s.speedUp, 2);
        }
        // Best and worst are costs of actual runs and use CostCell; a mean can fall between two
        // costs, so it gets one decimal.
        table += Row(
            {std::to_string(s.workers), std::to_string(s.reached) + "/" + std::to_string(s.runs),
             CostCell(s.bestCost), s.meanCost ? DecimalText(*s.meanCost, 1) : "-",
             CostCell(s.worstCost), GapCell(s.bestGap), GapCell(s.meanGap), GapCell(s.worstGap),
             SecondsCell(s.meanToTarget), SecondsCell(s.medianToTarget), speedUp});
    }
    if (beyond)
        table += "* not meaningful: more workers than the " + std::to_string(facts.processors) +
                 " processors of this machine share them; use --hosts for more\n";
    return table;
}

// The gap is shown only beside a tour. A zero or positive gap gets an explicit plus sign, while a
// negative one brings its own minus: 1.5 is shown as "+1.50 %".
std::string FinishedRunLine(const SeriesRun& run, int runsPerCount, bool hasTarget) {
    std::string line = "run " + std::to_string(run.run) + "/" + std::to_string(runsPerCount) +
                       ", " + std::to_string(run.workers) +
                       (run.workers == 1 ? " worker: " : " workers: ");
    if (run.improvedBest) {
        line += "best " + CostText(*run.improvedBest);
        if (run.gapPercent)
            line += std::string(" (") + (*run.gapPercent >= 0 ? "+" : "") +
                    DecimalText(*run.gapPercent, 2) + " %)";
    } else {
        line += "no tour";
    }
    // An empty toTarget alone can't tell a missed target from a series without one, so the caller
    // passes hasTarget.
    if (hasTarget)
        line += run.toTarget ? ", target after " + DecimalText(*run.toTarget, 2) + " s"
                             : ", target not reached";
    // A run left out of the figures says why, by its end reason.
    if (!Counted(run)) line += " (" + run.endReason + ")";
    return line;
}

}  // namespace coordinator
