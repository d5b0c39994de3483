// A console reporter that keeps each case's figures (the median when rounds are repeated,
// else the single run) so that a benchmark program can print, after its table, each case as
// a multiple of its peer measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct CaseFigures {
    double real = 0;  // in the case's time unit
    double cpu = 0;
    std::map<std::string, double> counters;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations <= 0 || run.error_occurred) continue;
            if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
            // By function and arguments, without the iteration and time suffixes.
            const std::string& args = run.run_name.args;
            CaseFigures& f = figures_[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
            f.real = run.GetAdjustedRealTime();
            f.cpu = run.GetAdjustedCPUTime();
            for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
        }
    }

protected:
    CaseFigures Find(const std::string& name) const {
        const auto found = figures_.find(name);
        return found == figures_.end() ? CaseFigures{} : found->second;
    }
    static double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; }

private:
    std::map<std::string, CaseFigures> figures_;
};
