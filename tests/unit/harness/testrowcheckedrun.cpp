/*
 * Tests RowCheckedRun, which reads QTest selections from a command line and reports each selected
 * row that never ran. selectedTests feeds RowCheckedRun::selectedTests an argv built from each
 * data row and compares the list it returns. programRuns and callgrindRuns instead start a real
 * test program as a child process with the row's arguments. Both hand the child to verifyRun,
 * which waits for it, checks its sanitizer reports, exit status and exit code, and then compares
 * the ordered list of never-ran lines on its standard error.
 */
#include "rowcheckedrun.h"

#include <tevratests/childoutcome.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

// These paths come from compile definitions; each macro must expand to a string literal for
// QStringLiteral to accept it.
const QString fixture = QStringLiteral(ROW_CHECK_FIXTURE);
const QString simulation = QStringLiteral(SIMULATION_PROGRAM);
const QString priceSuite = QStringLiteral(PRICE_SUITE_PROGRAM);
const QString plugSuite = QStringLiteral(PLUG_SUITE_PROGRAM);
// verifyRun cuts this prefix off each matching standard error line; the rest must equal the
// selection exactly, so "Selected test never ran: withRows:third" gives "withRows:third".
const QString neverRanPrefix = QStringLiteral("Selected test never ran: ");

// Decodes with the local 8-bit codec, the same one selectedTests uses to encode the arguments, so
// each selection comes back as the text it started as; an empty list gives an empty list.
QStringList toStrings(const QByteArrayList &list)
{
    QStringList strings;
    for (const QByteArray &entry : list)
        strings << QString::fromLocal8Bit(entry);
    return strings;
}

} // namespace

// The QTest run of the energy test programs: what a command line selects, and
// that a selected row which never ran fails the run. The programs run as
// child processes in their own build directories, one after another; the
// fixture under "-callgrind" runs in a temporary one, which takes valgrind's
// output files.
class TestRowCheckedRun : public QObject
{
    Q_OBJECT

private slots:
    void selectedTests_data();
    void selectedTests();
    void programRuns_data();
    void programRuns();
    void callgrindRuns_data();
    void callgrindRuns();

private:
    void verifyRun(QProcess &process, int exitCode, const QStringList &neverRan);
};

void TestRowCheckedRun::selectedTests_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("selections");

    QTest::newRow("nothing selected") << QStringList() << QStringList();
    QTest::newRow("function") << QStringList {"runAc"} << QStringList {"runAc"};
    QTest::newRow("function and row") << QStringList {"runDc:DC target time charging"}
                                      << QStringList {"runDc:DC target time charging"};
    QTest::newRow("row containing a colon") << QStringList {"testMockProvider:Mock provider 11:00"}
                                            << QStringList {"testMockProvider:Mock provider 11:00"};
    // A function name with an empty row after the colon is expected to come back without the
    // colon.
    QTest::newRow("empty row selects the function")
        << QStringList {"runAc:"} << QStringList {"runAc"};
    QTest::newRow("several selections") << QStringList {"runAc:Default", "runMultiDc"}
                                        << QStringList {"runAc:Default", "runMultiDc"};
    // "-o", "-maxwarnings" and "-eventdelay" each take the next argument as their value, so
    // "out.txt,txt", "0" and "5" are not selections; "-silent" takes no value.
    QTest::newRow("options and their values") << QStringList {
        "-o",          "out.txt,txt", "runAc:Default", "-maxwarnings", "0", "-silent",
        "-eventdelay", "5",           "runDc"} << QStringList {"runAc:Default", "runDc"};
    // A listing option with no function names selects nothing.
    QTest::newRow("listing") << QStringList {"-datatags"} << QStringList();
}

void TestRowCheckedRun::selectedTests()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, selections);

    // The first entry is argv[0], the program name as main receives it, and must not be taken for
    // a selection.
    std::vector<QByteArray> storage {QByteArrayLiteral("program")};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    // argv has no terminating null pointer, so its size is passed alongside it.
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());

    QCOMPARE(toStrings(RowCheckedRun::selectedTests(int(argv.size()), argv.data())), selections);
}

