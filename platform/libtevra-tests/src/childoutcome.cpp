/*
 * Judges a test's child process from its standard error and from how it exited: sanitizer reports
 * are checked first, then the exit.
 */
#include "tevratests/childoutcome.h"

#include <QProcess>

QString ChildOutcome::problemOf(const QProcess &child, const QByteArray &errors, End end)
{
    // This check runs before the end is looked at, so a sanitizer report fails even a child that
    // the test killed.
    for (const char *report :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        if (errors.contains(report))
            return QStringLiteral("%1 reported a sanitizer error:\n%2")
                .arg(child.program(), QString::fromLocal8Bit(errors));
    }
    // A child the test killed passes with any exit status, including a crash.
    if (end == End::KilledByTest
        || (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0))
        return QString();
    return QStringLiteral("%1 ended with %2 %3:\n%4")
        .arg(child.program(),
             child.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit code")
                                                        : QStringLiteral("signal"),
             QString::number(child.exitCode()), QString::fromLocal8Bit(errors));
}
