/*
 * Holds a file's raw bytes and answers two questions about them: whether the last line is
 * complete, and how many key lines there are.
 */
#include "initext.h"

#include <QFile>

IniText::IniText(const QByteArray &content)
    : m_content(content)
{ }

IniText IniText::of(const QString &fileName)
{
    QFile file(fileName);
    return IniText(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

bool IniText::endsWithWholeLine() const
{
    return m_content.isEmpty() || m_content.endsWith('\n');
}

int IniText::keyLineCount() const
{
    const char *const data = m_content.constData();
    int count = 0;
    int start = 0;
    while (start < m_content.size()) {
        int end = m_content.indexOf('\n', start);
        if (end < 0)
            end = m_content.size();
        int first = start;
        // A carriage return is skipped as a blank, so a CRLF blank line does not count as a key.
        while (first < end && (data[first] == ' ' || data[first] == '\t' || data[first] == '\r'))
            ++first;
        if (first < end && data[first] != '[' && data[first] != ';')
            ++count;
        start = end + 1;
    }
    return count;
}
