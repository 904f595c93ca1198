#pragma once
// Repeated timings of one benchmark step: the median counts, the spread shows
// how much the busy machine moved it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

struct Timing {
    std::vector<double> seconds;  // one per run; empty when a run failed

    bool ok() const { return !seconds.empty(); }
    double median() const {
        if (seconds.empty()) return NAN;
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        const auto n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
    double low() const { return seconds.empty() ? NAN : *std::min_element(seconds.begin(), seconds.end()); }
    double high() const { return seconds.empty() ? NAN : *std::max_element(seconds.begin(), seconds.end()); }
};

// Runs `step` `runs` times; a failed run makes the whole timing fail.
inline Timing time_runs(int runs, const std::function<bool()>& step) {
    Timing t;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!step()) return {};
        t.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return t;
}
