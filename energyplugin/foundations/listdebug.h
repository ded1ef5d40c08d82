#ifndef LISTDEBUG_H
#define LISTDEBUG_H

#include <QDebug>

// Writes a list as a title line with its size, then one indexed line per element:
//   Title(2)
//    - 0 -> element
//    - 1 -> element
template<typename List>
QDebug writeIndexedList(QDebug debug, const char *title, const List &list)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << title << "(" << list.count() << ")\n";
    for (int i = 0; i < list.count(); ++i)
        debug << " - " << i << " -> " << list.at(i) << "\n";
    return debug;
}

#endif // LISTDEBUG_H
