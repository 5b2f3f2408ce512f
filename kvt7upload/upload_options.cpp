// SPDX-License-Identifier: MIT
#include "upload_options.h"

#include <stdio.h>
#include <string.h>

#include "option_value.h"

const char kUploadDefaultState[] = "/var/lib/kvt7upload";
const char kUploadDefaultFile[] = "/var/lib/kvt7test/records.jsonl";

// Always returns false, so callers can return it directly; what and detail are joined with no
// separator.
static bool Fail(char *error, size_t size, const char *what, const std::string &detail) {
    snprintf(error, size, "kvt7upload : %s%s (kvt7upload --help)", what, detail.c_str());
    return false;
}

// Spaces and tabs come off both ends and a carriage return off the end, so a file with CRLF line
// ends reads the same.
static std::string Trimmed(const char *begin, const char *end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) begin++;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) end--;
    return std::string(begin, end);
}

bool UploadReadConfig(const char *text, UploadOptions *options, char *error, size_t size) {
    // The file's own list of files replaces the default one, as a list on
    // the command line replaces the file's.
    bool filesGiven = false;
    int number = 0;
    // Lines are cut at each newline and a last line without one still counts; number also counts
    // blank and comment lines, so an error names the file's own line.
    for (const char *line = text; *line != '\0';) {
        const char *end = strchr(line, '\n');
        if (end == NULL) end = line + strlen(line);
        number++;
        std::string content = Trimmed(line, end);
        line = *end == '\n' ? end + 1 : end;
        // Only a line starting with '#' after trimming is a comment; a '#' further on is part of
        // the value.
        if (content.empty() || content[0] == '#') continue;
        std::string where = "ligne " + std::to_string(number) + " : ";
        // The first '=' splits key from value, so a value may itself hold '=', as a connection
        // string "host=db port=5432" does.
        size_t equals = content.find('=');
        if (equals == std::string::npos) return Fail(error, size, "configuration, ", where + "pas de cle = valeur");
        std::string key = Trimmed(content.data(), content.data() + equals);
        std::string value = Trimmed(content.data() + equals + 1, content.data() + content.size());
        if (key == "database") {
            // database takes an empty value, which selects libpq's defaults; state and file must
            // not be empty.
            options->database = value;
        } else if (key == "state" && !value.empty()) {
            options->state = value;
        } else if (key == "file" && !value.empty()) {
            // The first file line clears the default list and later ones add to it, so three file
            // lines give exactly those three files.
            if (!filesGiven) options->files.clear();
            filesGiven = true;
            options->files.push_back(value);
        } else if (key == "state" || key == "file") {
            return Fail(error, size, "configuration, ", where + key + " sans valeur");
        } else {
            return Fail(error, size, "configuration, ", where + "cle inconnue " + key);
        }
    }
    return true;
}

bool UploadParseOptions(int argc, char **argv, UploadOptions *options, char *error, size_t size) {
    // In given, indices 0 to 2 are the flags and 3 and 4 the options taking a value, so a repeat
    // of either kind is caught.
    static const char *const kFlags[] = {"--once", "--help", "--version"};
    bool *const flags[] = {&options->once, &options->help, &options->version};
    static const char *const kValued[] = {"--database", "--state"};
    std::string *const values[] = {&options->database, &options->state};
    bool given[5] = {};
    std::vector<std::string> files;
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        // After "--", or for any word not starting with '-', the word is a file name; an empty
        // word is refused.
        if (optionsEnd || arg[0] != '-') {
            if (arg[0] == '\0') return Fail(error, size, "nom de fichier vide", "");
            files.push_back(arg);
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            optionsEnd = true;
            continue;
        }
        int known = -1;
        for (int f = 0; f < 3 && known < 0; f++) {
            if (strcmp(arg, kFlags[f]) == 0) {
                known = f;
                *flags[f] = true;
            }
        }
        for (int v = 0; v < 2 && known < 0; v++) {
            int missing = 0;
            // A NULL value without missing means arg is not this option; missing means the option
            // came without its value.
            const char *value = OptionTakeValue(argc, argv, &i, kValued[v], &missing);
            if (value == NULL && !missing) continue;
            if (missing) return Fail(error, size, "valeur manquante apres ", kValued[v]);
            // Only --state refuses an empty value; --database may be empty, for libpq's defaults.
            if (v == 1 && value[0] == '\0') return Fail(error, size, "--state sans dossier", "");
            known = 3 + v;
            *values[v] = value;
        }
        if (known < 0) return Fail(error, size, "option inconnue : ", arg);
        if (given[known]) return Fail(error, size, "option donnee deux fois : ", known < 3 ? kFlags[known] : kValued[known - 3]);
        given[known] = true;
    }
    // argc above 2 means another argument beside the one flag, so --help and --version must stand
    // alone.
    if ((options->help || options->version) && argc > 2) {
        return Fail(error, size, options->help ? "--help" : "--version", " s'emploie seule");
    }
    // Files on the command line replace the configured list whole; with none, the configured or
    // default list stays.
    if (!files.empty()) options->files = files;
    return true;
}
