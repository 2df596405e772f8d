// safesave.h: saving and removing the player's files so that a crash or a refusal never
// loses what was stored: atomic replacement, links followed, protected files refused.
#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path by data so that a crash leaves the old content or the new, never
// a torn file: a temporary file beside it is written, flushed to disk and renamed over. A file
// that is write-protected is refused with IoError, as an in-place write would be. Through a
// symbolic link the link's target is replaced, in its own folder. Where the folder forbids new
// files but the file may be written, the file is rewritten in place (see safesave.cpp for what
// a crash then leaves). The path is taken as bytes (QFile::encodeName): a relative name works
// in a folder whose own path is not UTF-8.
void writeFileAtomically(const QString &path, const QByteArray &data);

// Removes the file if it exists; a failure throws IoError. A write-protected file is refused
// as writeFileAtomically refuses it; through a link the target is removed and the link stays;
// where the folder forbids removal but the file may be written, the file is emptied instead.
void removeFileIfExists(const QString &path);

// Removes the temporaries that a save of path killed half-way left behind: beside path, and
// beside the target of a link in its place, where the save writes them. Plain files of this
// user only.
void removeStaleTemporariesOf(const QString &path);
