#pragma once

#include "game/backend/rules/Rules.h"

namespace game {
namespace backend {
namespace rules {

// The rules every game uses: the six levels, starting at "Transcend".
class Default : public Rules {
	TORVIN_CLASS(Rules, "Default")

public:
	const std::string& GetDefaultDifficultyLevel() const override;

protected:
	void InitRules() override;
};

}  // namespace rules
}  // namespace backend
}  // namespace game
