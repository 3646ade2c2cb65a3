/*
 * Creates the faction loader together with its owner and destroys it here, where its type is
 * complete.
 */
#include "loader/txt/TXTLoaders.h"

#include "loader/txt/FactionTXTLoader.h"

namespace loader {
namespace txt {

TXTLoaders::TXTLoaders()
	: factions(std::make_unique<FactionTXTLoader>()) {}

TXTLoaders::~TXTLoaders() = default;

}  // namespace txt
}  // namespace loader
