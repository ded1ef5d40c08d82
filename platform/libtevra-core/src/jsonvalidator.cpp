/*
 * Checks params against a schema and returns the first mismatch as a message that names its path,
 * or an empty string when everything fits. validateMap walks the schema's keys, so keys in the
 * params that the schema lacks are never looked at. validateValue sends a one-element list type to
 * a check of each element, a "$ref:" name to validateReference, and anything else to
 * validateBasicType. validateReference looks the name up in the enums first and then in the
 * objects, and for object schemas it recurses back through validateMap or validateValue.
 */
#include "jsonvalidator.h"

#include "valuetypecheck.h"

#include <tevra/jsonhandler.h>

#include <QMetaEnum>
#include <QUuid>

namespace tevraserver {

static bool isJsonNull(const QVariant &value)
{
    return !value.isValid() || value.userType() == QMetaType::Nullptr;
}

static QString joinPath(const QString &path, const QString &key)
{
    // Example: "" and "port" give "port"; "thing" and "port" give "thing.port". List elements
    // append "[i]" instead.
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

JsonValidator::JsonValidator(const QVariantMap &enums, const QVariantMap &objects)
    : m_enums(enums)
    , m_objects(objects)
{ }

QString JsonValidator::validateParams(const QVariantMap &params, const QVariantMap &schema) const
{
    return validateMap(params, schema, QString());
}

QString JsonValidator::validateMap(const QVariantMap &map, const QVariantMap &schema,
                                   const QString &path) const
{
    for (auto it = schema.constBegin(); it != schema.constEnd(); ++it) {
        // Each schema key yields both the name looked up in the params and whether that name may
        // be left out.
        const QString key = JsonHandler::keyName(it.key());
        const bool optional = JsonHandler::isOptionalKey(it.key());
        const QString keyPath = joinPath(path, key);
        if (!map.contains(key)) {
            if (optional)
                continue;
            return QStringLiteral("Missing required key \"%1\"").arg(keyPath);
        }
        const QVariant value = map.value(key);
        // An optional key that is sent as null counts as left out.
        if (optional && isJsonNull(value))
            continue;
        const QString error = validateValue(value, it.value(), keyPath);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

QString JsonValidator::validateValue(const QVariant &value, const QVariant &type,
                                     const QString &path) const
{
    if (type.userType() == QMetaType::QVariantList) {
        const QVariantList elementTypes = type.toList();
        // A list type must name exactly one element type, and every element is checked against it.
        if (elementTypes.count() != 1)
            return QStringLiteral("Malformed list type in the schema of \"%1\"").arg(path);
        if (value.userType() != QMetaType::QVariantList)
            return QStringLiteral("\"%1\" must be a list").arg(path);
        const QVariantList elements = value.toList();
        for (int i = 0; i < elements.count(); ++i) {
            const QString error = validateValue(elements.at(i), elementTypes.first(),
                                                QStringLiteral("%1[%2]").arg(path).arg(i));
            if (!error.isEmpty())
                return error;
        }
        return QString();
    }
    const QString typeName = type.toString();
    if (typeName.startsWith(QLatin1String("$ref:")))
        return validateReference(value, typeName.mid(5), path);
    return validateBasicType(value, typeName, path);
}

QString JsonValidator::validateReference(const QVariant &value, const QString &name,
                                         const QString &path) const
{
    // Enums are looked up before objects, so a name found in both resolves as an enum. An enum
    // value must be a string that is one of the enum's keys.
    if (m_enums.contains(name)) {
        const QStringList keys = m_enums.value(name).toStringList();
        if (value.userType() != QMetaType::QString || !keys.contains(value.toString()))
            return QStringLiteral("\"%1\": %2 is not a key of the enum %3")
                .arg(path, value.toString(), name);
        return QString();
    }
    if (m_objects.contains(name)) {
        const QVariant schema = m_objects.value(name);
        // An object entry may itself be a list type, which then applies to the value directly.
        if (schema.userType() == QMetaType::QVariantList)
            return validateValue(value, schema, path);
        if (value.userType() != QMetaType::QVariantMap)
            return QStringLiteral("\"%1\" must be an object of type %2").arg(path, name);
        return validateMap(value.toMap(), schema.toMap(), path);
    }
    return QStringLiteral("\"%1\" refers to the unknown type %2").arg(path, name);
}

QString JsonValidator::validateBasicType(const QVariant &value, const QString &typeName,
                                         const QString &path) const
{
    bool known = false;
    // The cast below for Bool through String takes these enum values to be the matching QMetaType
    // ids.
    const int basicType = QMetaEnum::fromType<JsonHandler::BasicType>().keyToValue(
        typeName.toLatin1().constData(), &known);
    if (!known)
        return QStringLiteral("\"%1\" has the unknown type %2").arg(path, typeName);

    bool fits = false;
    switch (static_cast<JsonHandler::BasicType>(basicType)) {
    case JsonHandler::Bool:
    case JsonHandler::Int:
    case JsonHandler::Uint:
    case JsonHandler::Double:
    case JsonHandler::String:
        fits = ValueTypeCheck::fits(value, static_cast<QMetaType::Type>(basicType));
        break;
    case JsonHandler::Uuid: {
        const QString text = value.toString();
        // Only a text that spells the null id may parse to it.
        fits = value.userType() == QMetaType::QString
            && (!QUuid(text).isNull() || QUuid(text).toString(QUuid::WithoutBraces) == text
                || QUuid(text).toString() == text);
        break;
    }
    case JsonHandler::Object:
        fits = value.userType() == QMetaType::QVariantMap;
        break;
    case JsonHandler::Variant:
        // Variant accepts any value, null included.
        fits = true;
        break;
    }
    if (!fits)
        return QStringLiteral("\"%1\" must be of type %2").arg(path, typeName);
    return QString();
}

} // namespace tevraserver
