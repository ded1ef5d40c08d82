#ifndef APPLIANCE_H
#define APPLIANCE_H

#include <QDate>
#include <QString>
#include <QVector>

// One consumer of a household: a standby draw, an optional compressor-like
// cycle and programmes that start at random within their usual windows.
class Appliance
{
public:
    enum Days { EveryDay, Weekdays, Weekends };

    struct Phase
    {
        int minutes;
        double watts;
        // Share of each five minutes the heating element or motor is on.
        double duty = 1.0;
    };

    struct Usage
    {
        int earliestStart; // minutes after local midnight
        int latestStart;
        double probability;
        Days days;
        QVector<Phase> phases;
    };

    Appliance(const QString &name, double standbyWatts);

    Appliance &withCycle(double watts, int onMinutes, int offMinutes);
    Appliance &withUsage(const Usage &usage);

    QString name() const;

    // Adds standby and cycle for consecutive minutes, the first of which is
    // the given count of minutes since the epoch.
    void addContinuous(QVector<double> &minutes, qint64 firstMinute) const;
    // Adds the programmes started on the local date; minute 0 of that day
    // lies at index offset of the buffer (negative for the day before, whose
    // programmes may run past midnight). What falls outside is dropped.
    void addProgrammes(QVector<double> &minutes, int offset, const QDate &localDate, quint64 seed,
                       const QString &household) const;

private:
    bool usedOn(Days days, const QDate &date) const;

    QString m_name;
    double m_standbyWatts;
    double m_cycleWatts = 0.0;
    int m_cycleOnMinutes = 0;
    int m_cycleOffMinutes = 0;
    QVector<Usage> m_usages;
};

#endif // APPLIANCE_H
