#include "rowcheckedrun.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <iterator>

QSet<QByteArray> RowCheckedRun::s_ranTests;

namespace {

// QTest's options that take the next argument as their value.
const char *const optionsWithValue[]
    = {"-o",           "-eventdelay",   "-keydelay",     "-mousedelay", "-maxwarnings",
       "-perfcounter", "-minimumvalue", "-minimumtotal", "-iterations", "-median"};

bool takesValue(const char *option)
{
    return std::any_of(std::begin(optionsWithValue), std::end(optionsWithValue),
                       [option](const char *name) { return qstrcmp(option, name) == 0; });
}

struct CommandLine
{
    QByteArrayList options;
    QByteArrayList selections;
};

CommandLine splitCommandLine(int argc, char **argv)
{
    CommandLine commandLine;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith('-')) {
            commandLine.options << argument;
            if (takesValue(argv[i]))
                ++i;
            continue;
        }
        // An empty row, as in "function:", selects every row of the function.
        commandLine.selections << (argument.endsWith(':') ? argument.chopped(1) : argument);
    }
    return commandLine;
}

// Under "-callgrind" QTest starts the program again under valgrind, with
// "-callgrindchild" in place of that option, and only returns the child's
// result: the tests, and so the check of what ran, are the child's. It runs
// them here on the wall-time measurer instead when it cannot start valgrind
// or cannot have it write its output files into the working directory.
bool leavesTestsToCallgrindChild(const QByteArrayList &options)
{
    return options.contains(QByteArrayLiteral("-callgrind"))
        && !QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()
        && QFileInfo(QDir::currentPath()).isWritable();
}

} // namespace

QByteArrayList RowCheckedRun::selectedTests(int argc, char **argv)
{
    return splitCommandLine(argc, argv).selections;
}

void RowCheckedRun::noteRunningTest()
{
    const QByteArray function(QTest::currentTestFunction());
    s_ranTests.insert(function);
    const QByteArray row(QTest::currentDataTag());
    if (!row.isEmpty())
        s_ranTests.insert(function + ':' + row);
}

int RowCheckedRun::exec(QObject *testObject, int argc, char **argv)
{
    const CommandLine commandLine = splitCommandLine(argc, argv);
    const bool testsRunInChild = leavesTestsToCallgrindChild(commandLine.options);
    const int result = QTest::qExec(testObject, argc, argv);
    if (result != 0 || testsRunInChild)
        return result;

    bool allRan = true;
    for (const QByteArray &selection : commandLine.selections) {
        if (s_ranTests.contains(selection))
            continue;
        std::fprintf(stderr, "Selected test never ran: %s\n", selection.constData());
        allRan = false;
    }
    return allRan ? 0 : 1;
}
