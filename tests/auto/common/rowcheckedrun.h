#ifndef ROWCHECKEDRUN_H
#define ROWCHECKEDRUN_H

#include <QByteArrayList>
#include <QSet>

class QObject;

// Runs a QTest object as QTest::qExec does, but fails a run in which a test
// that the command line selects never ran. qExec prints that a data tag is
// unknown, stops there and still passes the run, so a mistyped row would
// pass without testing anything.
class RowCheckedRun
{
public:
    // The selections on a QTest command line, each "function" or
    // "function:row", in their order; options and their values are skipped.
    static QByteArrayList selectedTests(int argc, char **argv);

    // Notes the test function and row that QTest is about to run; the test
    // object calls it from its init(), which QTest calls before every row.
    static void noteRunningTest();

    // qExec's result, or 1 when qExec passed but a selected test never ran;
    // each of those is named on the standard error. When QTest runs the
    // tests in a child under valgrind, the child checks them and this is the
    // child's result.
    static int exec(QObject *testObject, int argc, char **argv);

private:
    static QSet<QByteArray> s_ranTests;
};

#endif // ROWCHECKEDRUN_H
