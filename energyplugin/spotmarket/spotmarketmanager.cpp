/*
 * Chooses one price provider among those registered, turns its prices into per-day weightings and
 * plans charging time from them. The constructor registers two providers and restores the stored
 * on/off state. setEnabled(true) then selects the stored provider, or the first registered one,
 * through changeProvider, which forwards three of the provider's signals and clears the weighted
 * cache. Each new price list from the current provider is split by start date into
 * m_weightedScoreEntries, which scheduleCharging reads for the current day. Planning picks the
 * best entries, fuses touching frames with the anonymous-namespace helpers, then adjusts at most
 * one frame.
 */
#include "spotmarketmanager.h"
#include "energysettings.h"
#include "settingschange.h"
#include "spotmarketdataproviderawattar.h"
#include "storedvaluereader.h"
#include "tevraenergylogging.h"

#include <algorithm>

namespace {
const QString settingsGroup = QStringLiteral("SpotMarket");
const QString enabledKey = QStringLiteral("enabled");
const QString providerIdKey = QStringLiteral("providerId");
const QString logTimeFormat = QStringLiteral("dd.MM.yyyy hh:mm");
// A frame due within this time is started right away when the current frame is locked.
const qint64 lockedFrameReach = 599999;

void sortByStart(TimeFrames &timeFrames)
{
    // std::sort is not stable, so frames with equal starts may end up in either order.
    std::sort(timeFrames.begin(), timeFrames.end(), [](const TimeFrame &a, const TimeFrame &b) {
        return a.startDateTime() < b.startDateTime();
    });
}

// Joins the frame to the first fused frame it touches, taking over the frame's
// start or end; false when it touches none.
bool joinTouching(TimeFrames &fused, const TimeFrame &frame)
{
    // Only the first touching candidate grows: with fused frames 10:00-11:00 and 12:00-13:00, the
    // frame 11:00-12:00 turns the first into 10:00-12:00 and the second stays separate.
    for (TimeFrame &candidate : fused) {
        if (candidate.startDateTime() == frame.endDateTime()) {
            candidate.setStartDateTime(frame.startDateTime());
            return true;
        }
        if (candidate.endDateTime() == frame.startDateTime()) {
            candidate.setEndDateTime(frame.endDateTime());
            return true;
        }
    }
    return false;
}

// The frame moved, with its length kept, to end on the next full hour.
TimeFrame hourAlignedTwin(const TimeFrame &frame)
{
    // Only the minute of the end counts: 13:20-13:45 has minute 45, is shifted by 15 minutes and
    // becomes 13:35-14:00; seconds are not looked at.
    const int minute = frame.endDateTime().time().minute();
    if (minute == 0)
        return frame;
    const qint64 shift = static_cast<qint64>(60 - minute) * 60 * 1000;
    return TimeFrame(frame.startDateTime().addMSecs(shift), frame.endDateTime().addMSecs(shift));
}

// Looks among the unused leftovers for one that touches the span and returns
// it stretched over the span; marks both as used.
bool pairLeftover(const TimeFrames &leftovers, QVector<bool> &used, int index,
                  const TimeFrame &span, TimeFrames &taken)
{
    for (int j = 0; j < leftovers.count(); ++j) {
        // The frame itself and leftovers already paired are skipped, so each leftover ends up in
        // at most one pair.
        if (j == index || used.at(j))
            continue;
        TimeFrame joined = leftovers.at(j);
        // The partner is matched against the span, which may be the hour-aligned twin; the stored
        // result is the partner stretched over that span, so a twin pairing keeps the twin's
        // placement.
        if (joined.startDateTime() == span.endDateTime())
            joined.setStartDateTime(span.startDateTime());
        else if (joined.endDateTime() == span.startDateTime())
            joined.setEndDateTime(span.endDateTime());
        else
            continue;
        taken.append(joined);
        used[index] = true;
        used[j] = true;
        return true;
    }
    return false;
}

// Picks the best entries, first whole ones, the last one only for the minutes
// still needed counted from its start.
TimeFrames pickBestFrames(ScoreEntries entries, uint minutes)
{
    TimeFrames frames;
    // entries arrives by value, so sorting by weighting here leaves the caller's list in start
    // order.
    entries.sortByWeighting();
    qint64 remaining = minutes;
    for (const ScoreEntry &entry : qAsConst(entries)) {
        if (remaining <= 0)
            break;
        TimeFrame frame(entry.startDateTime(), entry.endDateTime());
        // Only a remainder under an hour cuts an entry, and never past the next full hour: with 30
        // minutes left and an entry trimmed to start at 14:40, the frame is 14:40-15:00 and the
        // other 10 minutes come from the next entry.
        if (remaining < 60) {
            const int left = 60 - entry.startDateTime().time().minute();
            frame.setEndDateTime(entry.startDateTime().addSecs(60 * qMin<qint64>(left, remaining)));
        }
        frames.append(frame);
        remaining -= frame.durationMinutes();
    }
    return frames;
}
} // namespace

