/*
 * Pairs a parameter type id with a value. Two params are equal only when both the id and the
 * QVariant compare equal.
 */
#include "tevra/param.h"

Param::Param(const ParamTypeId &paramTypeId, const QVariant &value)
    : m_paramTypeId(paramTypeId)
    , m_value(value)
{ }

ParamTypeId Param::paramTypeId() const
{
    return m_paramTypeId;
}

void Param::setParamTypeId(const ParamTypeId &paramTypeId)
{
    m_paramTypeId = paramTypeId;
}

QVariant Param::value() const
{
    return m_value;
}

void Param::setValue(const QVariant &value)
{
    m_value = value;
}

bool Param::operator==(const Param &other) const
{
    return m_paramTypeId == other.m_paramTypeId && m_value == other.m_value;
}

QDebug operator<<(QDebug debug, const Param &param)
{
    // The saver restores the stream's spacing after nospace(), so the caller's later output keeps
    // its own format.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Param(" << param.paramTypeId().toString() << ": " << param.value() << ')';
    return debug;
}
