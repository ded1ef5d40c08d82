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
    int count = 0;
    forEachKeyLine([&count](const QByteArray &, int, int) { ++count; });
    return count;
}

QSet<QByteArray> IniText::keys() const
{
    QSet<QByteArray> keys;
    forEachKeyLine([&](const QByteArray &header, int start, int end) {
        const int equals = m_content.indexOf('=', start);
        const int keyEnd = equals >= 0 && equals < end ? equals : end;
        keys.insert(header + '/' + m_content.mid(start, keyEnd - start).trimmed());
    });
    return keys;
}

// Calls visit(group header, start, end) for every key line, its bounds
// without the line break.
template<typename Visit>
void IniText::forEachKeyLine(Visit visit) const
{
    QByteArray header;
    const char *const data = m_content.constData();
    int start = 0;
    while (start < m_content.size()) {
        int end = m_content.indexOf('\n', start);
        if (end < 0)
            end = m_content.size();
        int first = start;
        while (first < end && (data[first] == ' ' || data[first] == '\t' || data[first] == '\r'))
            ++first;
        if (first < end && data[first] == '[') {
            header = m_content.mid(first, end - first).trimmed();
            if (header == "[General]")
                header.clear();
        } else if (first < end && data[first] != ';') {
            visit(header, first, end);
        }
        start = end + 1;
    }
}
