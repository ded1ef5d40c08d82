#ifndef TEVRA_PARAMLIST_H
#define TEVRA_PARAMLIST_H

#include "param.h"

#include <QList>

// Params in the order they were given.
class ParamList : public QList<Param>
{
public:
    ParamList() = default;
    ParamList(const QList<Param> &other);
    ParamList(std::initializer_list<Param> params);

    bool hasParam(const ParamTypeId &paramTypeId) const;
    // The value of the first param of that type; invalid when absent.
    QVariant paramValue(const ParamTypeId &paramTypeId) const;
    // Replaces the value of the first param of that type, or appends one.
    void setParamValue(const ParamTypeId &paramTypeId, const QVariant &value);
};
Q_DECLARE_METATYPE(ParamList)

QDebug operator<<(QDebug debug, const ParamList &params);

#endif // TEVRA_PARAMLIST_H
