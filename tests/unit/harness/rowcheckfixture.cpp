// A small QTest program run through RowCheckedRun: one test function with
// rows and one without, so that every form of QTest's command line can be
// tried in a fraction of a second.
#include "rowcheckedrun.h"

#include <QCoreApplication>
#include <QTest>

class RowCheckFixture : public QObject
{
    Q_OBJECT

private slots:
    void init() { RowCheckedRun::noteRunningTest(); }

    void withRows_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("first") << 1;
        QTest::newRow("second row") << 2;
    }
    void withRows()
    {
        QFETCH(int, value);
        QVERIFY(value > 0);
    }
    void withoutRows() { }
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    RowCheckFixture fixture;
    return RowCheckedRun::exec(&fixture, argc, argv);
}

#include "rowcheckfixture.moc"
