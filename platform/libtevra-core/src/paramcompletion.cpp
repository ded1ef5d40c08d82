#include "paramcompletion.h"

#include "valuetypecheck.h"

#include <tevra/thingutils.h>

#include <QDebug>

namespace tevraserver {

static QString valueText(const QVariant &value)
{
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}

static bool isNull(const QVariant &value)
{
    return !value.isValid() || value.userType() == QMetaType::Nullptr;
}

ParamCompletion::ParamCompletion(const ParamTypes &paramTypes, ValueCheck valueCheck)
    : m_paramTypes(paramTypes)
    , m_valueCheck(valueCheck)
{ }

Thing::ThingError ParamCompletion::complete(const ParamList &given)
{
    m_params.clear();
    for (const Param &param : given) {
        const ParamType paramType = m_paramTypes.findById(param.paramTypeId());
        if (!paramType.isValid()) {
            m_errorMessage = QStringLiteral("Unknown param %1").arg(param.paramTypeId().toString());
            return Thing::ThingErrorInvalidParameter;
        }
        if (m_valueCheck == ValuesAsSent) {
            if (isNull(param.value()))
                continue;
            m_errorMessage = checkAsSent(param.value(), paramType);
            if (!m_errorMessage.isEmpty())
                return Thing::ThingErrorInvalidParameter;
        }
        bool ok = false;
        const QVariant value = ThingUtils::convertValue(param.value(), paramType.type(), &ok);
        if (!ok) {
            m_errorMessage = QStringLiteral("The value %1 does not fit the param %2")
                                 .arg(valueText(param.value()), paramType.name());
            return Thing::ThingErrorInvalidParameter;
        }
        m_params.setParamValue(paramType.id(), value);
    }
    for (const ParamType &paramType : qAsConst(m_paramTypes)) {
        if (!m_params.hasParam(paramType.id()))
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

QString ParamCompletion::checkAsSent(const QVariant &value, const ParamType &paramType)
{
    if (!ValueTypeCheck::fits(value, paramType.type()))
        return QStringLiteral("The value %1 is not of the type %2 of the param %3")
            .arg(valueText(value), QString::fromLatin1(QMetaType::typeName(paramType.type())),
                 paramType.name());
    const bool belowMinimum
        = paramType.minValue().isValid() && value.toDouble() < paramType.minValue().toDouble();
    const bool aboveMaximum
        = paramType.maxValue().isValid() && value.toDouble() > paramType.maxValue().toDouble();
    if (belowMinimum || aboveMaximum)
        return QStringLiteral("The value %1 is outside the range %2 to %3 of the param %4")
            .arg(valueText(value), paramType.minValue().toString(), paramType.maxValue().toString(),
                 paramType.name());
    return QString();
}

} // namespace tevraserver
