// SPDX-License-Identifier: MIT
#include "access_advice.h"

#include <stdio.h>

#include "udev_rule_linux.h"

// What the rule does not give, in the order a bench engineer mends it: the
// rule, the group, the node, the account, the session.
static const char *RuleAdvice(const AccessFacts *facts) {
    // The checks run in the order of the mending: the first fact missing decides, and each later
    // check assumes every earlier fact holds.
    if (!facts->ruleFound)
        return "installer la regle udev " KVT7_UDEV_RULE_FILE " (paquet kvt7test) puis rebrancher la carte, ou lancer en root.";
    // The rule still opens the node to a session with a seat through uaccess, so a replug at that
    // session is enough.
    if (!facts->ruleGivesGroup && facts->atSeat)
        return "rebrancher la carte et travailler a la session locale (la regle y donne acces), ou lancer en root.";
    if (!facts->ruleGivesGroup)
        return "la regle trouvee n'ouvre la carte qu'a la session locale, et cette session n'a pas de siege (SSH, cron, "
               "service) : installer la regle du paquet kvt7test a jour (groupe " KVT7_ACCESS_GROUP
               "), ou travailler a la session locale.";
    // This is reached only when the rule does give the group, which is then of no use until the
    // group exists.
    if (!facts->groupExists)
        return "creer le groupe " KVT7_ACCESS_GROUP " (addgroup --system " KVT7_ACCESS_GROUP
               ") puis rebrancher la carte, ou lancer en root.";
    if (!facts->nodeForGroup)
        return "la regle n'est pas appliquee a ce noeud (groupe " KVT7_ACCESS_GROUP ", mode 0660 attendus) : rebrancher "
               "la carte, ou en root udevadm control --reload-rules puis udevadm trigger --subsystem-match=hidraw.";
    // NULL means the rule, the group and the node are in order, which leaves AccessAdvice to judge
    // the account and its session.
    return NULL;
}

void AccessAdvice(const AccessFacts *facts, char *advice, size_t size) {
    const char *ruleAdvice = RuleAdvice(facts);
    const char *account = facts->account;
    // Rule, group and node come first: adding the account to the group does not help while the
    // node is not the group's.
    if (ruleAdvice != NULL) {
        snprintf(advice, size, "%s", ruleAdvice);
    } else if (!facts->accountInGroup && facts->atSeat) {
        snprintf(advice, size,
                 "la session locale n'a pas recu l'acces au noeud : rebrancher la carte, ou adduser %s " KVT7_ACCESS_GROUP
                 " puis se reconnecter.",
                 account);
    } else if (!facts->accountInGroup) {
        snprintf(advice, size,
                 "le compte %s n'est ni a la session locale ni dans le groupe " KVT7_ACCESS_GROUP
                 " : en root adduser %s " KVT7_ACCESS_GROUP ", puis se reconnecter.",
                 account, account);
    } else if (!facts->processInGroup) {
        snprintf(advice, size,
                 "le compte %s est dans le groupe " KVT7_ACCESS_GROUP
                 ", mais pas cette session, ouverte avant : se deconnecter puis se reconnecter.",
                 account);
    } else {
        snprintf(advice, size,
                 "le compte %s et le noeud sont en regle (groupe " KVT7_ACCESS_GROUP
                 ") : voir la raison ci-dessus, ou lancer en root.",
                 account);
    }
}
