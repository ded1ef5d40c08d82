#ifndef SPOTMARKETDATAPROVIDERMOCK_H
#define SPOTMARKETDATAPROVIDERMOCK_H

#include "spotmarketdataprovider.h"

#include <QDateTime>

// Replays a recorded price dataset (a JSON resource) on a simulated clock. At
// every full hour it offers what a day-ahead market offers at that time of
// day: the rest of the day before noon, from noon on also the whole next day.
class SpotMarketDataProviderMock : public SpotMarketDataProvider
{
    Q_OBJECT

public:
    explicit SpotMarketDataProviderMock(QNetworkAccessManager *networkManager,
                                        QObject *parent = nullptr);

    QUuid providerId() const override;

    // Loads the dataset and moves its first slot to midnight (UTC) of the
    // start date; every other slot keeps its distance to the first.
    bool prepareResourceData(const QString &resource, const QDateTime &startDateTime);
    ScoreEntries preparedEntries() const;

    QDateTime currentDateTime() const;
    void setCurrentDateTime(const QDateTime &currentDateTime);

public slots:
    void enable() override;
    void disable() override;
    void refreshData() override;

private:
    ScoreEntries m_preparedEntries;
    QDateTime m_currentDateTime;
};

#endif // SPOTMARKETDATAPROVIDERMOCK_H
