#ifndef WRITTENFILECHECK_H
#define WRITTENFILECHECK_H

#include <QHash>
#include <QSettings>

// Tells whether a settings file on disk holds what the settings objects on it
// hold, right after one of them wrote it: Qt 5.15 writes through a QSaveFile
// that, when the disk is full, replaces the file with an empty or cut one and
// reports no error.
class WrittenFileCheck
{
public:
    // Compares every key and value of `meant`, a settings object on the file
    // outside any group, with the file as a reader of its own parses it.
    static bool holds(const QSettings &meant);

private:
    static bool holdsUnder(const QString &name, const QSettings &meant);
    // Each key in the form Qt writes it, with the key that reads its value.
    static QHash<QString, QString> keysAsWritten(const QSettings &settings);
    static bool sameStored(const QVariant &meant, const QVariant &stored);
    static QByteArray streamed(const QVariant &value);
};

#endif // WRITTENFILECHECK_H
