// SPDX-License-Identifier: MIT
// kvt7watch: the test station's screen, in French. Each socket of the
// fixture as a panel (waiting, a test under way, then its verdict in large
// letters until the next card), and the day's counts; or, with --lines,
// one line per event. It reads what the station writes (kvt7batch's
// records and live state) and needs no root: the group kvt7test.
#include <stdio.h>
#include <string.h>

#include "console.h"
#include "watch_linux.h"
#include "watch_options.h"

static const char kHelp[] =
    "Usage : kvt7watch [--lines] [--no-bell] [--records FICHIER] [--live DOSSIER]\n"
    "                  [--sockets FICHIER]\n"
    "        kvt7watch --help | --version\n"
    "L'ecran du poste de test : chaque emplacement et le verdict de sa derniere\n"
    "carte (ATTENTE, EN COURS, OK, KO, REFUSEE, MUETTE, ARRET), et les comptes du jour.\n"
    "q ou Ctrl+C pour finir.\n"
    "  --lines            une ligne par evenement (carte branchee, verdict), sans ecran\n"
    "  --no-bell          pas de sonnerie a chaque KO\n"
    "  --records FICHIER  les enregistrements (/var/lib/kvt7test/records.jsonl)\n"
    "  --live DOSSIER     l'etat des emplacements (/run/kvt7test)\n"
    "  --sockets FICHIER  le nom des emplacements (/etc/kvt7test/sockets)\n"
    "Statut : 0 fini par q, 1 compte hors du groupe kvt7test, 64 usage,\n"
    "         129, 130, 143 fini par SIGHUP, Ctrl+C (SIGINT), SIGTERM.\n";

int main(int argc, char **argv) {
    ConsoleOpenStandardStreams();
    WatchOptions options;
    char error[512];
    if (!WatchParseOptions(argc, argv, &options, error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
        return WATCH_EXIT_USAGE;
    }
    if (options.help || options.version) {
        const char *text = options.help ? kHelp : "kvt7watch " KVT7_VERSION "\n";
        ConsoleWrite(text, strlen(text));
        return 0;
    }
    return WatchRun(&options);
}
