#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test {

// Named inputs of a fuzz target's corpus.
typedef std::vector<std::pair<std::string, std::string>> seeds_t;

// Checks that fuzz/corpus/<corpus>/ holds each seed as it is written today,
// so a change of a format shows first in the test of its seeds. With
// TORVIN_WRITE_SEEDS=1 in the environment it writes them there instead.
void ExpectSeeds(const std::string& corpus, const seeds_t& seeds);

}  // namespace test
