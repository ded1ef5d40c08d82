/*
 * Declares the handler for the "Energy" namespace: invokable methods named as the ones it
 * registers, each taking the request params and returning a reply, and signals named as the
 * notifications it registers.
 */
#ifndef EXPERIENCEENERGY_ENERGYNAMESPACEHANDLER_H
#define EXPERIENCEENERGY_ENERGYNAMESPACEHANDLER_H

#include <tevra/jsonhandler.h>

class EnergyManager;

namespace tevraserver {

// The namespace "Energy" of the core's energy manager: root meter, power
// balance and logs, with their change notifications.
class EnergyNamespaceHandler : public JsonHandler
{
    Q_OBJECT
public:
    explicit EnergyNamespaceHandler(EnergyManager *energyManager, QObject *parent = nullptr);

    QString name() const override;

    Q_INVOKABLE JsonReply *GetRootMeter(const QVariantMap &params);
    Q_INVOKABLE JsonReply *SetRootMeter(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetPowerBalance(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetPowerBalanceLogs(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetThingPowerLogs(const QVariantMap &params);

signals:
    // Each signal is emitted with params of the shape registered under the same name.
    void RootMeterChanged(const QVariantMap &params);
    void PowerBalanceChanged(const QVariantMap &params);
    void PowerBalanceLogEntryAdded(const QVariantMap &params);
    void ThingPowerLogEntryAdded(const QVariantMap &params);

private:
    QVariantMap rootMeterParams() const;
    QVariantMap powerBalanceParams() const;
    // Static because it uses no handler state, only the enum's key names.
    static QVariantMap energyErrorReply(int energyError);

    // Not owned; EnergyExperience deletes the manager after this handler.
    EnergyManager *m_energyManager;
};

} // namespace tevraserver

#endif // EXPERIENCEENERGY_ENERGYNAMESPACEHANDLER_H
