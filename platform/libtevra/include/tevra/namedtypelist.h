#ifndef TEVRA_NAMEDTYPELIST_H
#define TEVRA_NAMEDTYPELIST_H

#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

// A list of declarations (param, state or action types) that are looked up by
// id or by name. Names compare case-sensitively; a miss gives a default
// constructed declaration, whose name is empty.
template<typename T>
class NamedTypeList : public QList<T>
{
public:
    using IdType = decltype(std::declval<T>().id());

    NamedTypeList() = default;
    NamedTypeList(const QList<T> &other)
        : QList<T>(other)
    { }
    NamedTypeList(std::initializer_list<T> types)
        : QList<T>(types)
    { }

    bool contains(const IdType &id) const { return indexOf(id) >= 0; }
    bool contains(const QString &name) const { return indexOf(name) >= 0; }

    T findById(const IdType &id) const
    {
        const int index = indexOf(id);
        return index >= 0 ? this->at(index) : T();
    }

    T findByName(const QString &name) const
    {
        const int index = indexOf(name);
        return index >= 0 ? this->at(index) : T();
    }

private:
    int indexOf(const IdType &id) const
    {
        for (int i = 0; i < this->count(); ++i) {
            if (this->at(i).id() == id)
                return i;
        }
        return -1;
    }

    int indexOf(const QString &name) const
    {
        for (int i = 0; i < this->count(); ++i) {
            if (this->at(i).name() == name)
                return i;
        }
        return -1;
    }
};

#endif // TEVRA_NAMEDTYPELIST_H
