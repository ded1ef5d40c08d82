#ifndef SETTINGSCHANGE_H
#define SETTINGSCHANGE_H

#include <QStringList>
#include <QVariant>
#include <QVector>

class QSettings;

// A change of a settings file as data, in order: keys set with their values,
// keys removed with everything below them, and the removal of all but the
// arrays. Kept as data, a change that could not be stored yet is made again on
// the file as it is at the next try, so that what other writers stored
// meanwhile stays. Groups work as QSettings' do.
class SettingsChange
{
public:
    void beginGroup(const QString &group);
    void endGroup();
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Removes every key of the file that lies outside the arrays (the groups
    // with a "size" key, as QSettings writes them), whatever the group, on
    // the file as it is when the change is made: a hand's edit or damage may
    // leave keys that no single removal reaches.
    void removeAllButArrays();

    // Adds a later change: what it sets or removes replaces what this one
    // set or removed before.
    void append(const SettingsChange &later);
    // The same change made within a group of the file.
    SettingsChange within(const QString &group) const;

    // What the change does to a key of the file: nothing, or it sets it (to
    // `value`) or removes it.
    enum class Effect { None, Set, Removed };
    Effect effectOn(const QString &key, QVariant *value) const;

    bool isEmpty() const { return m_steps.isEmpty(); }
    // The keys set and removed, for a warning that names what is lost.
    QStringList keys() const;

    // Whether the file, as QSettings reads it, holds the change already:
    // each key set reads back as its value, and no key removed is there
    // unless the change sets it again.
    bool isHeldBy(QSettings &file) const;
    void applyTo(QSettings &file) const;

private:
    enum class Kind { Set, Removal, RemovalOfAllButArrays };
    struct Step
    {
        Kind kind;
        QString key;
        QVariant value;
    };

    static QStringList keysWithin(QSettings &file, const QString &key);
    static QStringList keysOutsideArrays(QSettings &file);
    static void removeAllButArraysFrom(QSettings &file);
    QString fullKey(const QString &key) const;

    QVector<Step> m_steps;
    QStringList m_groups;
    QString m_prefix;
};

#endif // SETTINGSCHANGE_H