void TestRowCheckedRun::programRuns_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("neverRan");

    // Every row that names something the fixture has, and each listing, ends with exit code 0 and
    // no never-ran line.
    QTest::newRow("known row") << fixture << QStringList {"withRows:first"} << 0 << QStringList();
    QTest::newRow("row with a blank")
        << fixture << QStringList {"withRows:second row"} << 0 << QStringList();
    QTest::newRow("function without rows")
        << fixture << QStringList {"withoutRows"} << 0 << QStringList();
    QTest::newRow("empty row") << fixture << QStringList {"withRows:"} << 0 << QStringList();
    QTest::newRow("several selections")
        << fixture << QStringList {"withRows:first", "withoutRows"} << 0 << QStringList();
    QTest::newRow("options with values")
        << fixture << QStringList {"-maxwarnings", "0", "-o", "-,txt", "withRows:first"} << 0
        << QStringList();
    QTest::newRow("function listing")
        << fixture << QStringList {"-functions"} << 0 << QStringList();
    QTest::newRow("row listing") << fixture << QStringList {"-datatags"} << 0 << QStringList();

    // An unknown row makes the run exit with 1 and is named on standard error once.
    QTest::newRow("unknown row") << fixture << QStringList {"withRows:third"} << 1
                                 << QStringList {"withRows:third"};
    // Giving a row tag to a function that has no data rows also counts as a row that never ran.
    QTest::newRow("row of a function without rows")
        << fixture << QStringList {"withoutRows:first"} << 1 << QStringList {"withoutRows:first"};
    // QTest stops at an unknown row, so what follows it never runs either.
    QTest::newRow("selections after an unknown row")
        << fixture << QStringList {"withRows:frist", "withoutRows", "withRows:first"} << 1
        << QStringList {"withRows:frist", "withoutRows", "withRows:first"};
    QTest::newRow("unknown row after options")
        << fixture << QStringList {"-maxwarnings", "0", "withRows:third"} << 1
        << QStringList {"withRows:third"};

    // The simulation's known rows run through the launcher's test, one full
    // replay each; here only the start-up runs before QTest finds no row.
    QTest::newRow("simulation unknown row")
        << simulation << QStringList {"runAc:Defualt", "-maxwarnings", "0"} << 1
        << QStringList {"runAc:Defualt"};
    // The same known and unknown row checks run against two further test programs.
    QTest::newRow("pricesuite known row")
        << priceSuite << QStringList {"testTimeFrameFusing:2 hours"} << 0 << QStringList();
    QTest::newRow("pricesuite unknown row")
        << priceSuite << QStringList {"testTimeFrameFusing:2 hour"} << 1
        << QStringList {"testTimeFrameFusing:2 hour"};
    QTest::newRow("plugsuite known row")
        << plugSuite << QStringList {"getSetAcquisitionTolerance:Default"} << 0 << QStringList();
    QTest::newRow("plugsuite unknown row")
        << plugSuite << QStringList {"getSetAcquisitionTolerance:Defualt"} << 1
        << QStringList {"getSetAcquisitionTolerance:Defualt"};
}

void TestRowCheckedRun::programRuns()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, neverRan);

    // The energy test programs find their plug-ins from their own directory.
    QProcess process;
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.start(program, arguments);
    verifyRun(process, exitCode, neverRan);
}

// "-callgrind" on the fixture, with and without a valgrind for QTest to start.
void TestRowCheckedRun::callgrindRuns_data()
{
    QTest::addColumn<bool>("withValgrind");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("neverRan");

    // QTest runs the program again under valgrind and returns that child's
    // result; the child checks its rows.
    QTest::newRow("known row under valgrind")
        << true << QStringList {"-callgrind", "withRows:first"} << 0 << QStringList();
    QTest::newRow("function under valgrind")
        << true << QStringList {"-callgrind", "withoutRows"} << 0 << QStringList();
    QTest::newRow("unknown row under valgrind")
        << true << QStringList {"-callgrind", "withRows:third"} << 1
        << QStringList {"withRows:third"};
    // QTest runs the rows in the program itself, on the wall-time measurer.
    QTest::newRow("known row without valgrind")
        << false << QStringList {"-callgrind", "withRows:first"} << 0 << QStringList();
    QTest::newRow("unknown row without valgrind")
        << false << QStringList {"-callgrind", "withRows:third"} << 1
        << QStringList {"withRows:third"};
}

void TestRowCheckedRun::callgrindRuns()
{
    QFETCH(bool, withValgrind);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, neverRan);

    // With no valgrind on PATH, QTest would fall back to running the rows itself, which is what
    // the rows without valgrind test.
    if (withValgrind && QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty())
        QSKIP("valgrind is not installed, so QTest would run the row without it");
#ifdef __SANITIZE_ADDRESS__
    if (withValgrind)
        QSKIP("A program built with AddressSanitizer does not run under valgrind");
#endif
    // Valgrind writes its output files into the working directory.
    QTemporaryDir workingDirectory;
    // If the temporary directory cannot be created, the row fails before any child starts.
    QVERIFY(workingDirectory.isValid());
    QProcess process;
    process.setWorkingDirectory(workingDirectory.path());
    // PATH is replaced by the empty temporary directory alone, so QTest finds no valgrind even on
    // a machine where it is installed.
    if (!withValgrind) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), workingDirectory.path());
        process.setProcessEnvironment(environment);
    }
    process.start(fixture, arguments);
    verifyRun(process, exitCode, neverRan);
}

void TestRowCheckedRun::verifyRun(QProcess &process, int exitCode, const QStringList &neverRan)
{
    // Waits for up to 300000 ms, which is five minutes, and names the program in the failure.
    // Because QVERIFY2 returns only from verifyRun, each caller calls it as its last step.
    QVERIFY2(process.waitForFinished(300000), qPrintable(process.program()));
    // A run that fails on purpose is judged on its sanitizer reports only; its
    // exit code is compared below.
    const ChildOutcome::End end
        = exitCode == 0 ? ChildOutcome::End::Exits : ChildOutcome::End::KilledByTest;
    // Standard error is read once and kept, since a second read would return nothing; the same
    // bytes serve the sanitizer check and the never-ran scan.
    const QByteArray errors = process.readAllStandardError();
    // problemOf returns an empty string when the child's end and its error output look as
    // expected.
    const QString problem = ChildOutcome::problemOf(process, errors, end);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // A child that crashed or was killed would give CrashExit here, and its exit code would mean
    // nothing.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);

    const QString standardError = QString::fromLocal8Bit(errors);
    QStringList named;
    // Names are collected in the order the lines appear and compared as an ordered list, so a
    // missing, extra or reordered name fails. For example, "selections after an unknown row"
    // expects all three selections in the order they were given.
    for (const QString &line : standardError.split(QLatin1Char('\n'))) {
        if (line.startsWith(neverRanPrefix))
            named << line.mid(neverRanPrefix.length());
    }
    QCOMPARE(named, neverRan);
}

QTEST_GUILESS_MAIN(TestRowCheckedRun)
#include "testrowcheckedrun.moc"
