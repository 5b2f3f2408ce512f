// SPDX-License-Identifier: MIT
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <time.h>
#include <windows.h>

#include <algorithm>

#include "report_system.h"

bool ReportListFolder(const std::string &folder, std::vector<std::string> *files) {
    std::string prefix = folder.back() == '/' || folder.back() == '\\' ? folder : folder + "\\";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((prefix + "*.jsonl").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A readable folder without such a file is no error.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return false;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files->push_back(prefix + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(files->begin(), files->end());
    return true;
}

bool ReportIsFolder(const std::string &path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ReportBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

// The C library's localtime, which reads TZ as Windows' C runtime does, or
// else the system's zone; its offset is the difference between the local
// fields and the UTC ones read back as UTC.
long long ReportLocalOffsetMs(long long ms) {
    __time64_t seconds = (__time64_t)(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    struct tm local;
    if (_localtime64_s(&local, &seconds) != 0) return 0;
    __time64_t asUtc = _mkgmtime64(&local);
    return asUtc == -1 ? 0 : (long long)(asUtc - seconds) * 1000;
}

struct Beside {
    void (*run)(void *);
    void *data;
};

static DWORD WINAPI RunBeside(LPVOID beside) {
    ((Beside *)beside)->run(((Beside *)beside)->data);
    return 0;
}

void ReportRunBoth(void (*own)(void *), void *ownData, void (*beside)(void *), void *besideData) {
    Beside other = {beside, besideData};
    HANDLE thread = CreateThread(nullptr, 0, RunBeside, &other, 0, nullptr);
    own(ownData);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    } else {
        beside(besideData);
    }
}
