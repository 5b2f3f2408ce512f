// SPDX-License-Identifier: MIT
// kvt7batch: the card test for unattended benches and production lines.
// The same search and the same seven tests as kvt7test, with a verdict a
// program reads (the exit status, a JSON record per card), a time-out on
// every reply, and several cards at once. It never reads a terminal.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "batch_list.h"
#include "batch_options.h"
#include "batch_run.h"
#include "batch_several.h"
#include "batch_system.h"
#include "card.h"
#include "console.h"

static const char kHelp[] =
    "Usage : kvt7batch [--device CHEMIN]... [--all] [--timeout SECONDES] [--record FICHIER]\n"
    "                  [--live DOSSIER]\n"
    "        kvt7batch --list [--timeout SECONDES]\n"
    "        kvt7batch --help | --version\n"
    "Teste les cartes KVT7Lonx3 sans operateur : une ligne par carte, un\n"
    "enregistrement JSON par carte (--record), aucune touche attendue.\n"
    "  --device CHEMIN     la carte de cette interface (a repeter pour plusieurs)\n"
    "  --all               toutes les interfaces de la carte, en meme temps\n"
    "  --timeout SECONDES  attente la plus longue d'une reponse (2 par defaut)\n"
    "  --record FICHIER    ajoute les enregistrements a FICHIER (- : sortie standard)\n"
    "  --live DOSSIER      l'etat de chaque emplacement, en cours puis son verdict,\n"
    "                      un fichier par emplacement dans DOSSIER (kvt7watch le lit)\n"
    "  --list              les interfaces de la carte et leur identification\n"
    "Statut : 0 tout OK, 1 un test KO, 2 carte refusee ou absente,\n"
    "3 carte muette ou echange en echec, 64 usage, 130/143 interrompu.\n";

// The cards to test under --all: the interfaces that carry the card's
// hardware ID. None: the one record of a run without a card.
static int RunAll(const BatchOptions *options) {
    BatchCardList cards;
    int result = BatchListCards(&cards);
    int status;
    if (result != CARD_OK || cards.count == 0) {
        status = BatchReportNoCard(result != CARD_OK ? result : CARD_NOT_FOUND);
    } else if (cards.count == 1) {
        status = BatchTestCard(cards.paths[0], options->timeoutMs);
    } else {
        status = BatchRunSeveral(cards.paths, cards.count, options);
    }
    BatchFreeCards(&cards);
    return status;
}

static int Run(BatchOptions *options) {
    if (options->all) return RunAll(options);
    for (int d = 0; d < options->deviceCount; d++) options->devices[d] = BatchInterfacePath(options->devices[d]);
    if (options->deviceCount > 1) return BatchRunSeveral(options->devices, options->deviceCount, options);
    return BatchTestCard(options->deviceCount == 1 ? options->devices[0] : NULL, options->timeoutMs);
}

int main(int argc, char **argv) {
    // A closed standard stream must not become the card's node.
    ConsoleOpenStandardStreams();
    static BatchOptions options;
    char error[512];
    if (!BatchParseOptions(argc, argv, &options, error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
        return BATCH_EXIT_USAGE;
    }
    if (options.help || options.version) {
        const char *text = options.help ? kHelp : "kvt7batch " KVT7_VERSION "\n";
        ConsoleWrite(text, strlen(text));
        return 0;
    }
    if (options.list) return BatchListInterfaces(options.timeoutMs);
    if (!BatchOpenRecord(options.record, error, sizeof error)) {
        fprintf(stderr, "kvt7batch : %s : %s\n", options.record, error);
        return BATCH_EXIT_USAGE;
    }
    if (!BatchOpenLive(options.live, error, sizeof error)) {
        fprintf(stderr, "kvt7batch : %s : %s\n", options.live, error);
        return BATCH_EXIT_USAGE;
    }
    BatchCatchSignals();
    int status = Run(&options);
    BatchEndByInterruption();
    return status;
}
