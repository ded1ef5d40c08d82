#ifndef CHARGINGCONFIGURATION_H
#define CHARGINGCONFIGURATION_H

#include <tevra/typeduuid.h>

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QUuid>

// The user's configuration of one EV charger. Properties marked USER are
// optional members of the objects the control interfaces derive from it. The
// remembered manual charger values and the locale are no properties.
class ChargingConfiguration
{
    Q_GADGET
    Q_PROPERTY(QUuid evChargerId READ evChargerId WRITE setEvChargerId)
    Q_PROPERTY(QUuid assignedCarId READ assignedCarId WRITE setAssignedCarId USER true)
    Q_PROPERTY(ChargingMode chargingMode READ chargingMode WRITE setChargingMode)
    Q_PROPERTY(QDateTime endDateTime READ endDateTime WRITE setEndDateTime USER true)
    Q_PROPERTY(QList<int> repeatDays READ repeatDays WRITE setRepeatDays USER true)
    Q_PROPERTY(uint targetPercentage READ targetPercentage WRITE setTargetPercentage USER true)
    Q_PROPERTY(uint dischargeFloorPercentage READ dischargeFloorPercentage WRITE
                   setDischargeFloorPercentage USER true)
    Q_PROPERTY(uint dailySpotMarketPercentage READ dailySpotMarketPercentage WRITE
                   setDailySpotMarketPercentage USER true)
    Q_PROPERTY(bool lockOnUnplug READ lockOnUnplug WRITE setLockOnUnplug USER true)
    Q_PROPERTY(bool stopOnTargetPercentage READ stopOnTargetPercentage WRITE
                   setStopOnTargetPercentage USER true)

public:
    enum ChargingMode {
        ChargingModeNormal = 0,
        ChargingModeEco = 1,
        ChargingModeEcoWithTargetTime = 2
    };
    Q_ENUM(ChargingMode)

    explicit ChargingConfiguration(const ThingId &evChargerId = ThingId());

    ThingId evChargerId() const;
    void setEvChargerId(const ThingId &evChargerId);

    ThingId assignedCarId() const;
    void setAssignedCarId(const ThingId &assignedCarId);

    ChargingMode chargingMode() const;
    void setChargingMode(ChargingMode chargingMode);

    // The target time; with repeat days only its time of day counts.
    QDateTime endDateTime() const;
    void setEndDateTime(const QDateTime &endDateTime);

    // Weekdays 1 (Monday) to 7 (Sunday) on which the target time repeats.
    QList<int> repeatDays() const;
    void setRepeatDays(const QList<int> &repeatDays);

    uint targetPercentage() const;
    void setTargetPercentage(uint targetPercentage);

    uint dischargeFloorPercentage() const;
    void setDischargeFloorPercentage(uint dischargeFloorPercentage);

    uint dailySpotMarketPercentage() const;
    void setDailySpotMarketPercentage(uint dailySpotMarketPercentage);

    bool lockOnUnplug() const;
    void setLockOnUnplug(bool lockOnUnplug);

    bool stopOnTargetPercentage() const;
    void setStopOnTargetPercentage(bool stopOnTargetPercentage);

    // The locale of the client that last set the configuration.
    QLocale locale() const;
    void setLocale(const QLocale &locale);

    // The charger values the user last set by hand, restored in normal mode.
    bool manualChargingEnabled() const;
    void setManualChargingEnabled(bool manualChargingEnabled);

    double manualMaxChargingCurrent() const;
    void setManualMaxChargingCurrent(double manualMaxChargingCurrent);

    uint manualDesiredPhaseCount() const;
    void setManualDesiredPhaseCount(uint manualDesiredPhaseCount);

    double manualChargingPower() const;
    void setManualChargingPower(double manualChargingPower);

    // The next target time at or after the reference; invalid when there is none.
    QDateTime nextEndDateTime(const QDateTime &reference) const;

    bool operator==(const ChargingConfiguration &other) const;
    bool operator!=(const ChargingConfiguration &other) const;

private:
    ThingId m_evChargerId;
    ThingId m_assignedCarId;
    ChargingMode m_chargingMode = ChargingModeNormal;
    QDateTime m_endDateTime;
    QList<int> m_repeatDays;
    uint m_targetPercentage = 80;
    uint m_dischargeFloorPercentage = 30;
    uint m_dailySpotMarketPercentage = 0;
    bool m_lockOnUnplug = false;
    bool m_stopOnTargetPercentage = false;

    QLocale m_locale;
    bool m_manualChargingEnabled = false;
    double m_manualMaxChargingCurrent = 6.0; // A
    uint m_manualDesiredPhaseCount = 3;
    double m_manualChargingPower = 0.0; // W
};

Q_DECLARE_METATYPE(ChargingConfiguration)

QDebug operator<<(QDebug debug, const ChargingConfiguration &configuration);

#endif // CHARGINGCONFIGURATION_H
