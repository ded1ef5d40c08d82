#ifndef CHARGINGACTION_H
#define CHARGINGACTION_H

#include <QDebug>
#include <QObject>

// One instruction for an AC charger: whether to charge, with which current and
// how many phases, who asked for it, and whether it may bypass the charger's locks.
class ChargingAction
{
    Q_GADGET
    Q_PROPERTY(bool chargingEnabled READ chargingEnabled WRITE setChargingEnabled)
    Q_PROPERTY(double maxChargingCurrent READ maxChargingCurrent WRITE setMaxChargingCurrent)
    Q_PROPERTY(uint desiredPhaseCount READ desiredPhaseCount WRITE setDesiredPhaseCount)
    Q_PROPERTY(ChargingActionIssuer issuer READ issuer WRITE setIssuer)

public:
    enum ChargingActionIssuer {
        ChargingActionIssuerUnknown = 0,
        ChargingActionIssuerSurplusCharging = 1,
        ChargingActionIssuerSpotMarketCharging = 2,
        ChargingActionIssuerTimeRequirement = 3,
        ChargingActionIssuerOverloadProtection = 4
    };
    Q_ENUM(ChargingActionIssuer)

    ChargingAction() = default;
    ChargingAction(bool chargingEnabled, double maxChargingCurrent, uint desiredPhaseCount,
                   ChargingActionIssuer issuer, bool forced);

    bool chargingEnabled() const;
    void setChargingEnabled(bool chargingEnabled);

    double maxChargingCurrent() const;
    void setMaxChargingCurrent(double maxChargingCurrent);

    uint desiredPhaseCount() const;
    void setDesiredPhaseCount(uint desiredPhaseCount);

    ChargingActionIssuer issuer() const;
    void setIssuer(ChargingActionIssuer issuer);

    // Lets the action through the charger's charging-enabled and charging-current locks.
    bool forced() const;
    void setForced(bool forced);

    static QString issuerToString(ChargingActionIssuer issuer);
    QString issuerString() const;

private:
    bool m_chargingEnabled = false;
    double m_maxChargingCurrent = 0.0; // A per phase
    uint m_desiredPhaseCount = 3;
    ChargingActionIssuer m_issuer = ChargingActionIssuerUnknown;
    bool m_forced = false;
};

Q_DECLARE_METATYPE(ChargingAction)

#endif // CHARGINGACTION_H
