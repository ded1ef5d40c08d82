#ifndef WRITTENFILECHECK_H
#define WRITTENFILECHECK_H

#include <QSettings>

// Tells whether a settings file on disk is all that QSettings wrote to it,
// right after one of the energy plug-in's writes, while no other writer of
// the plug-in can change it: Qt 5.15 writes through a QSaveFile that, when the
// disk is full, puts the part of it that reached the disk in the file's place
// and reports no error. Qt writes one line for each key ("key=value", a line
// break in a value escaped), group headers in brackets and blank lines between
// groups, each line ending in a line feed; so such a part either ends within a
// line or lacks a key's line.
class WrittenFileCheck
{
public:
    // `written` is a settings object on the file outside any group: after the
    // write it holds what Qt wrote.
    static bool holds(const QSettings &written);

private:
    // The lines that are neither blank nor a group header nor a comment (";").
    static int keyLineCount(const QByteArray &content);
    static int lineCountOf(const QStringList &keys);
};

#endif // WRITTENFILECHECK_H
