#ifndef INITEXT_H
#define INITEXT_H

#include <QByteArray>
#include <QSet>
#include <QString>

// What the text of an INI file tells without parsing it. QSettings writes one
// line for each key ("key=value", a line break in a value escaped), group
// headers in brackets and blank lines between groups, each line ending in a
// line feed; a write that the disk cut short lacks an end of that.
class IniText
{
public:
    explicit IniText(const QByteArray &content);
    // The text of a file; empty where it cannot be read.
    static IniText of(const QString &fileName);

    // Whether the text ends with a whole line, or is empty.
    bool endsWithWholeLine() const;
    // The lines that are neither blank nor a group header nor a comment (";").
    int keyLineCount() const;
    // Each key line's key, after the group header above it ("[group]/key"),
    // as the file spells it; below "[General]" or no header, after "/".
    QSet<QByteArray> keys() const;

private:
    template<typename Visit>
    void forEachKeyLine(Visit visit) const;

    const QByteArray m_content;
};

#endif // INITEXT_H
