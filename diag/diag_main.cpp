// kvt7diag: why kvt7test does or does not accept the card. It runs
// kvt7test's own search, sending nothing but the identify command, and
// tells each step, then the result kvt7test gives and what to do.
#include "card.h"
#include "diag_report.h"

int main(void) {
    DiagBegin(stdout);
    return DiagVerdict(CardInit());
}