SpotMarketManager::SpotMarketManager(QNetworkAccessManager *networkManager, QObject *parent)
    : QObject(parent)
    , m_networkManager(networkManager)
{
    // Both built-in providers are parented to the manager and registered in this order, so with no
    // stored choice the Austrian one is picked first.
    registerProvider(new SpotMarketDataProviderAwattar(
        m_networkManager, SpotMarketDataProviderAwattar::AwattarCountryAustria, this));
    registerProvider(new SpotMarketDataProviderAwattar(
        m_networkManager, SpotMarketDataProviderAwattar::AwattarCountryGermany, this));

    bool storedEnabled = false;
    {
        EnergySettings settings;
        settings.beginGroup(settingsGroup);
        storedEnabled = StoredValueReader(settings).flag(enabledKey, false, false);
    }
    // With a stored false nothing is current yet and m_enabled is already false, so nothing is
    // stored or emitted.
    setEnabled(storedEnabled);
}

bool SpotMarketManager::enabled() const
{
    return m_enabled;
}

bool SpotMarketManager::available() const
{
    return m_currentProvider ? m_currentProvider->available() : false;
}

SpotMarketDataProvider *SpotMarketManager::currentProvider() const
{
    return m_currentProvider;
}

QUuid SpotMarketManager::currentProviderId() const
{
    return m_currentProvider ? m_currentProvider->providerId() : QUuid();
}

SpotMarketProviderInfos SpotMarketManager::availableProviders() const
{
    return m_providerInfos;
}

bool SpotMarketManager::registerProvider(SpotMarketDataProvider *provider)
{
    if (!provider) {
        qCWarning(dcTevraEnergy()) << "SpotMarketManager: Cannot register a null provider.";
        return false;
    }
    const QUuid providerId = provider->providerId();
    // Uniqueness is by providerId; a second provider with the same id is rejected and stays with
    // the caller.
    if (m_providers.contains(providerId)) {
        qCWarning(dcTevraEnergy())
            << "SpotMarketManager: Try to register already registered provider. Ignoring request.";
        return false;
    }

    m_providers.insert(providerId, provider);
    // Infos keep registration order, which setEnabled relies on when it falls back to the first
    // provider.
    m_providerInfos.append(provider->info());
    // Providers that others own may go before the manager does.
    connect(provider, &QObject::destroyed, this,
            [this, providerId] { onProviderDestroyed(providerId); });
    emit availableProvidersChanged();
    qCDebug(dcTevraEnergy()) << "SpotMarketManager: Registered" << provider;
    return true;
}

bool SpotMarketManager::changeProvider(const QUuid &providerId)
{
    if (providerId.isNull() || !m_providers.contains(providerId)) {
        qCWarning(dcTevraEnergy())
            << "SpotMarketManager: Requested to change provider to" << providerId.toString()
            << "but there is no such provider available.";
        return false;
    }

    SpotMarketDataProvider *provider = m_providers.value(providerId);
    if (provider == m_currentProvider) {
        // Selecting the current provider again leaves it running as it is.
        storeProviderId(providerId);
        return true;
    }

    if (m_currentProvider) {
        qCDebug(dcTevraEnergy()) << "SpotMarketManager: Unset current provider"
                                 << m_currentProvider.data();
        // Still connected, so that its disabling reaches the manager's signals.
        m_currentProvider->disable();
        for (const QMetaObject::Connection &connection : qAsConst(m_providerConnections))
            disconnect(connection);
        m_providerConnections.clear();
        m_currentProvider = nullptr;
    }

    // The weighted days belong to the old provider's prices, so they are dropped even before the
    // new provider has sent any.
    m_weightedScoreEntries.clear();

    qCDebug(dcTevraEnergy()) << "SpotMarketManager: Changing provider to" << provider;
    m_currentProvider = provider;
    emit currentProviderChanged(provider);

    // changeProvider does not enable the new provider; setEnabled(true) does so right after
    // calling it.
    m_providerConnections = {connect(provider, &SpotMarketDataProvider::availableChanged, this,
                                     &SpotMarketManager::availableChanged),
                             connect(provider, &SpotMarketDataProvider::enabledChanged, this,
                                     &SpotMarketManager::enabledChanged),
                             connect(provider, &SpotMarketDataProvider::scoreEntriesChanged, this,
                                     &SpotMarketManager::onProviderScoreEntriesChanged)};

    storeProviderId(providerId);
    return true;
}

