// results.cpp: the results table and file of results.h.
#include "store/results.h"

#include "app/levels.h"
#include "platform/files/cp1250.h"
#include "platform/files/ioerror.h"
#include "platform/files/recordfile.h"
#include "platform/files/regularfile.h"
#include "platform/files/safesave.h"

#include <QFile>

#include <cstring>

// Holds the results table in memory as fixed-size records and exchanges it with its file as a
// whole. Only the first resultCount elements of results are valid. appendResult() and
// deleteResult() change memory alone; saveResults() must follow for the file to change. A failed
// loadResults() sets keepFile, which makes saveResults() do nothing until resetResults() clears
// it.
std::array<ResultRec, maxResults> results{};
qint32 resultCount = 0;

namespace {

bool keepFile = false;

QByteArray padded(QByteArrayView text, int width)
{
    // The field starts as all spaces and the text overwrites its front: "abc" at width 15 leaves
    // twelve trailing spaces, while longer text is cut at width. No terminating zero is added.
    QByteArray field(width, ' ');
    std::memcpy(field.data(), text.data(), static_cast<size_t>(std::min<qsizetype>(text.size(), width)));
    return field;
}

template <size_t N>
void setField(char (&field)[N], const QByteArray &bytes)
{
    // Copies N bytes unchecked, so bytes must hold at least that many.
    std::memcpy(field, bytes.constData(), N);
}

// What the window tells the player of a file kept as it is: the reason, then what follows.
QString keepFileAndReport(const QString &reason)
{
    keepFile = true;
    return QStringLiteral("%1\n\nAz \"eredm.dat\" fájl változatlanul megmarad: a játék ebben a futásban "
                          "nem írja felül és nem törli, így az ebben a futásban elért eredmények nem "
                          "kerülnek bele.\nÚj eredménytábla kezdéséhez a játék bezárása után nevezze át "
                          "vagy törölje le az \"eredm.dat\" fájlt.")
        .arg(reason);
}

} // namespace

QByteArray pad30(QByteArrayView text)
{
    return padded(text, 30);
}

QByteArray pad15(QByteArrayView text)
{
    return padded(text, 15);
}

QString levelName(int difficulty)
{
    const DifficultyLevel *level = levelOf(difficultyLevels, difficulty);
    // An unknown difficulty gives an empty name, which makeResult() stores as a field of spaces.
    return level ? QString::fromUtf8(level->name) : QString();
}

ResultRec makeResult(const QString &name, const QString &time, qint32 moves, int difficulty)
{
    ResultRec rec;
    setField(rec.playerName, pad30(toCp1250(name)));
    setField(rec.levelName, pad15(toCp1250(levelName(difficulty))));
    setField(rec.timeText, pad15(toCp1250(time)));
    setField(rec.moveText, pad15(QByteArray::number(moves)));
    return rec;
}

QByteArray encodeResults()
{
    // The records' memory image is the file format, so changing the layout of ResultRec changes
    // the file.
    return QByteArray(reinterpret_cast<const char *>(results.data()), resultCount * qsizetype(sizeof(ResultRec)));
}

void resetResults()
{
    resultCount = 0;
    keepFile = false;
}

void readResults(QIODevice &file, const QString &name, std::array<ResultRec, maxResults> &table, qint32 &count)
{
    count = 0;
    readRecords(file, sizeof(ResultRec), name, [&](QByteArrayView record) {
        // Thrown before the copy, so a surplus record never writes past the table; the first
        // maxResults records stay loaded and counted.
        if (count == maxResults)
            throw IoError(QStringLiteral("Az \"eredm.dat\" több mint %1 eredményt tartalmaz; "
                                         "az első %1 látható.").arg(maxResults));
        std::memcpy(&table[count], record.data(), sizeof(ResultRec));
        ++count;
    });
}

QString loadResults()
{
    resetResults();
    QFile file(resultsFileName);
    // A missing file is simply an empty table: keepFile stays false and a later save may create
    // the file.
    if (!file.exists())
        return {};
    try {
        openForReading(file, QStringLiteral("Az eredmények fájlja nem olvasható"));
        readResults(file, resultsFileName, results, resultCount);
    } catch (const IoError &e) {
        return keepFileAndReport(QString::fromUtf8(e.what()));
    }
    return {};
}

void saveResults()
{
    if (keepFile)
        return;
    // An empty table is stored as no file at all.
    if (resultCount == 0)
        removeFileIfExists(resultsFileName);
    else
        writeFileAtomically(resultsFileName, encodeResults());
}

QString appendResult(const ResultRec &record)
{
    if (resultCount >= maxResults)
        return QStringLiteral("Az eredménytábla megtelt (%1 eredmény), ez az eredmény nem "
                              "került be. Régebbi eredmények törölhetők az Eredmények "
                              "ablakban.").arg(maxResults);
    results[resultCount] = record;
    ++resultCount;
    return {};
}

void deleteResult(int row)
{
    if (resultCount <= 0)
        return;
    // row counts from 1, so its record is results[row - 1]. With four records and row 2,
    // results[2] and results[3] move down one place and the count becomes 3; the last row needs no
    // move.
    if (row >= 1 && row <= resultCount - 1) {
        for (int i = row; i <= resultCount - 1; ++i)
            results[i - 1] = results[i];
    }
    --resultCount;
}

bool resultsFileKept()
{
    return keepFile;
}
