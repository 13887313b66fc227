// Per-iteration samples of one benchmark, for figures that Google Benchmark does not give
// (its statistics are over repetitions, not over iterations).
#pragma once

#include <cstddef>
#include <vector>

namespace kelvo::bench {

class Samples {
public:
    explicit Samples(std::size_t expected) { values_.reserve(expected); }

    void Add(double nanoseconds) { values_.push_back(nanoseconds); }
    std::size_t Count() const noexcept { return values_.size(); }

    // The value below which the fraction q of the samples lie (nearest rank); 0 without any.
    double Quantile(double q) const;

private:
    std::vector<double> values_;
};

}  // namespace kelvo::bench
