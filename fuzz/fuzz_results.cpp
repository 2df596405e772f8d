// fuzz_results.cpp: libFuzzer harness of the results file eredm.dat. A whole file goes through
// loadResults and saveResults; a damaged one through loadResults alone, which reports it and
// keeps the file from every save.
#include "fuzz/harness.h"

#include "platform/files/cp1250.h"
#include "platform/files/regularfile.h"
#include "platform/files/safesave.h"
#include "store/results.h"

#include <QFile>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int recordSize = sizeof(ResultRec);

// The results window shows each field through fromCp1250; that text must stand for the same bytes.
void checkFieldsShown()
{
    for (int k = 0; k < resultCount; ++k) {
        const ResultRec &rec = results[k];
        for (const QByteArrayView field : {QByteArrayView(rec.playerName, sizeof rec.playerName),
                                           QByteArrayView(rec.timeText, sizeof rec.timeText),
                                           QByteArrayView(rec.moveText, sizeof rec.moveText),
                                           QByteArrayView(rec.levelName, sizeof rec.levelName)}) {
            const QString shown = fromCp1250(field);
            FUZZ_CHECK(shown.size() == field.size());
            FUZZ_CHECK(toCp1250(shown) == field);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    fuzz::makePrivateDirectory("results");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString fileName = QStringLiteral("eredm.dat");
    const int wholeRecords = static_cast<int>(input.size() / recordSize);
    fuzz::InPrivateDirectory here;
    fuzz::writeFile(fileName, input);

    if (input.size() % recordSize == 0 && wholeRecords <= maxResults) {
        FUZZ_CHECK(loadResults().isEmpty());
        FUZZ_CHECK(!resultsFileKept());
        FUZZ_CHECK(resultCount == wholeRecords);
        FUZZ_CHECK(encodeResults() == input);
        checkFieldsShown();
        // A load and a save keep the file byte for byte; an empty table leaves no file.
        saveResults();
        if (wholeRecords == 0)
            FUZZ_CHECK(!QFile::exists(fileName));
        else
            FUZZ_CHECK(readWholeFile(fileName) == input);
    } else {
        resetResults();
        FUZZ_CHECK(!loadResults().isEmpty());
        FUZZ_CHECK(resultsFileKept());
        FUZZ_CHECK(resultCount == std::min(wholeRecords, maxResults));
        FUZZ_CHECK(encodeResults() == input.left(qsizetype(resultCount) * recordSize));
        checkFieldsShown();
    }
    removeFileIfExists(fileName);
    return 0;
}
