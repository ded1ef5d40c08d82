#ifndef INITEXT_H
#define INITEXT_H

#include <QByteArray>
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

private:
    const QByteArray m_content;
};

#endif // INITEXT_H
