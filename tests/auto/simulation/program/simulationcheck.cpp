/*
 * Hands a helper's check to QTest::qVerify with its message as the description, passing none when
 * the message is empty.
 */
#include "simulationcheck.h"

#include <QTest>

bool simulationCheck(bool condition, const char *statement, const QString &message,
                     const char *file, int line)
{
    const QByteArray description = message.toLocal8Bit();
    return QTest::qVerify(condition, statement,
                          description.isEmpty() ? nullptr : description.constData(), file, line);
}
