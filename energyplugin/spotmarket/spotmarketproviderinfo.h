#ifndef SPOTMARKETPROVIDERINFO_H
#define SPOTMARKETPROVIDERINFO_H

#include <QDebug>
#include <QLocale>
#include <QObject>
#include <QUrl>
#include <QUuid>

// How a price provider describes itself to the manager and to clients.
class SpotMarketProviderInfo
{
    Q_GADGET
    Q_PROPERTY(QUuid providerId READ providerId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(uint country READ country CONSTANT)
    Q_PROPERTY(QUrl website READ website CONSTANT)

public:
    SpotMarketProviderInfo() = default;
    SpotMarketProviderInfo(const QUuid &providerId, const QString &name, QLocale::Country country,
                           const QUrl &website);

    QUuid providerId() const;
    // Also the name of the provider's array in the score cache.
    QString name() const;
    // A QLocale::Country value.
    uint country() const;
    QUrl website() const;

private:
    QUuid m_providerId;
    QString m_name;
    uint m_country = QLocale::Austria;
    QUrl m_website;
};

Q_DECLARE_METATYPE(SpotMarketProviderInfo)

QDebug operator<<(QDebug debug, const SpotMarketProviderInfo &info);

#endif // SPOTMARKETPROVIDERINFO_H
