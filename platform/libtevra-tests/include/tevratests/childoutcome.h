#ifndef CHILDOUTCOME_H
#define CHILDOUTCOME_H

#include <QByteArray>
#include <QString>

class QProcess;

// How a child process of a test ended, as the test judges it: a sanitizer's
// report in its error output fails the test whatever else the child did, and
// so does an exit other than a clean one, unless the test stopped it itself.
class ChildOutcome
{
public:
    enum class End { Exits, KilledByTest };

    // Empty where the child ended as it should; else what went wrong, for a
    // failure message. `errors`: all that the child wrote to standard error.
    static QString problemOf(const QProcess &child, const QByteArray &errors, End end = End::Exits);
};

#endif // CHILDOUTCOME_H
