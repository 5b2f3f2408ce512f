// SPDX-License-Identifier: MIT
// Runs a fuzz target's checks over saved inputs, without the fuzzer: the seed
// corpus and every input that once found a fault. Arguments are directories
// (a missing one holds nothing) or files.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check.h"

static std::vector<std::string> InputsIn(const std::string &path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return {};
    if (!S_ISDIR(status.st_mode)) return {path};
    std::vector<std::string> inputs;
    DIR *dir = opendir(path.c_str());
    if (dir == NULL) {
        perror(path.c_str());
        exit(1);
    }
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') inputs.push_back(path + "/" + entry->d_name);
    }
    closedir(dir);
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

int main(int argc, char **argv) {
    size_t count = 0;
    for (int i = 1; i < argc; i++) {
        for (const std::string &input : InputsIn(argv[i])) {
            std::ifstream file(input, std::ios::binary);
            if (!file) {
                fprintf(stderr, "%s: cannot be read\n", input.c_str());
                return 1;
            }
            std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            fprintf(stderr, "replay: %s\n", input.c_str());
            LLVMFuzzerTestOneInput(data.data(), data.size());
            count++;
        }
    }
    printf("replay: %zu inputs\n", count);
    // No input at all means the paths are wrong, not that all is well.
    return count > 0 ? 0 : 1;
}
