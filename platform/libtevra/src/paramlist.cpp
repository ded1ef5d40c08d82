/*
 * A QList of Param that is searched by param type id with a linear scan. Lookups and updates act
 * on the first entry with a given id, and the debug output lists the entries in their order.
 */
#include "tevra/paramlist.h"

ParamList::ParamList(const QList<Param> &other)
    : QList<Param>(other)
{ }

ParamList::ParamList(std::initializer_list<Param> params)
    : QList<Param>(params)
{ }

bool ParamList::hasParam(const ParamTypeId &paramTypeId) const
{
    for (const Param &param : *this) {
        if (param.paramTypeId() == paramTypeId)
            return true;
    }
    return false;
}

QVariant ParamList::paramValue(const ParamTypeId &paramTypeId) const
{
    for (const Param &param : *this) {
        if (param.paramTypeId() == paramTypeId)
            return param.value();
    }
    // A miss gives an invalid QVariant, which looks the same as a stored invalid value; hasParam()
    // tells the two apart.
    return QVariant();
}

// Changes only the first match and appends when there is none, so repeated calls with one id never
// add a second entry.
void ParamList::setParamValue(const ParamTypeId &paramTypeId, const QVariant &value)
{
    for (Param &param : *this) {
        if (param.paramTypeId() == paramTypeId) {
            param.setValue(value);
            return;
        }
    }
    append(Param(paramTypeId, value));
}

QDebug operator<<(QDebug debug, const ParamList &params)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ParamList(";
    for (int i = 0; i < params.count(); ++i)
        debug << (i > 0 ? ", " : "") << params.at(i);
    debug << ')';
    return debug;
}
