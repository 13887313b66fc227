/*
 * Finds a quantile by partially ordering a copy, so the samples keep their order.
 */
#include "support/samples.h"

#include <algorithm>
#include <cmath>

namespace kelvo::bench {

double Samples::Quantile(double q) const {
    if (values_.empty()) return 0;
    std::vector<double> sorted = values_;
    // For q = 0.5, five samples give ceil(2.5) = 3, hence index 2; four give index 1, the lower
    // middle.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    const std::size_t index = rank == 0 ? 0 : std::min(rank, sorted.size()) - 1;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(index),
                     sorted.end());
    return sorted[index];
}

}  // namespace kelvo::bench
