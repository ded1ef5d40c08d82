#ifndef LIVELOG_H
#define LIVELOG_H

#include <tevra/localtime.h>

#include <QDateTime>
#include <QList>

#include <array>

// Readings collected between two samples, newest first. Entry is a log entry
// type with a timestamp() getter.
template<typename Entry>
class LiveLog
{
public:
    bool isEmpty() const { return m_entries.isEmpty(); }
    const Entry &newest() const { return m_entries.first(); }
    const QList<Entry> &entries() const { return m_entries; }

    // Adds the entry at the front and drops the entries that are more than one
    // day older than now; the newest entry always stays. Returns the dropped ones.
    QList<Entry> add(const Entry &entry, const QDateTime &now)
    {
        m_entries.prepend(entry);
        QList<Entry> dropped;
        while (m_entries.count() > 1 && LocalTime::addDays(m_entries.last().timestamp(), 1) < now)
            dropped.append(m_entries.takeLast());
        return dropped;
    }

    // Time-weighted means of N values over [start, end]: each entry holds from
    // its timestamp until the next newer entry. Frames are clipped to the
    // sample, so an entry stamped after the end weighs 0 ms, never less. The
    // walk stops after the first entry older than the start.
    template<std::size_t N, typename ValuesOf, typename FrameLogger>
    std::array<double, N> means(const QDateTime &start, const QDateTime &end, ValuesOf valuesOf,
                                FrameLogger logFrame) const
    {
        std::array<double, N> sums {};
        for (int i = 0; i < m_entries.count(); ++i) {
            const Entry &entry = m_entries.at(i);
            const QDateTime frameEnd = i == 0 ? end : qMin(end, m_entries.at(i - 1).timestamp());
            const QDateTime frameStart = qMin(frameEnd, qMax(start, entry.timestamp()));
            const qint64 duration = frameStart.msecsTo(frameEnd);
            const std::array<double, N> values = valuesOf(entry);
            for (std::size_t v = 0; v < N; ++v)
                sums[v] += values[v] * duration;
            logFrame(i, duration, values[0], frameStart, frameEnd);
            if (entry.timestamp() < start)
                break;
        }
        const qint64 span = start.msecsTo(end);
        for (double &sum : sums)
            sum = span > 0 ? sum / span : 0;
        return sums;
    }

private:
    QList<Entry> m_entries;
};

#endif // LIVELOG_H
