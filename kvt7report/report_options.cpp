// SPDX-License-Identifier: MIT
#include "report_options.h"

#include <string.h>

#include "option_value.h"

// Always false, so each check can return Fail(...) directly. Every message carries the program
// prefix and a pointer to --help.
static bool Fail(std::string *error, const std::string &what) {
    *error = "kvt7report : " + what + " (kvt7report --help)";
    return false;
}

// Each output may be named once. An empty value such as "--json=" is refused rather than read as
// "not asked".
static bool TakeOutput(const char *name, const char *value, std::string *output, std::string *error) {
    if (!output->empty()) return Fail(error, std::string("option donnee deux fois : ") + name);
    if (value[0] == '\0') return Fail(error, std::string(name) + " sans fichier");
    *output = value;
    return true;
}

// endOfDay is true only for --until. A second --since or --until is refused rather than overriding
// the first.
static bool TakeInstant(const char *name, const char *value, bool endOfDay, bool *given, long long *ms,
                        std::string *error) {
    if (*given) return Fail(error, std::string("option donnee deux fois : ") + name);
    if (!ReportParseInstant(value, endOfDay, ms))
        return Fail(error, std::string("date incorrecte pour ") + name + " : " + value);
    *given = true;
    return true;
}

// --host and --port may repeat. Each value is appended, duplicates included; only an empty name is
// refused.
static bool TakeName(const char *name, const char *value, std::vector<std::string> *names, std::string *error) {
    if (value[0] == '\0') return Fail(error, std::string(name) + " sans nom");
    names->push_back(value);
    return true;
}

// Returns true with *taken left false when arg is none of the three flags. It returns false only
// for a flag given twice.
static bool TakeFlag(const char *arg, ReportOptions *options, bool *taken, std::string *error) {
    static const char *const kNames[] = {"--csv-french", "--help", "--version"};
    bool *const values[] = {&options->csvFrench, &options->help, &options->version};
    for (int f = 0; f < 3; f++) {
        if (strcmp(arg, kNames[f]) != 0) continue;
        *taken = true;
        if (*values[f]) return Fail(error, std::string("option donnee deux fois : ") + arg);
        *values[f] = true;
        return true;
    }
    return true;
}

static bool TakeOption(int argc, char **argv, int *i, ReportOptions *options, std::string *error) {
    const char *arg = argv[*i];
    bool taken = false;
    if (!TakeFlag(arg, options, &taken, error)) return false;
    // A flag was recognised, so no option with a value is tried for it.
    if (taken) return true;
    struct Output {
        const char *name;
        std::string *value;
    };
    const Output outputs[] = {
        {"--json", &options->json}, {"--csv", &options->csv}, {"--junit", &options->junit}, {"--html", &options->html}};
    // Once OptionTakeValue reports a missing value through missing, no later name is tried. The
    // error then names the missing value instead of calling the option unknown.
    int missing = 0;
    const char *value;
    for (const Output &output : outputs) {
        if ((value = OptionTakeValue(argc, argv, i, output.name, &missing)) != nullptr)
            return TakeOutput(output.name, value, output.value, error);
    }
    ReportFilter *filter = &options->filter;
    if (!missing && (value = OptionTakeValue(argc, argv, i, "--since", &missing)) != nullptr)
        return TakeInstant("--since", value, false, &filter->hasSince, &filter->sinceMs, error);
    if (!missing && (value = OptionTakeValue(argc, argv, i, "--until", &missing)) != nullptr)
        return TakeInstant("--until", value, true, &filter->hasUntil, &filter->untilMs, error);
    if (!missing && (value = OptionTakeValue(argc, argv, i, "--host", &missing)) != nullptr)
        return TakeName("--host", value, &filter->hosts, error);
    if (!missing && (value = OptionTakeValue(argc, argv, i, "--port", &missing)) != nullptr)
        return TakeName("--port", value, &filter->ports, error);
    if (missing) return Fail(error, std::string("valeur manquante apres ") + arg);
    return Fail(error, std::string("option inconnue : ") + arg);
}

// The forms that exclude each other.
static bool CheckCombination(int argc, const ReportOptions *options, std::string *error) {
    // argc == 2 means the flag is the only argument, so "--help --json x" is refused.
    if ((options->help || options->version) && argc != 2) return Fail(error, "--help et --version se donnent seules");
    if (options->csvFrench && options->csv.empty()) return Fail(error, "--csv-french va avec --csv");
    int toStandardOutput = 0;
    // Only json, csv and junit may use "-", and only one at a time, since two formats would mix on
    // one stream.
    for (const std::string *output : {&options->json, &options->csv, &options->junit})
        toStandardOutput += *output == "-";
    if (toStandardOutput > 1) return Fail(error, "une seule sortie sur la sortie standard (-)");
    // The HTML page always needs a file of its own.
    if (options->html == "-") return Fail(error, "--html demande un fichier");
    // An --until equal to --since is refused as well, since it would select nothing.
    if (options->filter.hasSince && options->filter.hasUntil && options->filter.untilMs <= options->filter.sinceMs)
        return Fail(error, "--until avant --since");
    return true;
}

bool ReportParseOptions(int argc, char **argv, ReportOptions *options, std::string *error) {
    *options = ReportOptions();
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        // After "--", every argument is an input, even one starting with '-'. A lone "-" is always
        // standard input.
        if (!optionsEnded && strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (optionsEnded || arg[0] != '-' || strcmp(arg, "-") == 0) {
            if (arg[0] == '\0') return Fail(error, "nom de fichier vide");
            options->inputs.push_back(arg);
        } else if (!TakeOption(argc, argv, &i, options, error)) {
            return false;
        }
    }
    // The combination checks run only after every argument is taken, so the options' order does
    // not matter.
    if (!CheckCombination(argc, options, error)) return false;
    // Standard input is added after the checks, only when no input was named.
    if (options->inputs.empty()) options->inputs.push_back("-");
    return true;
}
