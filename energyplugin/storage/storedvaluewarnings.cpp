/*
 * Keeps, per file name, the key path and stored text pairs already warned about, emptying that set
 * whenever the file's StoredFileState differs from the one recorded with it.
 */
#include "storedvaluewarnings.h"

bool StoredValueWarnings::isFirst(const QString &fileName, const QString &keyPath,
                                  const QString &storedText)
{
    Warned &file = warned()[fileName];
    const StoredFileState state = StoredFileState::of(fileName);
    if (file.state != state)
        file = Warned {state, {}};
    const QPair<QString, QString> value(keyPath, storedText);
    if (file.values.contains(value))
        return false;
    file.values.insert(value);
    return true;
}

QHash<QString, StoredValueWarnings::Warned> &StoredValueWarnings::warned()
{
    static QHash<QString, Warned> warned;
    return warned;
}
