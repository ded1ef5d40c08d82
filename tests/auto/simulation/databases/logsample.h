#ifndef LOGSAMPLE_H
#define LOGSAMPLE_H

#include <QtGlobal>

#include <array>

// One row of a log series: mean powers over the period that ends at the
// timestamp, and the energy counters at its end. Power-balance rows use all
// four of each (consumption, production, acquisition, storage; total
// consumption, production, acquisition, return), thing rows the first power
// and the first two counters (consumption, production).
struct LogSample
{
    qint64 timestamp = 0; // ms since the epoch
    std::array<double, 4> powers {};
    std::array<double, 4> totals {};
};

#endif // LOGSAMPLE_H
