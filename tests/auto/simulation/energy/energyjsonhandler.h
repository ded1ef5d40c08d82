/*
 * Declares the Energy handler. Each Q_INVOKABLE method answers the JSON-RPC method of the same
 * name with a JsonReply, each signal carries one notification's params, and the private helpers
 * build the maps that both share.
 */
#ifndef ENERGYJSONHANDLER_H
#define ENERGYJSONHANDLER_H

#include <tevra/jsonhandler.h>
#include <tevraenergy/energylogs.h>

class EnergyManager;

// The JSON-RPC namespace "Energy": root meter, power balance and energy logs
// of an energy manager.
class EnergyJsonHandler : public JsonHandler
{
    Q_OBJECT
public:
    // energyManager must be non-null and outlive the handler, since the constructor and each
    // method dereference it.
    explicit EnergyJsonHandler(EnergyManager *energyManager, QObject *parent = nullptr);

    QString name() const override;

    Q_INVOKABLE JsonReply *GetRootMeter(const QVariantMap &params);
    Q_INVOKABLE JsonReply *SetRootMeter(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetPowerBalance(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetPowerBalanceLogs(const QVariantMap &params);
    Q_INVOKABLE JsonReply *GetThingPowerLogs(const QVariantMap &params);

signals:
    void RootMeterChanged(const QVariantMap &params);
    void PowerBalanceChanged(const QVariantMap &params);
    void PowerBalanceLogEntryAdded(const QVariantMap &params);
    void ThingPowerLogEntryAdded(const QVariantMap &params);

private:
    QVariantMap rootMeterParams() const;
    QVariantMap powerBalanceParams() const;
    // Static because it reads only the enum's meta-object, not the manager.
    static EnergyLogs::SampleRate sampleRateFromKey(const QVariant &key);

    EnergyManager *m_energyManager;
};

#endif // ENERGYJSONHANDLER_H
