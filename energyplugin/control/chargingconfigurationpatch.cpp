#include "chargingconfigurationpatch.h"

#include <tevra/jsonhandler.h>

#include <QMetaProperty>

namespace {

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.userType() == QMetaType::Nullptr;
}

} // namespace

ChargingConfigurationPatch::ChargingConfigurationPatch(const QVariantMap &given)
{
    const QMetaObject &metaObject = ChargingConfiguration::staticMetaObject;
    for (int i = 0; i < metaObject.propertyCount() && m_error.isEmpty(); ++i) {
        const QMetaProperty property = metaObject.property(i);
        const QString key = QString::fromLatin1(property.name());
        const QVariant value = given.value(key);
        if (isNull(value)) {
            // Optional keys are the USER properties; the others must be given.
            if (!property.isUser())
                m_error = QStringLiteral("\"%1\" is required").arg(key);
            else if (given.contains(key))
                m_clearedKeys.insert(key);
            continue;
        }
        m_values.insert(key, value);
    }
}

QString ChargingConfigurationPatch::error() const
{
    return m_error;
}

ThingId ChargingConfigurationPatch::evChargerId() const
{
    return ThingId(QUuid(m_values.value(QStringLiteral("evChargerId")).toString()));
}

ChargingConfiguration ChargingConfigurationPatch::appliedTo(
    const ChargingConfiguration &stored) const
{
    const ChargingConfiguration given = JsonHandler::unpack<ChargingConfiguration>(m_values);
    const ChargingConfiguration defaults(stored.evChargerId());
    ChargingConfiguration merged = stored;
    const QMetaObject &metaObject = ChargingConfiguration::staticMetaObject;
    for (int i = 0; i < metaObject.propertyCount(); ++i) {
        const QMetaProperty property = metaObject.property(i);
        const QString key = QString::fromLatin1(property.name());
        if (m_values.contains(key))
            property.writeOnGadget(&merged, property.readOnGadget(&given));
        else if (m_clearedKeys.contains(key))
            property.writeOnGadget(&merged, property.readOnGadget(&defaults));
    }
    return merged;
}
