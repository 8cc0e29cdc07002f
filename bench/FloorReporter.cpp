// FloorReporter.cpp - ratios on the console, comparisons in the JSON context.
#include "FloorReporter.h"

#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <utility>

namespace bench
{

namespace
{
// text as a JSON string.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        else
            out += char(c);
    }
    return out + "\"";
}

std::string toJson(const Comparison& c)
{
    return "{\"figure\": " + quoted(c.figure) + ", \"floor\": " + quoted(c.floor) +
           ", \"label\": " + quoted(c.label) + ", \"floor_label\": " + quoted(c.floorLabel) +
           ", \"note\": " + quoted(c.note) + ", \"rate_counter\": " + quoted(c.rateCounter) +
           "}";
}
}  // namespace

FloorReporter::FloorReporter(const std::string& floors, std::vector<Comparison> comparisons)
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular),
      _comparisons(std::move(comparisons))
{
    benchmark::AddCustomContext("floors", floors);
    for (size_t i = 0; i < _comparisons.size(); i++)
    {
        char key[32];
        // Numbered, so that the context (ordered by key) keeps their order.
        std::snprintf(key, sizeof key, "comparison %02zu", i + 1);
        benchmark::AddCustomContext(key, toJson(_comparisons[i]));
    }
}

bool FloorReporter::ReportContext(const Context& context)
{
    std::ostream& err = GetErrorStream();
    std::ostringstream header;
    SetErrorStream(&header);
    bool ok = ConsoleReporter::ReportContext(context);
    SetErrorStream(&err);
    std::istringstream lines(header.str());
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("comparison ", 0) != 0 && line.rfind("floors: ", 0) != 0)
            err << line << '\n';
    }
    return ok;
}

void FloorReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
    {
        if (run.run_type == Run::RT_Iteration && !run.error_occurred)
            _runs[run.benchmark_name()] = run;
    }
}

double FloorReporter::cost(const std::string& runName, const std::string& rateCounter) const
{
    auto it = _runs.find(runName);
    if (it == _runs.end())
        return 0;
    const Run& run = it->second;
    if (rateCounter.empty())
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    auto counter = run.counters.find(rateCounter);
    return counter == run.counters.end() || counter->second.value <= 0
               ? 0
               : 1 / counter->second.value;
}

void FloorReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    bool first = true;
    for (const Comparison& c : _comparisons)
    {
        double figure = cost(c.figure, c.rateCounter);
        double floor = cost(c.floor, c.rateCounter);
        if (figure <= 0 || floor <= 0)
            continue;
        if (first)
            out << "\nCost of each figure over its floor or peer (1 = at the floor):\n";
        first = false;
        char line[64];
        std::snprintf(line, sizeof line, "  %7.2f  ", figure / floor);
        out << line << c.label << " / " << c.floorLabel;
        std::snprintf(line, sizeof line, " (%.3g us / %.3g us)\n", figure * 1e6, floor * 1e6);
        out << line;
    }
    out.flush();
}

}  // namespace bench
