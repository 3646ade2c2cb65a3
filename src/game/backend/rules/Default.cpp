#include "game/backend/rules/Default.h"

namespace game {
namespace backend {
namespace rules {

namespace {

const std::string DEFAULT_DIFFICULTY_LEVEL = "Transcend";

}  // namespace

const std::string& Default::GetDefaultDifficultyLevel() const {
	return DEFAULT_DIFFICULTY_LEVEL;
}

void Default::InitRules() {}

}  // namespace rules
}  // namespace backend
}  // namespace game