void SpotMarketManager::storeProviderId(const QUuid &providerId)
{
    EnergySettings settings;
    settings.beginGroup(settingsGroup);
    SettingsChange change;
    change.setValue(providerIdKey, providerId);
    settings.store(change);
}

void SpotMarketManager::setEnabled(bool enabled)
{
    // Each enabling re-reads the stored id and calls enable() on the provider, even when it is
    // already running.
    if (enabled) {
        qCDebug(dcTevraEnergy()) << "SpotMarketManager: Enable spot market manager";
        QUuid storedProviderId;
        {
            EnergySettings settings;
            settings.beginGroup(settingsGroup);
            storedProviderId = StoredValueReader(settings).uuid(providerIdKey);
        }
        if (storedProviderId.isNull()) {
            qCDebug(dcTevraEnergy()) << "SpotMarketManager: Currently no spot market provider "
                                        "configured. Selecting the first available.";
            if (!m_providerInfos.isEmpty())
                changeProvider(m_providerInfos.first().providerId());
        } else {
            // An unknown stored id makes changeProvider fail, so the previous provider, or none,
            // stays current.
            changeProvider(storedProviderId);
        }
        if (m_currentProvider) {
            m_currentProvider->enable();
            qCInfo(dcTevraEnergy())
                << "SpotMarketManager: Enabled using" << m_currentProvider.data();
        }
    } else {
        qCDebug(dcTevraEnergy()) << "SpotMarketManager: Disable spot market manager.";
        if (m_currentProvider)
            m_currentProvider->disable();
    }

    // The flag is stored and announced only on a real change; the provider is enabled or disabled
    // either way.
    if (m_enabled != enabled) {
        m_enabled = enabled;
        EnergySettings settings;
        settings.beginGroup(settingsGroup);
        SettingsChange change;
        change.setValue(enabledKey, enabled);
        settings.store(change);
        emit enabledChanged(enabled);
    }
}

void SpotMarketManager::onProviderDestroyed(const QUuid &providerId)
{
    m_providers.remove(providerId);
    for (int i = 0; i < m_providerInfos.count(); ++i) {
        if (m_providerInfos.at(i).providerId() == providerId) {
            m_providerInfos.removeAt(i);
            break;
        }
    }
    // The QPointer has already let go of a destroyed current provider.
    if (!m_currentProvider) {
        // Qt breaks the connections of a destroyed sender itself; clearing the list and the
        // weighted days only drops stale bookkeeping.
        m_providerConnections.clear();
        m_weightedScoreEntries.clear();
    }
    emit availableProvidersChanged();
}

ScoreEntries SpotMarketManager::weightedScoreEntries(const QDate &date) const
{
    if (!m_currentProvider)
        return ScoreEntries();
    // An invalid date weights the whole provider list anew on each call, so its weightings span
    // all days and are not cached.
    if (!date.isValid())
        return weightScoreEntries(m_currentProvider->scoreEntries());
    return m_weightedScoreEntries.value(date);
}

TimeFrames SpotMarketManager::scheduleCharging(const QDateTime &currentDateTime, int minutes,
                                               uint minimumScheduleDuration,
                                               bool currentFrameLocked) const
{
    // Only the entries of currentDateTime's own date are used for planning; later days are not
    // considered.
    return scheduleChargingTime(currentDateTime,
                                m_weightedScoreEntries.value(currentDateTime.date()), minutes,
                                minimumScheduleDuration, currentFrameLocked);
}

