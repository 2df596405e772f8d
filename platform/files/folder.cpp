// folder.cpp: folder listing of folder.h. Plain readdir: the start-up scans run before the
// first frame, and a listing with name filters would bring in a regular expression engine.
#include "platform/files/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

std::vector<QByteArray> folderEntries(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<QByteArray> names = folderEntries(fd);
    ::close(fd);
    return names;
}

std::vector<QByteArray> folderEntries(int dirFd)
{
    std::vector<QByteArray> names;
    // A descriptor of its own: closedir closes it, and the listing starts at the beginning.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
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
