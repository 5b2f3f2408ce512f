// SPDX-License-Identifier: MIT
// Records read back by a real JSON parser, python3's json module.
#ifndef KVT7_PYTHON_JSON_H
#define KVT7_PYTHON_JSON_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// What python3 makes of the records: EXPRESSION evaluated with r bound to
// the last record. The file is read as strict UTF-8, one JSON text a line.
inline std::string Python(const std::string &records, const std::string &expression) {
    char path[] = "/tmp/kvt7-records-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, records.data(), records.size()), (ssize_t)records.size());
    close(fd);
    std::string command = std::string("python3 -c 'import json,sys\n"
                                       "lines=open(sys.argv[1],encoding=\"utf-8\",newline=\"\").read().split(\"\\n\")\n"
                                       "assert lines[-1]==\"\", \"a record without its newline\"\n"
                                       "rs=[json.loads(l) for l in lines[:-1]]\n"
                                       "r=rs[-1]\n"
                                       "print((") +
                          expression + "))' " + path + " 2>&1";
    std::string output;
    FILE *python = popen(command.c_str(), "r");
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, python)) > 0) output.append(buffer, got);
    EXPECT_EQ(pclose(python), 0) << output;
    unlink(path);
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

#endif
