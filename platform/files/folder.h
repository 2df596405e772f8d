// folder.h: listing a folder and recognising the names that mkstemp and mkdtemp make.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// The names of a folder's entries, "." and ".." left out; empty when it cannot be read.
std::vector<QByteArray> folderEntries(const QByteArray &path);
// The same of the folder open as dirFd (which stays open and is not moved).
std::vector<QByteArray> folderEntries(int dirFd);

// Whether text is the six letters and digits that mkstemp and mkdtemp put for "XXXXXX".
bool isTemporarySuffix(QByteArrayView text);
