#ifndef NOMINALPHASEVOLTAGE_H
#define NOMINALPHASEVOLTAGE_H

// Every conversion between a phase current and a power takes this voltage,
// whatever a meter measures, so that limits in A and budgets in W agree.
constexpr double nominalPhaseVoltage = 230.0; // V per phase

#endif // NOMINALPHASEVOLTAGE_H
