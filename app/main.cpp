// kvt7test: the bench test of a KVT7Lonx3 card. It takes no arguments.
#include "console.h"
#include "test_sequence.h"

int main(void) {
    ConsoleBegin();
    return RunTestSequence();
}