void SpotMarketManager::onProviderScoreEntriesChanged(const ScoreEntries &scoreEntries)
{
    QHash<QDate, ScoreEntries> entriesPerDay;
    for (const ScoreEntry &entry : scoreEntries)
        entriesPerDay[entry.startDateTime().date()].append(entry);

    for (auto day = entriesPerDay.constBegin(); day != entriesPerDay.constEnd(); ++day) {
        // Each day is weighted against its own cheapest and dearest entry, and a day present in
        // the new list replaces its older weighting.
        const ScoreEntries weighted = weightScoreEntries(day.value());
        m_weightedScoreEntries.insert(day.key(), weighted);
        qCDebug(dcTevraEnergy()) << "SpotMarketManager: Weighted day"
                                 << day.key().toString(QStringLiteral("dd.MM.yyyy")) << "with"
                                 << day.value().count() << "entries (provider total"
                                 << scoreEntries.count() << "weighted total" << weighted.count()
                                 << ")";
    }

    // Days that have passed go; later days the new list no longer holds stay.
    if (!scoreEntries.isEmpty()) {
        // The cut-off is the first entry's day: if the new list starts tomorrow, today's weighting
        // is erased too; an empty list erases nothing.
        const QDate firstDay = scoreEntries.first().startDateTime().date();
        for (auto day = m_weightedScoreEntries.begin(); day != m_weightedScoreEntries.end();) {
            if (day.key() < firstDay)
                day = m_weightedScoreEntries.erase(day);
            else
                ++day;
        }
    }

    qCDebug(dcTevraEnergy()) << "SpotMarketManager: Score entries updated";
    emit scoreEntriesUpdated();
}

ScoreEntries SpotMarketManager::weightScoreEntries(const ScoreEntries &scoreEntries)
{
    if (scoreEntries.isEmpty()) {
        qCDebug(dcTevraEnergy()) << "Weigted" << 0 << "score entries";
        return ScoreEntries();
    }

    double minimum = scoreEntries.first().value();
    double maximum = minimum;
    for (const ScoreEntry &entry : scoreEntries) {
        minimum = qMin(minimum, entry.value());
        maximum = qMax(maximum, entry.value());
    }

    ScoreEntries weighted;
    for (ScoreEntry entry : scoreEntries) {
        // A day without spread has no dearer hour: every hour is as good as the best.
        const double weighting
            = minimum == maximum ? 1.0 : (entry.value() - maximum) / (minimum - maximum);
        // With a minimum of 10 and a maximum of 30, a price of 20 gets (20 - 30) / (10 - 30) =
        // 0.5.
        entry.setWeighting(static_cast<float>(weighting));
        weighted.append(entry);
    }
    weighted.sortByStartDateTime();

    qCDebug(dcTevraEnergy()) << "Weigted" << weighted.count() << "score entries"
                             << weighted.first().startDateTime().toString(logTimeFormat) + "-"
            + weighted.last().endDateTime().toString(logTimeFormat)
                             << "Best price:" << minimum << "(1.0)"
                             << "Worst price:" << maximum << "(0.0)";
    return weighted;
}

