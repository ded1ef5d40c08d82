#ifndef OVERLOADTHROTTLE_H
#define OVERLOADTHROTTLE_H

// The share of a charger's range (from its minimum to its power before the
// overload, all in W) that an overload cut to the reduced power took away:
// 0.0 for no cut, 1.0 for a cut down to the minimum or to nothing.
double overloadThrottle(double minimum, double full, double reduced);

#endif // OVERLOADTHROTTLE_H
