// pack.h: the resource pack: the index "trvres.idx" of 20-byte records and the data file
// "trvres.pak". Members are extracted into a private temporary directory of the process, so
// a player's own file of a member's name beside the program is never touched. The directory
// is named "velmira-<pid>-XXXXXX", mode 0700, locked while the game runs: one left by a
// process that was killed is removed at the next start.
#pragma once

#include "pack/packlayout.h"
#include "platform/files/regularfile.h"

#include <QByteArray>
#include <QString>

#include <vector>

extern std::vector<ResEntry> resIndex; // the first records of the index, in file order
extern qint32 resCount;

// As many as the members the game asks for; records after these are ignored, unread.
// An index that ends in a partial record is damaged all the same.
constexpr int maxResEntries = 20;

// Opens both pack files (each missing one is a stop with its message) and reads the index.
void openPack();
// Closes the pack files and removes the extraction folder: its member files through its
// descriptor, then its name, but only while that name still holds this folder. A folder that
// holds anything but member files of ours is left whole. Unpack needs openPack again after it.
void closePack();

// Extracts the member into a member file named after it and returns its path; the caller
// reads it with readMember and deletes it with removeMember. A member not in the index is a
// stop; I/O failures throw IoError.
QString Unpack(const QString &member);

// The bytes of a member file that Unpack made (its path as Unpack returned it), read through
// the extraction folder's descriptor: another user who renames the folder or puts a link in its
// place cannot redirect the read. A file beyond maxBytes throws FileTooLargeError.
QByteArray readMember(const QString &path, qint64 maxBytes = maxWholeFileSize);

// Deletes a member file that Unpack made, through the folder's descriptor as readMember reads
// it. Nothing is flushed: the file is a scratch copy in the private directory, which goes at
// exit anyway. A file already gone is no error.
void removeMember(const QString &path);

// The directory member files go to (made by openPack), decoded for reading.
QString memberDirectory();
// Removes, in the folder tempDir (its bytes), the extraction directories that games of ours
// left: our own, mode 0700, of a process that is gone, their lock free, holding member files
// only. Nothing where another user may rename the folder's entries.
void removeStaleMemberDirectories(const QByteArray &tempDir);
