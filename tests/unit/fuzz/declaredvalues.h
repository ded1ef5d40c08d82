#ifndef DECLAREDVALUES_H
#define DECLAREDVALUES_H

#include <tevra/paramtype.h>

#include <QVariant>

class FuzzValues;

// Values for the params that thing classes declare (thing params and action
// params), inside and outside their declarations, and the check whether a
// value that a request carried fits its declaration. "port" params only take
// ports of the test's own range, or values that wrap round into it, so that a
// wrong conversion never opens a port another program uses.
class DeclaredValues
{
public:
    DeclaredValues(FuzzValues &values, quint16 firstOwnPort, quint16 lastOwnPort);

    QVariant fitting(const ParamType &declaration);
    QVariant hostile(const ParamType &declaration);

    // Why the value does not fit the declaration; empty when it does.
    static QString mismatch(const ParamType &declaration, const QVariant &value);

private:
    QVariant ownPort();
    QVariant hostilePort();

    FuzzValues &m_values;
    quint16 m_firstOwnPort;
    quint16 m_lastOwnPort;
};

#endif // DECLAREDVALUES_H