TimeFrames SpotMarketManager::scheduleChargingTime(const QDateTime &currentDateTime,
                                                   const ScoreEntries &scoreEntries, int minutes,
                                                   uint minimumScheduleDuration,
                                                   bool currentFrameLocked)
{
    // The entries still ahead; the current one counts from now on. A slot
    // ending right now is over: at a full hour it would be charged in the past.
    ScoreEntries futureEntries;
    for (ScoreEntry entry : scoreEntries) {
        // At 14:00 an entry 13:00-14:00 is skipped; at 14:20 an entry 14:00-15:00 is trimmed to
        // 14:20-15:00 and counts 40 minutes.
        if (entry.endDateTime() <= currentDateTime)
            continue;
        if (entry.contains(currentDateTime))
            entry.setStartDateTime(currentDateTime);
        futureEntries.append(entry);
    }

    uint total = 0;
    for (const ScoreEntry &entry : qAsConst(futureEntries))
        total += static_cast<uint>(entry.durationMinutes());

    // Counted unsigned: a negative request asks for more than there is.
    const uint requested = static_cast<uint>(minutes);
    TimeFrames frames;
    // A request of -1 becomes 4294967295. A request equal to the total also takes the else branch,
    // where every remaining entry is used whole.
    if (requested < total) {
        frames = pickBestFrames(futureEntries, requested);
    } else {
        qCDebug(dcTevraEnergy()) << "Not enought score entries left in order to schedule" << minutes
                                 << "minutes. Using the leftover schedules beeing a total of"
                                 << total << "minutes.";
        for (const ScoreEntry &entry : qAsConst(futureEntries))
            frames.append(TimeFrame(entry.startDateTime(), entry.endDateTime()));
    }

    TimeFrames result = fuseTimeFrames(frames);

    // At most one frame is moved, dropped or lengthened, so the total stays.
    const TimeFrames ordered = result;
    // The loop walks a copy because result changes inside it, and it stops after the first change.
    for (const TimeFrame &frame : ordered) {
        const qint64 startOffset = currentDateTime.msecsTo(frame.startDateTime());
        // 599999 ms is one millisecond under ten minutes. Frames are in start order, so only the
        // first can be this near: at 14:00 a frame 14:08-15:00 has an offset of 480000 ms and is
        // pulled to 14:00-14:52.
        if (currentFrameLocked && startOffset <= lockedFrameReach) {
            const int offsetSeconds = qRound(startOffset / 1000.0);
            // removeAll matches by TimeFrame equality; the replacement is appended and put back in
            // order by the final sort.
            result.removeAll(frame);
            result.append(TimeFrame(frame.startDateTime().addSecs(-offsetSeconds),
                                    frame.endDateTime().addSecs(-offsetSeconds)));
            qCDebug(dcTevraEnergy())
                << "Moving frame to current date time" << offsetSeconds / 60.0 << "minutes";
            break;
        }

        // A minimum of 0 or 1 minute turns this check off.
        if (minimumScheduleDuration <= 1
            || static_cast<uint>(frame.durationMinutes()) >= minimumScheduleDuration)
            continue;

        // Too short to be worth it: its minutes go to the end of the shortest other frame.
        result.removeAll(frame);
        // A lone frame is kept even when it is shorter than the minimum.
        if (result.isEmpty()) {
            result.append(frame);
            break;
        }
        auto shortest = std::min_element(result.begin(), result.end(),
                                         [](const TimeFrame &a, const TimeFrame &b) {
                                             return a.durationMinutes() < b.durationMinutes();
                                         });
        // With other frames of 60 and 120 minutes, a dropped 15-minute frame makes the 60-minute
        // one end 15 minutes later, so the total minutes stay the same.
        shortest->setEndDateTime(shortest->endDateTime().addSecs(60 * frame.durationMinutes()));
        break;
    }

    sortByStart(result);
    return result;
}

TimeFrames SpotMarketManager::fuseTimeFrames(const TimeFrames &timeFrames)
{
    // Zero frames or one frame come back as given, unsorted.
    if (timeFrames.count() < 2)
        return timeFrames;

    TimeFrames fused;
    TimeFrames partialFrames;
    for (const TimeFrame &frame : timeFrames) {
        // Whole frames go first so that partial ones have something to join; a whole frame that
        // touches none starts its own entry.
        if (frame.durationMinutes() < 60)
            partialFrames.append(frame);
        else if (!joinTouching(fused, frame))
            fused.append(frame);
    }

    // A partial frame joins a whole one as it is, or moved to the full hour.
    TimeFrames leftovers;
    for (const TimeFrame &frame : qAsConst(partialFrames)) {
        if (joinTouching(fused, frame))
            continue;
        const TimeFrame twin = hourAlignedTwin(frame);
        // A frame that already ends on a full hour has an identical twin, so there is nothing new
        // to try.
        if (twin == frame || !joinTouching(fused, twin))
            leftovers.append(frame);
    }

    // Leftovers pair among themselves, each with at most one other.
    QVector<bool> used(leftovers.count(), false);
    for (int i = 0; i < leftovers.count(); ++i) {
        if (used.at(i))
            continue;
        const TimeFrame &frame = leftovers.at(i);
        if (pairLeftover(leftovers, used, i, frame, fused))
            continue;
        const TimeFrame twin = hourAlignedTwin(frame);
        if (twin == frame || !pairLeftover(leftovers, used, i, twin, fused)) {
            // An unpaired leftover is added unchanged, at its original place.
            fused.append(frame);
            used[i] = true;
        }
    }

    // Pairs and unpaired leftovers were appended after the whole frames, so sorting restores start
    // order.
    sortByStart(fused);
    return fused;
}
