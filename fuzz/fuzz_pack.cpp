// fuzz_pack.cpp: libFuzzer harness of the resource pack: a fuzzed trvres.idx and trvres.pak
// opened by openPack, members looked up by findMember and extracted by Unpack.
// Input: a 2-byte little-endian index length, the index, then the data file.
#include "fuzz/harness.h"

#include "pack/pack.h"
#include "platform/files/ioerror.h"
#include "platform/files/regularfile.h"
#include "platform/files/safesave.h"

#include <algorithm>
#include <cstdint>

namespace {

// Members the game asks for. A member missing from the index makes Unpack stop the program
// with a modal box, so only members the index holds are extracted.
const char *const members[] = {"1.jpg", "9_c.jpg", "korong.wav", "klikk.wav"};

// The last record whose name field begins with member.
int referenceFind(const QByteArray &index, const QByteArray &member)
{
    int found = -1;
    for (qsizetype at = 0; at + resEntrySize <= std::min<qsizetype>(index.size(), maxResEntries * resEntrySize);
         at += resEntrySize) {
        if (index.mid(at, member.size()) == member)
            found = static_cast<int>(at / resEntrySize);
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    fuzz::makePrivateDirectory("pack");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto *bytes = reinterpret_cast<const char *>(data);
    const qsizetype indexLength = std::min<qsizetype>(data[0] | data[1] << 8, qsizetype(size) - 2);
    const QByteArray index(bytes + 2, indexLength);
    const QByteArray pack(bytes + 2 + indexLength, qsizetype(size) - 2 - indexLength);

    fuzz::InPrivateDirectory here;
    fuzz::writeFile(QStringLiteral("trvres.idx"), index);
    fuzz::writeFile(QStringLiteral("trvres.pak"), pack);
    try {
        openPack();
    } catch (const IoError &) {
        FUZZ_CHECK(index.size() % resEntrySize != 0);
        closePack();
        return 0;
    }
    FUZZ_CHECK(index.size() % resEntrySize == 0);
    // Records past the capacity are ignored.
    FUZZ_CHECK(resCount == std::min<qsizetype>(index.size() / resEntrySize, maxResEntries)
               && qsizetype(resIndex.size()) == resCount);
    for (int i = 0; i < resCount; ++i)
        FUZZ_CHECK(encodeResEntry(resIndex[i]) == index.mid(qsizetype(i) * resEntrySize, resEntrySize));

    for (const char *member : members) {
        const int found = findMember(resIndex, member);
        FUZZ_CHECK(found == referenceFind(index, member));
        if (found < 0)
            continue;
        const ResEntry entry = resIndex[found];
        // A seek past the end succeeds on a file, so an empty member may lie anywhere after 0.
        const bool inData = entry.offset >= 0 && (entry.size <= 0 || qint64(entry.offset) + entry.size <= pack.size());
        QString path;
        try {
            path = Unpack(QString::fromLatin1(member));
        } catch (const IoError &) {
            FUZZ_CHECK(!inData);
            continue;
        }
        FUZZ_CHECK(inData);
        FUZZ_CHECK(path.startsWith(memberDirectory()));
        FUZZ_CHECK(readWholeFile(path) == (entry.size <= 0 ? QByteArray() : pack.mid(entry.offset, entry.size)));
        removeFileIfExists(path);
    }
    closePack();
    return 0;
}
