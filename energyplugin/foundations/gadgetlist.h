#ifndef GADGETLIST_H
#define GADGETLIST_H

#include <QList>
#include <QVariant>

// The element access that the control interfaces use to pack and unpack the
// list gadgets through their meta-objects (the invokables get() and put()).

// A copy of the element at index, or an invalid variant outside the list.
template<typename T>
QVariant gadgetListGet(const QList<T> &list, int index)
{
    if (index < 0 || index >= list.count())
        return QVariant();
    return QVariant::fromValue(list.at(index));
}

// Appends exactly one element: the value the variant holds, else the variant
// converted through the meta-type system, else a default-constructed value.
template<typename T>
void gadgetListPut(QList<T> &list, const QVariant &variant)
{
    list.append(variant.value<T>());
}

#endif // GADGETLIST_H
