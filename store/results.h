// results.h: the results table (at most 200 records, in the order of entry) and its file
// "eredm.dat": the records one after another, 75 bytes each, no header; no file when empty.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>

class QIODevice;

inline const QString resultsFileName = QStringLiteral("eredm.dat");

struct ResultRec
{
    char playerName[30]; // Windows-1250, space filled, no terminator
    char timeText[15];
    char moveText[15];
    char levelName[15];
};
static_assert(sizeof(ResultRec) == 75, "a result record is 75 bytes");

constexpr int maxResults = 200;

// Record k (1-based) is results[k - 1]; records 1..resultCount are in use.
extern std::array<ResultRec, maxResults> results;
extern qint32 resultCount;

// text's bytes in a field of 30 or 15 bytes, filled with spaces; a longer text is cut.
QByteArray pad30(QByteArrayView text);
QByteArray pad15(QByteArrayView text);

// "Nagyon Könnyű" .. "Nagyon Nehéz" for 1..5, empty for any other value.
QString levelName(int difficulty);

ResultRec makeResult(const QString &name, const QString &time, qint32 moves, int difficulty);
QByteArray encodeResults();

// Reads the records of an open results file into table, count the number read. Throws IoError
// (naming name) at a trailing partial record or a record past maxResults; the records read
// before it stay.
void readResults(QIODevice &file, const QString &name, std::array<ResultRec, maxResults> &table, qint32 &count);
// Loads the file when it exists. A file that cannot be loaded whole (unreadable, a trailing
// partial record, more than 200 records) is kept as it is: no save of this run will replace or
// remove it. Returns what the window tells the player of such a file, empty otherwise.
QString loadResults();
// Writes the table, or removes the file when the table is empty; atomic.
void saveResults();
// Adds a record at the end and returns empty; a full table refuses it and returns what the
// window tells the player.
QString appendResult(const ResultRec &record);
// row: 1..resultCount removes that record, resultCount + 1 (the blank row) the last one.
void deleteResult(int row);

// Whether saves are held back because the file could not be loaded whole.
bool resultsFileKept();
// Back to the state of process start, for tests.
void resetResults();
