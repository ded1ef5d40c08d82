#ifndef ENDEDPROCESS_H
#define ENDEDPROCESS_H

#include <QtGlobal>

// The id of a child that has ended and been reaped, which no process has now:
// the system hands ids out in turn and comes back to it only after all the
// others. A fixed id may be a running process's, where ids go into millions.
class EndedProcess
{
public:
    // 0 where no child could be started.
    static qint64 id();
};

#endif // ENDEDPROCESS_H
