/*
 * Implements the schedule value: constructors that bind a charger id and can copy a time frame,
 * plain accessors, a reset and a one-line debug printer.
 */
#include "chargingschedule.h"

ChargingSchedule::ChargingSchedule(const ThingId &evChargerId)
    : m_evChargerId(evChargerId)
{ }

ChargingSchedule::ChargingSchedule(const ThingId &evChargerId, const TimeFrame &timeFrame)
    : TimeFrame(timeFrame)
    , m_evChargerId(evChargerId)
{ }

ThingId ChargingSchedule::evChargerId() const
{
    return m_evChargerId;
}

void ChargingSchedule::setEvChargerId(const ThingId &evChargerId)
{
    m_evChargerId = evChargerId;
}

ChargingAction ChargingSchedule::action() const
{
    return m_action;
}

void ChargingSchedule::setAction(const ChargingAction &action)
{
    m_action = action;
}

void ChargingSchedule::clear()
{
    setStartDateTime(QDateTime());
    setEndDateTime(QDateTime());
    m_action = ChargingAction();
}

QDebug operator<<(QDebug debug, const ChargingSchedule &chargingSchedule)
{
    // A null start or end prints as empty text, because QDateTime::toString gives an empty string
    // for an invalid date-time.
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
    const ChargingAction action = chargingSchedule.action();
    // The saver restores the stream's spacing on return, so the nospace below does not leak into
    // the caller's later output.
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChargingSchedule(" << chargingSchedule.startDateTime().toString(format)
                    << " - " << chargingSchedule.endDateTime().toString(format) << ", "
                    << action.maxChargingCurrent() << "A"
                    << ", Power: " << (action.chargingEnabled() ? "ON" : "OFF")
                    << ", Issuer: " << action.issuerString().toUtf8().constData() << ")";
    return debug;
}
