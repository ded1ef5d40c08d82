#ifndef DECLAREDRANGE_H
#define DECLAREDRANGE_H

#include <tevra/statetype.h>

// The range that a state type declares for its values. A bound the type does
// not declare does not limit.
class DeclaredRange
{
public:
    explicit DeclaredRange(const StateType &stateType);

    // Whether the value is a finite number within the range.
    bool contains(double value) const;
    // The value moved into the range; where the bounds cross, the maximum wins.
    double clamped(double value) const;

private:
    QVariant m_minimum;
    QVariant m_maximum;
};

#endif // DECLAREDRANGE_H
