#ifndef STOREDVALUEWARNINGS_H
#define STOREDVALUEWARNINGS_H

#include "storedfilestate.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>

// Remembers which stored values were warned about, for as long as their file
// stays as it was then (StoredFileState). A damaged value is read again at
// every user action or plug-in that needs it; its warning says nothing new
// until the file changes, and a change may be the user's mending of it.
class StoredValueWarnings
{
public:
    // Whether the text stored under the key (its path from the file's root)
    // has not been warned about since the file took its present state; from
    // now on it has been.
    static bool isFirst(const QString &fileName, const QString &keyPath, const QString &storedText);

private:
    struct Warned
    {
        StoredFileState state;
        QSet<QPair<QString, QString>> values; // key path, stored text
    };

    static QHash<QString, Warned> &warned();
};

#endif // STOREDVALUEWARNINGS_H
