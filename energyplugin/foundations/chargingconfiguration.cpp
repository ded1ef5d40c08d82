#include "chargingconfiguration.h"

#include <tevra/localtime.h>

ChargingConfiguration::ChargingConfiguration(const ThingId &evChargerId)
    : m_evChargerId(evChargerId)
{ }

ThingId ChargingConfiguration::evChargerId() const
{
    return m_evChargerId;
}

void ChargingConfiguration::setEvChargerId(const ThingId &evChargerId)
{
    m_evChargerId = evChargerId;
}

ThingId ChargingConfiguration::assignedCarId() const
{
    return m_assignedCarId;
}

void ChargingConfiguration::setAssignedCarId(const ThingId &assignedCarId)
{
    m_assignedCarId = assignedCarId;
}

ChargingConfiguration::ChargingMode ChargingConfiguration::chargingMode() const
{
    return m_chargingMode;
}

void ChargingConfiguration::setChargingMode(ChargingMode chargingMode)
{
    m_chargingMode = chargingMode;
}

QDateTime ChargingConfiguration::endDateTime() const
{
    return m_endDateTime;
}

void ChargingConfiguration::setEndDateTime(const QDateTime &endDateTime)
{
    m_endDateTime = endDateTime;
}

QList<int> ChargingConfiguration::repeatDays() const
{
    return m_repeatDays;
}

void ChargingConfiguration::setRepeatDays(const QList<int> &repeatDays)
{
    m_repeatDays = repeatDays;
}

uint ChargingConfiguration::targetPercentage() const
{
    return m_targetPercentage;
}

void ChargingConfiguration::setTargetPercentage(uint targetPercentage)
{
    m_targetPercentage = targetPercentage;
}

uint ChargingConfiguration::dischargeFloorPercentage() const
{
    return m_dischargeFloorPercentage;
}

void ChargingConfiguration::setDischargeFloorPercentage(uint dischargeFloorPercentage)
{
    m_dischargeFloorPercentage = dischargeFloorPercentage;
}

uint ChargingConfiguration::dailySpotMarketPercentage() const
{
    return m_dailySpotMarketPercentage;
}

void ChargingConfiguration::setDailySpotMarketPercentage(uint dailySpotMarketPercentage)
{
    m_dailySpotMarketPercentage = dailySpotMarketPercentage;
}

bool ChargingConfiguration::lockOnUnplug() const
{
    return m_lockOnUnplug;
}

void ChargingConfiguration::setLockOnUnplug(bool lockOnUnplug)
{
    m_lockOnUnplug = lockOnUnplug;
}

bool ChargingConfiguration::stopOnTargetPercentage() const
{
    return m_stopOnTargetPercentage;
}

void ChargingConfiguration::setStopOnTargetPercentage(bool stopOnTargetPercentage)
{
    m_stopOnTargetPercentage = stopOnTargetPercentage;
}

QLocale ChargingConfiguration::locale() const
{
    return m_locale;
}

void ChargingConfiguration::setLocale(const QLocale &locale)
{
    m_locale = locale;
}

bool ChargingConfiguration::manualChargingEnabled() const
{
    return m_manualChargingEnabled;
}

void ChargingConfiguration::setManualChargingEnabled(bool manualChargingEnabled)
{
    m_manualChargingEnabled = manualChargingEnabled;
}

double ChargingConfiguration::manualMaxChargingCurrent() const
{
    return m_manualMaxChargingCurrent;
}

void ChargingConfiguration::setManualMaxChargingCurrent(double manualMaxChargingCurrent)
{
    m_manualMaxChargingCurrent = manualMaxChargingCurrent;
}

uint ChargingConfiguration::manualDesiredPhaseCount() const
{
    return m_manualDesiredPhaseCount;
}

void ChargingConfiguration::setManualDesiredPhaseCount(uint manualDesiredPhaseCount)
{
    m_manualDesiredPhaseCount = manualDesiredPhaseCount;
}

double ChargingConfiguration::manualChargingPower() const
{
    return m_manualChargingPower;
}

void ChargingConfiguration::setManualChargingPower(double manualChargingPower)
{
    m_manualChargingPower = manualChargingPower;
}

QDateTime ChargingConfiguration::nextEndDateTime(const QDateTime &reference) const
{
    if (!m_endDateTime.isValid())
        return m_endDateTime;

    if (m_repeatDays.isEmpty())
        return m_endDateTime < reference ? QDateTime() : m_endDateTime;

    // Every weekday comes round within eight days (today, whose time of day may have
    // passed, and the seven after it), and each of them has the time of day, also
    // where the clocks change. Repeat days outside 1..7, as a hand-edited settings
    // file may hold, match none of them: there is no next target time.
    const QDate today = LocalTime::of(reference).date();
    for (int day = 0; day <= 7; ++day) {
        const QDate date = today.addDays(day);
        if (!m_repeatDays.contains(date.dayOfWeek()))
            continue;
        const QDateTime candidate = LocalTime::at(date, m_endDateTime.time());
        if (candidate >= reference)
            return candidate;
    }
    return QDateTime();
}

bool ChargingConfiguration::operator==(const ChargingConfiguration &other) const
{
    return m_evChargerId == other.evChargerId() && m_assignedCarId == other.assignedCarId()
        && m_chargingMode == other.chargingMode() && m_endDateTime == other.endDateTime()
        && m_repeatDays == other.repeatDays() && m_targetPercentage == other.targetPercentage()
        && m_dischargeFloorPercentage == other.dischargeFloorPercentage()
        && m_dailySpotMarketPercentage == other.dailySpotMarketPercentage()
        && m_lockOnUnplug == other.lockOnUnplug()
        && m_stopOnTargetPercentage == other.stopOnTargetPercentage() && m_locale == other.locale()
        && m_manualChargingEnabled == other.manualChargingEnabled()
        && m_manualMaxChargingCurrent == other.manualMaxChargingCurrent()
        && m_manualChargingPower == other.manualChargingPower()
        && m_manualDesiredPhaseCount == other.manualDesiredPhaseCount();
}

bool ChargingConfiguration::operator!=(const ChargingConfiguration &other) const
{
    return !(*this == other);
}

QDebug operator<<(QDebug debug, const ChargingConfiguration &configuration)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    debug << "ChargingConfiguration: Charger: " << configuration.evChargerId().toString() << ", ";
    debug << "Assigned car: " << configuration.assignedCarId().toString() << ", ";
    debug << "ECO settings: End time: " << configuration.endDateTime()
          << " Repeated on: " << configuration.repeatDays()
          << " Target percentage: " << configuration.targetPercentage()
          << " Locale: " << configuration.locale().name() << ", ";
    debug << "Target percentage: " << configuration.targetPercentage() << ", ";
    debug << "Discharge floor percentage: " << configuration.dischargeFloorPercentage() << ", ";
    debug << "Charge daily from spot market: " << configuration.dailySpotMarketPercentage()
          << "%, ";
    debug << "Lock on unplug: " << (configuration.lockOnUnplug() ? "true" : "false") << ", ";
    debug << "Stop on target percentage: "
          << (configuration.stopOnTargetPercentage() ? "true" : "false") << ", ";
    debug << "Normal mode restore settings: "
          << (configuration.manualChargingEnabled() ? "ON " : "OFF ")
          << configuration.manualMaxChargingCurrent() << "A "
          << configuration.manualDesiredPhaseCount() << " phases "
          << configuration.manualChargingPower() << "W";
    return debug;
}
