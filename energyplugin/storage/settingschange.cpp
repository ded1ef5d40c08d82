#include "settingschange.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSettings>
#include <QUuid>

#include <algorithm>

namespace {

bool isPlain(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Qt writes a list of two or more plain values as their texts, one as the
// value itself (a list of text as that text) and none as "@Invalid()".
bool listReadsAs(const QVariant &stored, const QVariantList &items)
{
    if (items.isEmpty())
        return !stored.isValid();
    if (!std::all_of(items.cbegin(), items.cend(), isPlain))
        return false;
    QStringList texts;
    for (const QVariant &item : items)
        texts.append(item.toString());
    if (stored.userType() == QMetaType::QStringList || items.size() > 1)
        return stored.toStringList() == texts;
    return stored.userType() == QMetaType::QString ? stored.toString() == texts.constFirst()
                                                   : stored.toList() == items;
}

// Whether a value that QSettings read from the file stands for the value
// set, as the manager reads it: Qt reads a plain value it wrote back as its
// text, and a hand may have written a flag or an id in another form that
// reads as the same. A date and time stands for another only on the same
// clock, as one on the local clock reads as its first pass in a repeated hour.
bool readsAs(const QVariant &stored, const QVariant &value)
{
    // Qt's cache of a file that this process wrote holds each value as set.
    if (value.userType() != QMetaType::QDateTime && stored.userType() == value.userType()
        && stored == value)
        return true;
    const QString text = stored.userType() == QMetaType::QString ? stored.toString() : QString();
    switch (value.userType()) {
    case QMetaType::Bool:
        return text == (value.toBool() ? QLatin1String("true") : QLatin1String("false"))
            || text == (value.toBool() ? QLatin1String("1") : QLatin1String("0"));
    case QMetaType::QUuid:
        if (stored.userType() == QMetaType::QUuid)
            return stored.toUuid() == value.toUuid();
        // Left empty, an id reads as none.
        return stored.userType() == QMetaType::QString
            && (text.isEmpty() ? value.toUuid().isNull() : QUuid(text) == value.toUuid())
            && (text.isEmpty() || !value.toUuid().isNull());
    case QMetaType::QLocale:
        return stored.userType() == QMetaType::QLocale
            && stored.toLocale().name() == value.toLocale().name();
    case QMetaType::QDateTime:
        return stored.userType() == QMetaType::QDateTime && stored == value
            && stored.toDateTime().timeSpec() == value.toDateTime().timeSpec()
            && stored.toDateTime().offsetFromUtc() == value.toDateTime().offsetFromUtc();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return listReadsAs(stored, value.toList());
    default:
        return isPlain(value) ? stored.userType() == QMetaType::QString && text == value.toString()
                              : stored.userType() == value.userType() && stored == value;
    }
}

bool liesWithin(const QString &key, const QString &removed)
{
    return removed.isEmpty() || key == removed || key.startsWith(removed + QLatin1Char('/'));
}

} // namespace

void SettingsChange::beginGroup(const QString &group)
{
    m_groups.append(group);
    m_prefix = fullKey(group);
}

void SettingsChange::endGroup()
{
    if (m_groups.isEmpty())
        return;
    m_groups.removeLast();
    m_prefix = m_groups.join(QLatin1Char('/'));
}

void SettingsChange::setValue(const QString &key, const QVariant &value)
{
    m_steps.append({Kind::Set, fullKey(key), value});
}

void SettingsChange::remove(const QString &key)
{
    m_steps.append({Kind::Removal, fullKey(key), QVariant()});
}

void SettingsChange::removeAllButArrays()
{
    m_steps.append({Kind::RemovalOfAllButArrays, QString(), QVariant()});
}

// An earlier step that a later one overrides goes: a value set before, a
// removal of something that a later removal takes as well, an earlier
// removal of all but the arrays.
void SettingsChange::append(const SettingsChange &later)
{
    for (const Step &step : later.m_steps) {
        const auto overridden = [&step](const Step &earlier) {
            switch (step.kind) {
            case Kind::Set:
                return earlier.kind == Kind::Set && earlier.key == step.key;
            case Kind::Removal:
                return earlier.kind != Kind::RemovalOfAllButArrays
                    && liesWithin(earlier.key, step.key);
            case Kind::RemovalOfAllButArrays:
                return earlier.kind == Kind::RemovalOfAllButArrays;
            }
            return false;
        };
        m_steps.erase(std::remove_if(m_steps.begin(), m_steps.end(), overridden), m_steps.end());
        m_steps.append(step);
    }
}

SettingsChange SettingsChange::within(const QString &group) const
{
    SettingsChange change = *this;
    for (Step &step : change.m_steps) {
        if (step.kind != Kind::RemovalOfAllButArrays && !group.isEmpty())
            step.key = step.key.isEmpty() ? group : group + QLatin1Char('/') + step.key;
    }
    return change;
}

SettingsChange::Effect SettingsChange::effectOn(const QString &key, QVariant *value) const
{
    for (auto step = m_steps.crbegin(); step != m_steps.crend(); ++step) {
        if (step->kind == Kind::Set && step->key == key) {
            *value = step->value;
            return Effect::Set;
        }
        if (step->kind == Kind::Removal && liesWithin(key, step->key))
            return Effect::Removed;
    }
    return Effect::None;
}

QStringList SettingsChange::keys() const
{
    QStringList keys;
    for (const Step &step : m_steps) {
        keys.append(step.kind == Kind::RemovalOfAllButArrays ? QStringLiteral("(all but arrays)")
                        : step.key.isEmpty()                 ? QStringLiteral("(all keys)")
                                                             : step.key);
    }
    return keys;
}

// A key removed may be there where a later step sets it again, to what it
// holds: a list written anew over one that holds the same.
bool SettingsChange::isHeldBy(QSettings &file) const
{
    QHash<QString, int> lastSet;
    for (int i = 0; i < m_steps.size(); ++i) {
        if (m_steps.at(i).kind == Kind::Set)
            lastSet.insert(m_steps.at(i).key, i);
    }
    for (int i = 0; i < m_steps.size(); ++i) {
        const Step &step = m_steps.at(i);
        QStringList removed;
        if (step.kind == Kind::Set) {
            if (!file.contains(step.key) || !readsAs(file.value(step.key), step.value))
                return false;
        } else if (step.kind == Kind::Removal) {
            removed = keysWithin(file, step.key);
        } else {
            for (const QString &key : keysOutsideArrays(file))
                removed += keysWithin(file, key);
        }
        for (const QString &key : qAsConst(removed)) {
            if (lastSet.value(key, -1) < i)
                return false;
        }
    }
    return true;
}

void SettingsChange::applyTo(QSettings &file) const
{
    for (const Step &step : m_steps) {
        switch (step.kind) {
        case Kind::Set:
            file.setValue(step.key, step.value);
            break;
        case Kind::Removal:
            file.remove(step.key);
            break;
        case Kind::RemovalOfAllButArrays:
            removeAllButArraysFrom(file);
            break;
        }
    }
}

// A key with an empty name, as "=2" in a file reads, would take the whole
// group with it: the arrays are written back after all is cleared.
void SettingsChange::removeAllButArraysFrom(QSettings &file)
{
    if (keysOutsideArrays(file).isEmpty())
        return;
    QVariantMap arrays;
    const QStringList groups = file.childGroups();
    for (const QString &group : groups) {
        if (!file.contains(group + QStringLiteral("/size")))
            continue;
        for (const QString &key : keysWithin(file, group))
            arrays.insert(key, file.value(key));
    }
    file.clear();
    for (auto key = arrays.cbegin(); key != arrays.cend(); ++key)
        file.setValue(key.key(), key.value());
}

// The keys at the top and the groups without a "size" key.
QStringList SettingsChange::keysOutsideArrays(QSettings &file)
{
    QStringList keys = file.childKeys();
    const QStringList groups = file.childGroups();
    for (const QString &group : groups) {
        if (!file.contains(group + QStringLiteral("/size")))
            keys.append(group);
    }
    return keys;
}

// The key itself and those below it, in full.
QStringList SettingsChange::keysWithin(QSettings &file, const QString &key)
{
    file.beginGroup(key);
    QStringList keys = file.allKeys();
    file.endGroup();
    if (!key.isEmpty()) {
        for (QString &below : keys)
            below.prepend(key + QLatin1Char('/'));
        if (file.contains(key))
            keys.append(key);
    }
    return keys;
}

QString SettingsChange::fullKey(const QString &key) const
{
    if (m_prefix.isEmpty() || key.isEmpty())
        return m_prefix.isEmpty() ? key : m_prefix;
    return m_prefix + QLatin1Char('/') + key;
}
