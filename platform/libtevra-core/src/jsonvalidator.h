#ifndef TEVRACORE_JSONVALIDATOR_H
#define TEVRACORE_JSONVALIDATOR_H

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tevraserver {

// Checks JSON-RPC params against a registered schema (JsonHandler notation).
// References ("$ref:Name") resolve over the enums and objects given, which
// are those of every namespace the server serves.
class JsonValidator
{
public:
    JsonValidator(const QVariantMap &enums, const QVariantMap &objects);

    // Empty when the params fit the schema, else what does not fit.
    QString validateParams(const QVariantMap &params, const QVariantMap &schema) const;

private:
    QString validateMap(const QVariantMap &map, const QVariantMap &schema,
                        const QString &path) const;
    QString validateValue(const QVariant &value, const QVariant &type, const QString &path) const;
    QString validateReference(const QVariant &value, const QString &name,
                              const QString &path) const;
    QString validateBasicType(const QVariant &value, const QString &typeName,
                              const QString &path) const;

    QVariantMap m_enums;
    QVariantMap m_objects;
};

} // namespace tevraserver

#endif // TEVRACORE_JSONVALIDATOR_H
