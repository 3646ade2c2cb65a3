#pragma once

#include <memory>

namespace loader {
namespace txt {

class FactionTXTLoader;

// The text-file loaders the engine hands out.
class TXTLoaders {
public:
	TXTLoaders();
	~TXTLoaders();
	TXTLoaders(const TXTLoaders&) = delete;
	TXTLoaders& operator=(const TXTLoaders&) = delete;

	std::unique_ptr<FactionTXTLoader> factions;
};

}  // namespace txt
}  // namespace loader
