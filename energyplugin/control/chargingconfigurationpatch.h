#ifndef CHARGINGCONFIGURATIONPATCH_H
#define CHARGINGCONFIGURATIONPATCH_H

#include "chargingconfiguration.h"

#include <QMetaProperty>
#include <QSet>
#include <QVariantMap>

// The keys a client gives to "SetChargingConfiguration", laid over the stored
// configuration: a key left out keeps its stored value, an explicit null on an
// optional key restores that key's default, unknown keys are ignored. The
// locale and the remembered manual values are no keys, so a client never sets
// them. Every given value is checked as sent, before any conversion could
// wrap it round or round it; whether a value makes sense (a percentage up to
// 100, a weekday) is the manager's check.
class ChargingConfigurationPatch
{
public:
    explicit ChargingConfigurationPatch(const QVariantMap &given);

    // Empty when the given keys can be applied; otherwise the reason they cannot.
    QString error() const;
    ThingId evChargerId() const;

    ChargingConfiguration appliedTo(const ChargingConfiguration &stored) const;

private:
    static bool fits(const QMetaProperty &property, const QVariant &value);

    QVariantMap m_values;
    QSet<QString> m_clearedKeys;
    QString m_error;
};

#endif // CHARGINGCONFIGURATIONPATCH_H
