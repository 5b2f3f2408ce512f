// SPDX-License-Identifier: MIT
// kvt7upload's settings: the configuration file (/etc/kvt7test/upload.conf)
// gives the defaults, the command line overrides them:
//   kvt7upload [--once] [--database CONNINFO] [--state DIR] [FILE...]
//   kvt7upload --help | --version
#ifndef KVT7_UPLOAD_OPTIONS_H
#define KVT7_UPLOAD_OPTIONS_H

#include <stddef.h>

#include <string>
#include <vector>

extern const char kUploadDefaultState[];
extern const char kUploadDefaultFile[];

struct UploadOptions {
    bool once = false;
    bool help = false;
    bool version = false;
    // A libpq connection string or URI; empty: libpq's own defaults (PGHOST,
    // PGSERVICE, ...).
    std::string database;
    std::string state = kUploadDefaultState;
    std::vector<std::string> files{kUploadDefaultFile};
};

// Takes the settings of a configuration file's text: "key = value" lines
// (database, state, and file, which may be repeated), blank lines and lines
// starting with "#". Returns true, or false with the reason, one line in
// French naming the line, in error.
bool UploadReadConfig(const char *text, UploadOptions *options, char *error, size_t size);

// Takes the command line over what options holds. Returns true, or false
// with the reason, one line in French, in error.
bool UploadParseOptions(int argc, char **argv, UploadOptions *options, char *error, size_t size);

#endif
