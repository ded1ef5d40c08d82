#ifndef TESTZONE_H
#define TESTZONE_H

#include <QByteArray>

// The time zone a test runs in. Qt 5.15 reads the zone through the C
// library, so a zone set here holds from the next conversion on. An object
// remembers the zone the process had when it was made and puts it back, so
// that a test passes whatever zone it is started in.
class TestZone
{
public:
    TestZone();
    ~TestZone();

    static void use(const QByteArray &zone);
    void restore() const;

private:
    bool m_wasSet;
    QByteArray m_zone;
};

#endif // TESTZONE_H
