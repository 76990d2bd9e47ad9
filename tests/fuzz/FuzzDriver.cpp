// Runs a fuzz target where libFuzzer is not at hand: every seed of the corpus
// as it is, then a fixed number of inputs made from the seeds by a mutator
// with a fixed seed, so that each run tries the same inputs and a failure
// comes back on the next run.
//
// Arguments, in libFuzzer's spelling: -runs=N mutated inputs (default 1000),
// -seed=S, -max_len=L (default 4096), -timeout=T seconds one input may take
// (default 60), then corpus folders or files. Given only
// files, each is run once and nothing is mutated: a reproducer is replayed.
// When an input kills the process (a signal or a sanitizer's report), it is
// written to fuzz-crash-<program> in the working folder first.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZFUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZFUZZ_SANITIZED 1
#endif
#endif
#ifdef ZFUZZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The input being run, for the crash handlers.
const uint8_t* g_current = nullptr;
size_t g_currentSize = 0;
char g_crashPath[512] = "fuzz-crash";

void writeCurrent()
{
    if (!g_current)
        return;
    const int fd = ::open(g_crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < g_currentSize) {
        const ssize_t n = ::write(fd, g_current + done, g_currentSize - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    const char note[] = "\nfuzz: the input that failed is written to ";
    (void)!::write(2, note, sizeof note - 1);
    (void)!::write(2, g_crashPath, std::strlen(g_crashPath));
    (void)!::write(2, "\n", 1);
}

void onAlarm(int)
{
    const char note[] = "\nfuzz: an input ran past the time limit";
    (void)!::write(2, note, sizeof note - 1);
    writeCurrent();
    ::_exit(70);
}

void onSignal(int sig)
{
    writeCurrent();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void catchCrashes(const char* program)
{
    std::snprintf(g_crashPath, sizeof g_crashPath, "fuzz-crash-%s", QFileInfo(QString::fromLocal8Bit(program))
                                                                      .fileName().toLocal8Bit().constData());
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(sig, onSignal);
    std::signal(SIGALRM, onAlarm);
#ifdef ZFUZZ_SANITIZED
    __sanitizer_set_death_callback(writeCurrent);
#endif
}

// splitmix64: small, fast, and the same everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_s(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1; 0 when n is 0.
    size_t below(size_t n) { return n ? size_t(next() % n) : 0; }

private:
    uint64_t m_s;
};

// Numbers that sit on the edges of lengths and counts.
uint32_t edgeNumber(Rng& rng, size_t size)
{
    static const uint32_t edges[] = {0,      1,          2,          0x7F,       0x80,       0xFF,
                                     0x100,  0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x7FFFFFFF,
                                     0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
    switch (rng.below(4)) {
    case 0: return uint32_t(size);
    case 1: return uint32_t(size + rng.below(3)) - 1;
    default: return edges[rng.below(sizeof edges / sizeof edges[0])];
    }
}

class Mutator {
public:
    Mutator(const QVector<QByteArray>& seeds, uint64_t seed, size_t maxLen) : m_seeds(seeds), m_rng(seed), m_max(maxLen) {}

    QByteArray next()
    {
        QByteArray b = m_seeds.isEmpty() ? QByteArray() : m_seeds.at(int(m_rng.below(size_t(m_seeds.size()))));
        const int steps = 1 + int(m_rng.below(4));
        for (int i = 0; i < steps; ++i)
            mutate(b);
        if (size_t(b.size()) > m_max)
            b.truncate(int(m_max));
        return b;
    }

private:
    size_t pos(const QByteArray& b, bool end = false) { return m_rng.below(size_t(b.size()) + (end ? 1 : 0)); }

    void mutate(QByteArray& b)
    {
        const size_t n = size_t(b.size());
        switch (m_rng.below(10)) {
        case 0: // one bit
            if (n)
                b[int(pos(b))] = char(b[int(pos(b))] ^ (1 << m_rng.below(8)));
            break;
        case 1: { // one byte, an edge value or any
            static const uint8_t bytes[] = {0, 1, 0x7F, 0x80, 0xFF, ',', ';', '\n', '"', '\''};
            if (n)
                b[int(pos(b))] = char(m_rng.below(2) ? bytes[m_rng.below(sizeof bytes)] : uint8_t(m_rng.next()));
            break;
        }
        case 2: { // a few bytes inserted
            QByteArray ins;
            for (size_t k = 1 + m_rng.below(8); k > 0; --k)
                ins.append(char(m_rng.next()));
            b.insert(int(pos(b, true)), ins);
            break;
        }
        case 3: // a run deleted
            if (n)
                b.remove(int(pos(b)), int(1 + m_rng.below(16)));
            break;
        case 4: { // a 16- or 32-bit number at the edges of a length
            const size_t width = m_rng.below(2) ? 4 : 2;
            if (n >= width) {
                const uint32_t v = edgeNumber(m_rng, n);
                const size_t at = m_rng.below(n - width + 1);
                for (size_t k = 0; k < width; ++k)
                    b[int(at + k)] = char((v >> (8 * k)) & 0xFF);
            }
            break;
        }
        case 5: { // the head of this one and the tail of another
            const QByteArray& other = m_seeds.isEmpty() ? b : m_seeds.at(int(m_rng.below(size_t(m_seeds.size()))));
            const QByteArray tail = other.mid(int(m_rng.below(size_t(other.size()) + 1)));
            b = b.left(int(pos(b, true))) + tail;
            break;
        }
        case 6: // cut short
            b.truncate(int(pos(b, true)));
            break;
        case 7: { // grown to the longest input, by a repeated byte or run
            const size_t room = m_max > n ? m_max - n : 0;
            const size_t add = m_rng.below(2) ? room : m_rng.below(room + 1);
            const QByteArray unit = n ? b.mid(int(pos(b)), int(1 + m_rng.below(8))) : QByteArray(1, char(m_rng.next()));
            QByteArray grown;
            while (size_t(grown.size()) < add)
                grown.append(unit);
            b.insert(int(pos(b, true)), grown.left(int(add)));
            break;
        }
        case 8: // a run copied over another place
            if (n > 1) {
                const size_t from = pos(b), len = 1 + m_rng.below(std::min<size_t>(n - from, 32));
                const QByteArray run = b.mid(int(from), int(len));
                const size_t to = m_rng.below(n - len + 1);
                b.replace(int(to), run.size(), run);
            }
            break;
        default: // a run of one byte in a row
            if (n) {
                const size_t at = pos(b), len = 1 + m_rng.below(std::min<size_t>(n - at, 64));
                const char c = char(m_rng.below(2) ? 0xFF : 0);
                b.replace(int(at), int(len), QByteArray(int(len), c));
            }
        }
    }

    const QVector<QByteArray>& m_seeds;
    Rng m_rng;
    size_t m_max;
};

bool readFile(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return true;
}

struct Options {
    long runs = 1000;
    uint64_t seed = 1;
    size_t maxLen = 4096;
    unsigned timeout = 60;
    QStringList folders, files;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        bool ok = true;
        if (a.startsWith(QLatin1String("-runs=")))
            o.runs = a.mid(6).toLong(&ok);
        else if (a.startsWith(QLatin1String("-seed=")))
            o.seed = a.mid(6).toULongLong(&ok);
        else if (a.startsWith(QLatin1String("-max_len=")))
            o.maxLen = size_t(a.mid(9).toULong(&ok));
        else if (a.startsWith(QLatin1String("-timeout=")))
            o.timeout = a.mid(9).toUInt(&ok);
        else if (a.startsWith(QLatin1Char('-')))
            continue; // a libFuzzer option that means nothing here
        else if (QFileInfo(a).isDir())
            o.folders.append(a);
        else if (QFileInfo(a).isFile())
            o.files.append(a);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "fuzz: unusable argument %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

class Runner {
public:
    explicit Runner(unsigned timeout) : m_timeout(timeout) {}

    void run(const QByteArray& input, const QString& what)
    {
        // A copy of its own, so that a read past its end is a read past a block.
        QByteArray copy(input.constData(), input.size());
        g_current = reinterpret_cast<const uint8_t*>(copy.constData());
        g_currentSize = size_t(copy.size());
        QElapsedTimer t;
        t.start();
        ::alarm(m_timeout);
        LLVMFuzzerTestOneInput(g_current, g_currentSize);
        ::alarm(0);
        const qint64 ms = t.elapsed();
        g_current = nullptr;
        ++m_count;
        if (ms > m_slowest) {
            m_slowest = ms;
            m_slowestWhat = what;
        }
    }
    long count() const { return m_count; }
    qint64 slowest() const { return m_slowest; }
    const QString& slowestWhat() const { return m_slowestWhat; }

private:
    unsigned m_timeout;
    long m_count = 0;
    qint64 m_slowest = -1;
    QString m_slowestWhat;
};

} // namespace

int main(int argc, char** argv)
{
    catchCrashes(argv[0]);
    Options o;
    if (!parse(argc, argv, o))
        return 2;
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    QVector<QByteArray> seeds;
    QStringList names;
    for (const QString& folder : qAsConst(o.folders))
        for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
            names.append(QDir(folder).filePath(name));
    names += o.files;
    for (const QString& path : qAsConst(names)) {
        QByteArray b;
        if (!readFile(path, b)) {
            std::fprintf(stderr, "fuzz: cannot read %s\n", qPrintable(path));
            return 2;
        }
        seeds.append(b);
    }
    QElapsedTimer total;
    total.start();
    Runner runner(o.timeout);
    runner.run(QByteArray(), QStringLiteral("the empty input"));
    for (int i = 0; i < seeds.size(); ++i)
        runner.run(seeds.at(i), names.at(i));
    if (o.folders.isEmpty() && !o.files.isEmpty())
        o.runs = 0; // a replay
    Mutator mutator(seeds, o.seed, o.maxLen);
    for (long i = 0; i < o.runs; ++i)
        runner.run(mutator.next(), QStringLiteral("mutated input %1 (-seed=%2)").arg(i).arg(o.seed));
    std::printf("fuzz: %ld inputs (%d seeds) in %lld ms; slowest %lld ms: %s\n", runner.count(), int(seeds.size()),
                static_cast<long long>(total.elapsed()), static_cast<long long>(runner.slowest()),
                qPrintable(runner.slowestWhat()));
    return 0;
}
