#ifndef TEVRA_VALUEDECLARATION_H
#define TEVRA_VALUEDECLARATION_H

#include <QMetaType>
#include <QString>
#include <QVariant>

// What param types and state types have in common: an identified, named,
// typed value with a default, optional bounds and a unit. A default
// constructed declaration (null id, empty name, QMetaType::UnknownType) stands
// for "not found".
template<typename Id>
class ValueDeclaration
{
public:
    ValueDeclaration() = default;
    ValueDeclaration(const Id &id, const QString &name, QMetaType::Type type,
                     const QVariant &defaultValue = QVariant())
        : m_id(id)
        , m_name(name)
        , m_type(type)
        , m_defaultValue(defaultValue)
    { }

    Id id() const { return m_id; }
    const QString &name() const { return m_name; }

    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &displayName) { m_displayName = displayName; }

    QMetaType::Type type() const { return m_type; }
    void setType(QMetaType::Type type) { m_type = type; }

    QVariant defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QVariant &defaultValue) { m_defaultValue = defaultValue; }

    // Invalid when the declaration gives no bound.
    QVariant minValue() const { return m_minValue; }
    void setMinValue(const QVariant &minValue) { m_minValue = minValue; }
    QVariant maxValue() const { return m_maxValue; }
    void setMaxValue(const QVariant &maxValue) { m_maxValue = maxValue; }

    // Unit name as declared ("Volt", "Ampere", "Watt", "KiloWattHour", "Percentage"); empty when
    // none.
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit) { m_unit = unit; }

    bool isValid() const
    {
        return !m_id.isNull() && !m_name.isEmpty() && m_type != QMetaType::UnknownType;
    }

private:
    Id m_id;
    QString m_name;
    QString m_displayName;
    QMetaType::Type m_type = QMetaType::UnknownType;
    QVariant m_defaultValue;
    QVariant m_minValue;
    QVariant m_maxValue;
    QString m_unit;
};

#endif // TEVRA_VALUEDECLARATION_H
