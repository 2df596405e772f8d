// harness.h: what the libFuzzer harnesses share: the failed-check abort, quiet Qt messages, a
// private working directory for the readers that use the current one, and outcome features.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s at %s:%d\n", #condition, __FILE__,       \
                         __LINE__);                                                              \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace fuzz {

// Qt's warnings (QFile, QBuffer) would flood the fuzzer's output; fatal messages still abort.
inline void quietQt()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "Qt fatal: %s\n", qPrintable(message));
            std::abort();
        }
    });
}

inline QString &privateDirectory()
{
    static QString path;
    return path;
}

// A directory of this process on tmpfs where there is one (the results save syncs to disk), also
// made TMPDIR so that the pack's extraction directories land in it. Removed at a normal exit.
inline void makePrivateDirectory(const char *harness)
{
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/velmira-%1-XXXXXX").arg(QLatin1String(harness)));
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    privateDirectory() = QFile::decodeName(pattern);
    ::setenv("TMPDIR", pattern.constData(), 1);
    std::atexit([] { QDir(privateDirectory()).removeRecursively(); });
}

// The private directory is the current one for the scope only: libFuzzer's own paths (corpus,
// artifacts, inputs named on the command line) may be relative.
class InPrivateDirectory
{
public:
    InPrivateDirectory()
        : home_(::open(".", O_RDONLY | O_DIRECTORY))
    {
        FUZZ_CHECK(home_ >= 0);
        FUZZ_CHECK(::chdir(QFile::encodeName(privateDirectory()).constData()) == 0);
    }
    ~InPrivateDirectory()
    {
        FUZZ_CHECK(::fchdir(home_) == 0);
        ::close(home_);
    }
    InPrivateDirectory(const InPrivateDirectory &) = delete;
    InPrivateDirectory &operator=(const InPrivateDirectory &) = delete;

private:
    int home_;
};

// libjpeg and SDL are not instrumented, so libFuzzer sees no coverage inside them. Each kind of
// outcome they report counts as a feature of its own instead: the error text up to its first
// digit, so that the bytes and numbers an error names do not make kinds of their own.
inline void markOutcome(QByteArrayView text)
{
    __attribute__((section("__libfuzzer_extra_counters"))) static std::uint8_t counters[4096];
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            break;
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    }
    counters[hash % sizeof counters] = 1;
}

inline void writeFile(const QString &name, const QByteArray &data)
{
    QFile file(name);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(data) == data.size());
}

} // namespace fuzz
