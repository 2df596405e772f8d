// folder.cpp: folder listing of folder.h. Plain readdir: the start-up scans run before the
// first frame, and a listing with name filters would bring in a regular expression engine.
#include "platform/files/folder.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

std::vector<QByteArray> folderEntries(const QByteArray &path)
{
    std::vector<QByteArray> names;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

bool isTemporarySuffix(QByteArrayView text)
{
    const auto alphanumeric = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return text.size() == 6 && std::all_of(text.begin(), text.end(), alphanumeric);
}
