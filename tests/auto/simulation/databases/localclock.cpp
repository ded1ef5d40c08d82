/*
 * Caches a time zone's UTC offsets as sorted transition instants, so that offsets and conversions
 * take a binary search.
 */
#include "localclock.h"

#include <algorithm>

namespace {

constexpr qint64 hourMs = 3600000;

} // namespace

LocalClock::LocalClock(const QTimeZone &timeZone)
{
    // Far enough around every recording.
    const QDateTime from(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC);
    m_initialOffset = timeZone.offsetFromUtc(from);
    // Outside the cached range, the initial offset or the last transition's offset applies.
    for (const QTimeZone::OffsetData &transition : timeZone.transitions(from, to)) {
        m_transitions.append(transition.atUtc.toMSecsSinceEpoch());
        m_offsets.append(transition.offsetFromUtc);
    }
}

qint64 LocalClock::offsetFromUtc(qint64 msecsSinceEpoch) const
{
    // upper_bound finds the first transition after the time. The one before it applies, so at a
    // transition instant the new offset already holds.
    const auto next
        = std::upper_bound(m_transitions.cbegin(), m_transitions.cend(), msecsSinceEpoch);
    const int seconds = next == m_transitions.cbegin()
        ? m_initialOffset
        : m_offsets.at(next - m_transitions.cbegin() - 1);
    return seconds * 1000ll;
}

qint64 LocalClock::toLocal(qint64 msecsSinceEpoch) const
{
    return msecsSinceEpoch + offsetFromUtc(msecsSinceEpoch);
}

qint64 LocalClock::fromLocal(qint64 localMsecs) const
{
    // The offset is the one before or the one after a nearby transition.
    const qint64 earlier = offsetFromUtc(localMsecs - 14 * hourMs);
    const qint64 candidate = localMsecs - earlier;
    if (offsetFromUtc(candidate) == earlier)
        return candidate;
    return localMsecs - offsetFromUtc(localMsecs + 14 * hourMs);
}
