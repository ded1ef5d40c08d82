/*
 * Reads a state type's bounds once and tests or limits values against them. A bound held as an
 * invalid variant is skipped.
 */
#include "declaredrange.h"

#include <QtGlobal>

#include <cmath>

DeclaredRange::DeclaredRange(const StateType &stateType)
    : m_minimum(stateType.minValue())
    , m_maximum(stateType.maxValue())
{ }

bool DeclaredRange::contains(double value) const
{
    // NaN and infinities fail even when no bound is declared, so contains() of infinity is false
    // for an unbounded type.
    return std::isfinite(value) && (!m_minimum.isValid() || value >= m_minimum.toDouble())
        && (!m_maximum.isValid() || value <= m_maximum.toDouble());
}

double DeclaredRange::clamped(double value) const
{
    if (m_minimum.isValid())
        value = qMax(value, m_minimum.toDouble());
    if (m_maximum.isValid())
        value = qMin(value, m_maximum.toDouble());
    return value;
}
