/*
 * Stores a ParamType's allowed values and its input type text exactly as they are given, without
 * checks.
 */
#include "tevra/paramtype.h"

QVariantList ParamType::allowedValues() const
{
    return m_allowedValues;
}

void ParamType::setAllowedValues(const QVariantList &allowedValues)
{
    m_allowedValues = allowedValues;
}

QString ParamType::inputType() const
{
    return m_inputType;
}

void ParamType::setInputType(const QString &inputType)
{
    m_inputType = inputType;
}
