#ifndef TEVRA_STATETYPE_H
#define TEVRA_STATETYPE_H

#include "typeduuid.h"
#include "valuedeclaration.h"

#include <QVariantList>

// Declaration of a thing state. A default constructed StateType (null id,
// empty name) stands for "not found".
class StateType : public ValueDeclaration<StateTypeId>
{
public:
    using ValueDeclaration<StateTypeId>::ValueDeclaration;

    QVariantList possibleValues() const;
    void setPossibleValues(const QVariantList &possibleValues);

    // 0 when the declaration gives no step size.
    double stepSize() const;
    void setStepSize(double stepSize);

    // True when the declaration's "writable" is the JSON boolean true; such a
    // state comes with an action type of the same name and id.
    bool writable() const;
    void setWritable(bool writable);

    QString displayNameAction() const;
    void setDisplayNameAction(const QString &displayNameAction);

    // Whether the value should survive a restart (true unless declared false).
    bool cached() const;
    void setCached(bool cached);

private:
    QVariantList m_possibleValues;
    double m_stepSize = 0;
    bool m_writable = false;
    QString m_displayNameAction;
    bool m_cached = true;
};
Q_DECLARE_METATYPE(StateType)

#endif // TEVRA_STATETYPE_H
