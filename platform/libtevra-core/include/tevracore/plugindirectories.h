#ifndef TEVRACORE_PLUGINDIRECTORIES_H
#define TEVRACORE_PLUGINDIRECTORIES_H

#include <tevra/loggingcategories.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tevraserver {

// Where plug-ins of one kind are looked for.
//
// A path variable that is set (even to empty text) replaces the default
// directories; the extra variable adds directories. Both are ":"-separated;
// empty entries are dropped.
class PluginDirectories
{
public:
    // The library files in those directories whose Qt plug-in metadata names
    // the interface id, in directory order, each file once.
    static QStringList pluginFiles(const char *pathVariable, const char *extraPathVariable,
                                   const QStringList &defaultDirectories,
                                   const QString &interfaceId);

    // The plug-in instance of each file that implements T; the others are
    // skipped with a warning naming the file. The libraries stay loaded; a
    // deleted instance is made anew by the next call.
    template<typename T>
    static QList<T *> instances(const QStringList &fileNames);

private:
    static QStringList directories(const char *pathVariable, const char *extraPathVariable,
                                   const QStringList &defaultDirectories);
    // Null, with a warning, when the file does not load.
    static QObject *instance(const QString &fileName);
};

template<typename T>
QList<T *> PluginDirectories::instances(const QStringList &fileNames)
{
    QList<T *> result;
    for (const QString &fileName : fileNames) {
        QObject *object = instance(fileName);
        if (auto *plugin = qobject_cast<T *>(object))
            result.append(plugin);
        else if (object)
            qCWarning(dcApplication)
                << "The plug-in" << fileName << "is no" << T::staticMetaObject.className();
    }
    return result;
}

} // namespace tevraserver

#endif // TEVRACORE_PLUGINDIRECTORIES_H
