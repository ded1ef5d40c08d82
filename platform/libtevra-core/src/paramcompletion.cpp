#include "paramcompletion.h"

#include <tevra/thingutils.h>

#include <QDebug>

namespace tevraserver {

ParamCompletion::ParamCompletion(const ParamTypes &paramTypes)
    : m_paramTypes(paramTypes)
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
        bool ok = false;
        const QVariant value = ThingUtils::convertValue(param.value(), paramType.type(), &ok);
        if (!ok) {
            QString valueText;
            QDebug(&valueText).nospace() << param.value();
            m_errorMessage = QStringLiteral("The value %1 does not fit the param %2")
                                 .arg(valueText, paramType.name());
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

} // namespace tevraserver
