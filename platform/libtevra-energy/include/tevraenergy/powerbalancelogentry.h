/*
 * Holds one read-only sample of the household balance. The constructor takes all nine values at
 * once, and nothing changes them afterwards. Q_GADGET with READ-only properties lets QML and the
 * meta-object system read the fields. Q_DECLARE_METATYPE lets an entry travel inside a QVariant,
 * which PowerBalanceLogEntries::get and put rely on.
 */
#ifndef TEVRAENERGY_POWERBALANCELOGENTRY_H
#define TEVRAENERGY_POWERBALANCELOGENTRY_H

#include <QDateTime>
#include <QObject>

// One sample of the household's power balance (W) and energy totals (kWh).
class PowerBalanceLogEntry
{
    Q_GADGET
    Q_PROPERTY(QDateTime timestamp READ timestamp)
    Q_PROPERTY(double consumption READ consumption)
    Q_PROPERTY(double production READ production)
    Q_PROPERTY(double acquisition READ acquisition)
    Q_PROPERTY(double storage READ storage)
    Q_PROPERTY(double totalConsumption READ totalConsumption)
    Q_PROPERTY(double totalProduction READ totalProduction)
    Q_PROPERTY(double totalAcquisition READ totalAcquisition)
    Q_PROPERTY(double totalReturn READ totalReturn)

public:
    // A default entry has an invalid timestamp and every value at 0.
    PowerBalanceLogEntry() = default;
    PowerBalanceLogEntry(const QDateTime &timestamp, double consumption, double production,
                         double acquisition, double storage, double totalConsumption,
                         double totalProduction, double totalAcquisition, double totalReturn);

    QDateTime timestamp() const;
    double consumption() const;
    double production() const;
    double acquisition() const;
    double storage() const;
    double totalConsumption() const;
    double totalProduction() const;
    double totalAcquisition() const;
    double totalReturn() const;

private:
    QDateTime m_timestamp;
    double m_consumption = 0;
    double m_production = 0;
    double m_acquisition = 0;
    double m_storage = 0;
    double m_totalConsumption = 0;
    double m_totalProduction = 0;
    double m_totalAcquisition = 0;
    double m_totalReturn = 0;
};
// Queued connections and QSignalSpy also need the run-time registration that metatypes.cpp does
// with qRegisterMetaType.
Q_DECLARE_METATYPE(PowerBalanceLogEntry)

#endif // TEVRAENERGY_POWERBALANCELOGENTRY_H
