/*
 * Carries a benchmark's figures from child processes back to the parent as text. A child ends its
 * measurement with report(), which prints one marked line; runChild() waits for the child in the
 * parent, picks out that line and has parse() turn it back into a map. The medians are then taken
 * over the maps of several runs. The memory readers look at the calling process through Linux's
 * /proc, so a child must read its own.
 */
#include "BenchChild.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench {

namespace {
// Marks the figures' line among whatever else a child prints.
const char kMark[] = "figures:";
} // namespace

void report(const Figures& f)
{
    std::printf("%s", kMark);
    for (const auto& [name, v] : f)
        std::printf(" %s=%.10g", name.c_str(), v);
    std::printf("\n");
    std::fflush(stdout);
}

Figures parse(const QByteArray& line)
{
    Figures f;
    if (!line.startsWith(kMark))
        return f;
    // sizeof counts the closing zero, hence the minus one. The rest begins with a space, so the
    // first piece is empty; having no '=', it is skipped.
    for (const QByteArray& pair : line.mid(int(sizeof kMark) - 1).split(' ')) {
        const int eq = pair.indexOf('=');
        if (eq > 0)
            f[pair.left(eq).toStdString()] = pair.mid(eq + 1).toDouble();
    }
    return f;
}

Figures runChild(const QStringList& arguments, const QString& program, int* exitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, arguments);
    // No time limit: a measurement may outlast the 30 seconds that Qt waits by default.
    p.waitForFinished(-1);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith(kMark))
            return parse(line);
    return {};
}

double value(const Figures& f, const std::string& name, double fallback)
{
    const auto it = f.find(name);
    return it == f.end() ? fallback : it->second;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper middle value: 1, 2, 3, 4 gives index 2, so 3. The result
    // is always a measured value, not a mean.
    return values[values.size() / 2];
}

Figures medianOfEach(const QList<Figures>& runs)
{
    // Gathers the names of every run, so a figure reported by one run alone gets a median too.
    Figures names;
    for (const Figures& r : runs)
        names.insert(r.begin(), r.end());
    Figures out;
    for (const auto& [name, unused] : names) {
        (void)unused;
        std::vector<double> v;
        for (const Figures& r : runs)
            v.push_back(value(r, name));
        out[name] = median(v);
    }
    return out;
}

Figures runOfMedian(QList<Figures> runs, const std::string& name)
{
    if (runs.isEmpty())
        return {};
    std::sort(runs.begin(), runs.end(),
              [&name](const Figures& a, const Figures& b) { return value(a, name) < value(b, name); });
    return runs.at(runs.size() / 2);
}

double seedInChild(const QStringList& arguments, const QString& program)
{
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute(program.isEmpty() ? QCoreApplication::applicationFilePath() : program,
                                     QStringList{QStringLiteral("--child"), QStringLiteral("seed")} + arguments);
    // execute() returns a negative code when the program cannot start or crashes, so testing for 0
    // covers these as well.
    return rc == 0 ? t.elapsed() / 1000.0 : -1;
}

int seedStatus(const QString& why)
{
    if (why.isEmpty())
        return 0;
    std::fprintf(stderr, "seeding failed: %s\n", qPrintable(why));
    return 1;
}

long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // From "VmRSS:   1234 kB" the field name is cut off, the blanks are trimmed and the first
    // word, 1234, is converted.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

long currentRssKb() { return statusKb("VmRSS:"); }

long peakRssKb() { return statusKb("VmHWM:"); }

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void offscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench
