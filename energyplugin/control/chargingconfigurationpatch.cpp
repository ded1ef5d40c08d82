/*
 * Checks the dictionary a JSON-RPC client sends for one charging configuration against the
 * properties of ChargingConfiguration's static meta-object, then lays the accepted keys over a
 * stored configuration. The constructor walks the properties once. It sorts each key into the
 * given values or into the keys cleared by an explicit null, and it stops at the first error.
 * error() and evChargerId() read that result. appliedTo() then writes the merged configuration
 * property by property through the gadget's meta-properties. Keys that name no property are never
 * looked at, so they vanish without an error.
 */
#include "chargingconfigurationpatch.h"

#include <tevra/jsonhandler.h>
#include <tevra/jsonnumbers.h>

#include <limits>

namespace {

// The D-Bus interface carries the end time as ISO text, whose years have
// four digits.
const qint64 latestEndDateTime
    = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();

// A key that is left out reads back from QVariantMap::value as an invalid variant, while a JSON
// null arrives as a variant of type Nullptr; both count as null here.
bool isNull(const QVariant &value)
{
    return !value.isValid() || value.userType() == QMetaType::Nullptr;
}

bool isUuidText(const QVariant &value)
{
    if (value.userType() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    const QUuid uuid(text);
    return !uuid.isNull() || text == uuid.toString() || text == uuid.toString(QUuid::WithoutBraces);
}

// Every element must be a whole number within int's range, checked before any conversion; an empty
// list passes.
bool isListOfInts(const QVariant &value)
{
    if (value.userType() != QMetaType::QVariantList)
        return false;
    for (const QVariant &element : value.toList()) {
        if (!JsonNumbers::isWholeNumberIn(element, std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max()))
            return false;
    }
    return true;
}

// Renders the variant as QDebug prints it, without added spaces, so the error text shows the value
// and its type.
QString valueText(const QVariant &value)
{
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}

} // namespace

ChargingConfigurationPatch::ChargingConfigurationPatch(const QVariantMap &given)
{
    const QMetaObject &metaObject = ChargingConfiguration::staticMetaObject;
    // The loop stops at the first refused key, so error() names only that one key even when
    // several are wrong.
    for (int i = 0; i < metaObject.propertyCount() && m_error.isEmpty(); ++i) {
        const QMetaProperty property = metaObject.property(i);
        const QString key = QString::fromLatin1(property.name());
        const QVariant value = given.value(key);
        // A null on a required key is an error; a null on an optional key is recorded only when
        // the key was actually present.
        if (isNull(value)) {
            // Optional keys are the USER properties; the others must be given.
            if (!property.isUser())
                m_error = QStringLiteral("\"%1\" is required").arg(key);
            else if (given.contains(key))
                m_clearedKeys.insert(key);
            continue;
        }
        if (!fits(property, value))
            m_error = QStringLiteral("\"%1\" cannot be %2").arg(key, valueText(value));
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
    // Only the accepted keys are unpacked, so given holds type defaults for every other property,
    // but those are never copied.
    const ChargingConfiguration given = JsonHandler::unpack<ChargingConfiguration>(m_values);
    // A fresh configuration for the same charger supplies the values that cleared keys fall back
    // to.
    const ChargingConfiguration defaults(stored.evChargerId());
    ChargingConfiguration merged = stored;
    const QMetaObject &metaObject = ChargingConfiguration::staticMetaObject;
    for (int i = 0; i < metaObject.propertyCount(); ++i) {
        const QMetaProperty property = metaObject.property(i);
        const QString key = QString::fromLatin1(property.name());
        // A given value wins over a clear, and keys in neither set keep the stored value; a patch
        // with only evChargerId and chargingMode changes just the mode.
        if (m_values.contains(key))
            property.writeOnGadget(&merged, property.readOnGadget(&given));
        else if (m_clearedKeys.contains(key))
            property.writeOnGadget(&merged, property.readOnGadget(&defaults));
    }
    return merged;
}

bool ChargingConfigurationPatch::fits(const QMetaProperty &property, const QVariant &value)
{
    // Enumerations must come as the key's name in text; a number is refused even when it matches a
    // valid value.
    if (property.isEnumType()) {
        if (value.userType() != QMetaType::QString)
            return false;
        bool isKey = false;
        property.enumerator().keyToValue(value.toString().toLatin1().constData(), &isKey);
        return isKey;
    }
    // QList<int>'s type id is known only at run time, so it cannot be a case label in the switch
    // below.
    if (property.userType() == qMetaTypeId<QList<int>>())
        return isListOfInts(value);
    switch (property.userType()) {
    case QMetaType::QUuid:
        return isUuidText(value);
    case QMetaType::QDateTime:
        // End times are accepted as whole seconds since the epoch, from 0 up to latestEndDateTime.
        return JsonNumbers::isWholeNumberIn(value, 0, latestEndDateTime);
    case QMetaType::UInt:
        return JsonNumbers::isWholeNumberIn(value, 0, std::numeric_limits<uint>::max());
    case QMetaType::Bool:
        return value.userType() == QMetaType::Bool;
    // Types not listed here pass unchecked, and their conversion is left to the unpack in
    // appliedTo().
    default:
        return true;
    }
}
