/*
 * Pairs a value with the id of the param type it belongs to; Q_DECLARE_METATYPE lets a Param
 * travel inside a QVariant.
 */
#ifndef TEVRA_PARAM_H
#define TEVRA_PARAM_H

#include "typeduuid.h"

#include <QDebug>
#include <QVariant>

// One value of a thing param, setting or action param.
class Param
{
public:
    // With both arguments left out, the Param has a null id and an invalid value.
    Param(const ParamTypeId &paramTypeId = ParamTypeId(), const QVariant &value = QVariant());

    ParamTypeId paramTypeId() const;
    void setParamTypeId(const ParamTypeId &paramTypeId);

    QVariant value() const;
    void setValue(const QVariant &value);

    bool operator==(const Param &other) const;
    bool operator!=(const Param &other) const { return !(*this == other); }

private:
    ParamTypeId m_paramTypeId;
    QVariant m_value;
};
Q_DECLARE_METATYPE(Param)

QDebug operator<<(QDebug debug, const Param &param);

#endif // TEVRA_PARAM_H
