#include "seededrandom.h"

#include <cmath>

namespace {

// FNV-1a over the UTF-16 code units: stable across platforms and runs,
// unlike qHash, which is seeded per process.
quint64 streamKey(const QString &stream)
{
    quint64 hash = 14695981039346656037ull;
    for (const QChar character : stream) {
        hash ^= character.unicode();
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

SeededRandom::SeededRandom(quint64 seed, const QString &stream, qint64 index)
    : m_state(seed ^ streamKey(stream) ^ (static_cast<quint64>(index) * 0x9E3779B97F4A7C15ull))
{
    // Let the combined key spread through all bits before the first draw.
    next();
    next();
}

quint64 SeededRandom::next()
{
    quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SeededRandom::uniform()
{
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double SeededRandom::uniform(double from, double to)
{
    return from + (to - from) * uniform();
}

double SeededRandom::normal(double mean, double deviation)
{
    // Box-Muller; 1 - u keeps the logarithm finite.
    const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));
    return mean + deviation * radius * std::cos(2.0 * M_PI * uniform());
}

double SeededRandom::exponential(double mean)
{
    return -mean * std::log(1.0 - uniform());
}

bool SeededRandom::chance(double probability)
{
    return uniform() < probability;
}
