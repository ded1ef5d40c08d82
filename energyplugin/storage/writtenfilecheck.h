#ifndef WRITTENFILECHECK_H
#define WRITTENFILECHECK_H

#include <QSettings>

// Tells whether a settings file on disk is all that QSettings wrote to it,
// right after one of the energy plug-in's writes, while no other writer of
// the plug-in can change it: Qt 5.15 writes through a QSaveFile that, when the
// disk is full, replaces the file with the part of it that reached the disk
// and reports no error. Qt writes one line for each key, and the last line of
// its text is a key's, so such a part either ends within a line or lacks a
// key's line.
class WrittenFileCheck
{
public:
    // `written` is a settings object on the file outside any group: after the
    // write it holds what Qt wrote.
    static bool holds(const QSettings &written);

private:
    static int lineCountOf(const QStringList &keys);
};

#endif // WRITTENFILECHECK_H
