// SPDX-License-Identifier: MIT
// kvt7upload: sends the station's records to the line's PostgreSQL
// database, each exactly once, whatever fails on the way.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "console.h"
#include "upload_follow.h"
#include "upload_options.h"

static const char kConfig[] = "/etc/kvt7test/upload.conf";

static const char kHelp[] =
    "Usage : kvt7upload [--once] [--database CONNINFO] [--state DOSSIER] [FICHIER...]\n"
    "        kvt7upload --help | --version\n"
    "Envoie les enregistrements des fichiers (par defaut ceux du poste de test,\n"
    "/var/lib/kvt7test/records.jsonl) a la base PostgreSQL de la ligne, chacun\n"
    "une fois, puis ceux qui s'y ajoutent. Reglages par defaut : " "/etc/kvt7test/upload.conf.\n"
    "  --once               envoie ce que les fichiers contiennent, puis s'arrete\n"
    "  --database CONNINFO  la base : chaine de connexion ou URI de libpq\n"
    "  --state DOSSIER      ou garder l'endroit atteint dans chaque fichier\n"
    "Statut : 0 tout envoye, 64 usage, 66 fichier ou etat illisible,\n"
    "75 base injoignable (--once).\n";

// The configuration file's settings, when there is one.
static bool ReadConfig(UploadOptions *options, char *error, size_t size) {
    // A configuration file that cannot be opened is no error: the built-in defaults stand.
    FILE *file = fopen(kConfig, "re");
    if (file == NULL) return true;
    std::string text;
    char chunk[4096];
    // The whole file is read into one string, the form UploadReadConfig takes.
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    fclose(file);
    if (!UploadReadConfig(text.c_str(), options, error, size)) {
        // The reason is copied out because error is both snprintf's destination and, through
        // reason, its source.
        std::string reason = error;
        snprintf(error, size, "%s : %s", kConfig, reason.c_str());
        return false;
    }
    return true;
}

int main(int argc, char **argv) {
    // A closed standard stream must not become the state's or a file's.
    ConsoleOpenStandardStreams();
    UploadOptions options;
    char error[1024];
    // This first parse only catches --help, --version and usage errors before any configuration is
    // read, so help still works with a broken configuration file.
    if (!UploadParseOptions(argc, argv, &options, error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
        return UPLOAD_USAGE;
    }
    if (options.help) {
        fputs(kHelp, stdout);
        return 0;
    }
    if (options.version) {
        printf("kvt7upload %s\n", KVT7_VERSION);
        return 0;
    }
    // The command line wins over the file: read it again over the file's.
    UploadOptions configured;
    // The file's settings go into configured first and the same command line is parsed over them,
    // so --state or --database given there replaces the file's value and file names replace its
    // list.
    if (!ReadConfig(&configured, error, sizeof error) ||
        !UploadParseOptions(argc, argv, &configured, error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
        return UPLOAD_USAGE;
    }
    // The lock's descriptor stays open for the whole run, holding the exclusive lock until exit.
    // It is taken before the state is loaded, so a second uploader waits before reading offsets
    // the first may still change.
    if (UploadLockState(configured.state, error, sizeof error) < 0) {
        fprintf(stderr, "%s\n", error);
        return UPLOAD_NO_INPUT;
    }
    UploadFiles files;
    if (!UploadOpenFiles(configured.state, configured.files, &files, error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
        return UPLOAD_NO_INPUT;
    }
    UploadDatabase db;
    db.conninfo = configured.database;
    // host starts zeroed and gethostname may fill only size - 1 bytes, so the last byte stays zero
    // and the string stays terminated.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    db.station = host;
    int status = configured.once ? UploadOnce(&files, &db) : UploadFollow(&files, &db);
    UploadDisconnect(&db);
    return status;
}
