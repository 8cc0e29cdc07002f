// FloorReporter.h - each figure of a benchmark program against the floor
// or peer it names, measured in the same run.
//
// A program lists its comparisons and runs its benchmarks with this
// reporter: the console shows Google Benchmark's table, then one line per
// comparison with the ratio of the figure's cost to the floor's. The
// comparisons also go into the context of the JSON output
// (--benchmark_out=FILE --benchmark_out_format=json), where scripts/bench
// finds them ("comparison NN": a JSON object with the fields of
// Comparison; "floors": what the program's floors are) to write
// bench/RESULTS.md.
//
//   int main(int argc, char** argv)
//   {
//       benchmark::Initialize(&argc, argv);
//       bench::FloorReporter reporter(
//           "The floor does the work's I/O and nothing else.",
//           {{"BM_Work/real_time", "BM_Floor/real_time", "the work", "the floor",
//             "why they differ"}});
//       benchmark::RunSpecifiedBenchmarks(&reporter);
//       benchmark::Shutdown();
//   }
#ifndef BENCH_FLOORREPORTER_H
#define BENCH_FLOORREPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench
{

struct Comparison
{
    // Run names as Google Benchmark prints them, e.g. "BM_GetStruct/real_time".
    std::string figure;
    std::string floor;
    // What the figure and the floor measure, for a reader of the table.
    std::string label;
    std::string floorLabel;
    // Where the difference goes.
    std::string note;
    // Empty: the cost of an operation is the real time per iteration.
    // Otherwise a rate counter (per second) both runs report, e.g.
    // "requests_per_s", and the cost of an operation is its inverse.
    std::string rateCounter = std::string();
};

class FloorReporter : public benchmark::ConsoleReporter
{
public:
    // floors: what the floors and peers of the program are and why.
    FloorReporter(const std::string& floors, std::vector<Comparison> comparisons);

    // Google Benchmark's header, without the comparisons: those are for
    // the JSON output.
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the ratio of each comparison whose runs both succeeded.
    void Finalize() override;

    // Seconds per operation of a run that succeeded; 0 when there is none.
    double cost(const std::string& runName, const std::string& rateCounter = "") const;

private:
    std::vector<Comparison> _comparisons;
    std::map<std::string, Run> _runs;
};

}  // namespace bench

#endif
