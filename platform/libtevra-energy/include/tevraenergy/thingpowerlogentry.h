/*
 * Holds one read-only sample for a single thing, keyed by its ThingId. All five values come in
 * through the constructor, and only getters read them. The properties and the metatype declaration
 * let QML read an entry and let a QVariant carry it, as ThingPowerLogEntries::get and put do.
 */
#ifndef TEVRAENERGY_THINGPOWERLOGENTRY_H
#define TEVRAENERGY_THINGPOWERLOGENTRY_H

#include <tevra/typeduuid.h>

#include <QDateTime>
#include <QObject>
#include <QUuid>

// One sample of a thing's power (W) and energy totals (kWh).
class ThingPowerLogEntry
{
    Q_GADGET
    Q_PROPERTY(QDateTime timestamp READ timestamp)
    Q_PROPERTY(QUuid thingId READ thingId)
    Q_PROPERTY(double currentPower READ currentPower)
    Q_PROPERTY(double totalConsumption READ totalConsumption)
    Q_PROPERTY(double totalProduction READ totalProduction)

public:
    ThingPowerLogEntry() = default;
    ThingPowerLogEntry(const QDateTime &timestamp, const ThingId &thingId, double currentPower,
                       double totalConsumption, double totalProduction);

    QDateTime timestamp() const;
    ThingId thingId() const;
    double currentPower() const;
    double totalConsumption() const;
    double totalProduction() const;

private:
    QDateTime m_timestamp;
    ThingId m_thingId;
    double m_currentPower = 0;
    double m_totalConsumption = 0;
    double m_totalProduction = 0;
};
Q_DECLARE_METATYPE(ThingPowerLogEntry)

#endif // TEVRAENERGY_THINGPOWERLOGENTRY_H
