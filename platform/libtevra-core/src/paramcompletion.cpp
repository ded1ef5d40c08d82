/*
 * complete() builds the full param list in two passes. The first pass checks and converts each
 * given param, and the second appends the default of each declared param that was not given, in
 * declaration order. ValuesAsSent adds checks on strict types, null values, bounds and allowed
 * values, and these apply both to given values and to defaults that are filled in. The first
 * failure stops the call and leaves its message in errorMessage(), while params() keeps what was
 * built up to that point.
 */
#include "paramcompletion.h"

#include "valuetypecheck.h"

#include <tevra/thingutils.h>

#include <QDebug>

#include <algorithm>

namespace tevraserver {

static QString valueText(const QVariant &value)
{
    QString text;
    // The value is shown as QDebug prints it, with its type included.
    QDebug(&text).nospace() << value;
    return text;
}

static bool isNull(const QVariant &value)
{
    return !value.isValid() || value.userType() == QMetaType::Nullptr;
}

// Both of the declared type: QVariant compares those exactly, except
// floating-point numbers, which it compares fuzzily.
static bool isAllowed(const QVariant &value, const QVariantList &allowedValues)
{
    const bool floatingPoint
        = value.userType() == QMetaType::Double || value.userType() == QMetaType::Float;
    return std::any_of(allowedValues.cbegin(), allowedValues.cend(),
                       [&value, floatingPoint](const QVariant &allowed) {
                           return floatingPoint ? allowed.toDouble() == value.toDouble()
                                                : allowed == value;
                       });
}

ParamCompletion::ParamCompletion(const ParamTypes &paramTypes, ValueCheck valueCheck)
    : m_paramTypes(paramTypes)
    , m_valueCheck(valueCheck)
{ }

Thing::ThingError ParamCompletion::complete(const ParamList &given)
{
    // The list is rebuilt on every call. An error return stops partway through, leaving a partial
    // list.
    m_params.clear();
    for (const Param &param : given) {
        const ParamType paramType = m_paramTypes.findById(param.paramTypeId());
        if (!paramType.isValid()) {
            m_errorMessage = QStringLiteral("Unknown param %1").arg(param.paramTypeId().toString());
            return Thing::ThingErrorInvalidParameter;
        }
        // Under ValuesAsSent the type is checked on the value as sent, before conversion. Under
        // ConvertValues only the conversion decides.
        if (m_valueCheck == ValuesAsSent && refuses(typeMismatch(param.value(), paramType)))
            return Thing::ThingErrorInvalidParameter;
        bool ok = false;
        const QVariant value = ThingUtils::convertValue(param.value(), paramType.type(), &ok);
        if (!ok) {
            m_errorMessage = QStringLiteral("The value %1 does not fit the param %2")
                                 .arg(valueText(param.value()), paramType.name());
            return Thing::ThingErrorInvalidParameter;
        }
        // Bounds and allowed values are checked on the converted value, so they compare values of
        // the declared type.
        if (m_valueCheck == ValuesAsSent && refuses(declarationMismatch(value, paramType, false)))
            return Thing::ThingErrorInvalidParameter;
        m_params.setParamValue(paramType.id(), value);
    }
    for (const ParamType &paramType : qAsConst(m_paramTypes)) {
        if (m_params.hasParam(paramType.id()))
            continue;
        // A declaration without a default fills in the empty value of its
        // type, which its own bounds or allowed values may refuse.
        if (m_valueCheck == ValuesAsSent
            && refuses(declarationMismatch(paramType.defaultValue(), paramType, true)))
            return Thing::ThingErrorInvalidParameter;
        m_params.append(Param(paramType.id(), paramType.defaultValue()));
    }
    return Thing::ThingErrorNoError;
}

ParamList ParamCompletion::params() const
{
    return m_params;
}

QString ParamCompletion::errorMessage() const
{
    return m_errorMessage;
}

bool ParamCompletion::refuses(const QString &mismatch)
{
    // A passing check stores its empty string too, which clears any earlier message.
    m_errorMessage = mismatch;
    return !mismatch.isEmpty();
}

QString ParamCompletion::typeMismatch(const QVariant &value, const ParamType &paramType)
{
    // Null is tested before the type check, so a null value gets this message rather than the type
    // mismatch.
    if (isNull(value))
        return QStringLiteral("The param %1 is null, which is no value of its type %2")
            .arg(paramType.name(), QString::fromLatin1(QMetaType::typeName(paramType.type())));
    if (!ValueTypeCheck::fits(value, paramType.type()))
        return QStringLiteral("The value %1 is not of the type %2 of the param %3")
            .arg(valueText(value), QString::fromLatin1(QMetaType::typeName(paramType.type())),
                 paramType.name());
    return QString();
}

QString ParamCompletion::declarationMismatch(const QVariant &value, const ParamType &paramType,
                                             bool filledIn)
{
    QString problem;
    // Bounds are compared as doubles, and only the first problem is reported: the minimum, then
    // the maximum, then the allowed values. Example: with minimum 1, maximum 10 and value 0, the
    // problem is "is below the minimum 1".
    if (paramType.minValue().isValid() && value.toDouble() < paramType.minValue().toDouble())
        problem = QStringLiteral("is below the minimum %1").arg(paramType.minValue().toString());
    else if (paramType.maxValue().isValid() && value.toDouble() > paramType.maxValue().toDouble())
        problem = QStringLiteral("is above the maximum %1").arg(paramType.maxValue().toString());
    else if (!paramType.allowedValues().isEmpty() && !isAllowed(value, paramType.allowedValues()))
        problem = QStringLiteral("is none of the allowed values %1")
                      .arg(QVariant(paramType.allowedValues()).toStringList().join(", "));
    if (problem.isEmpty())
        return QString();
    // Left out, a param takes its declared default, or the empty value of its
    // type where it declares none.
    const QString whose = filledIn ? QStringLiteral("that the param %1 takes when left out")
                                   : QStringLiteral("of the param %1");
    // Example: "The value <value> that the param port takes when left out is above the maximum
    // 10".
    return QStringLiteral("The value %1 %2 %3")
        .arg(valueText(value), whose.arg(paramType.name()), problem);
}

} // namespace tevraserver
