/*
 * Starts the `true` command, notes its id and returns it once the process has finished.
 */
#include "tevratests/endedprocess.h"

#include <QProcess>

qint64 EndedProcess::id()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    if (!ended.waitForStarted())
        return 0;
    const qint64 id = ended.processId();
    return ended.waitForFinished() ? id : 0;
}
