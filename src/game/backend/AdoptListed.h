#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace game {
namespace backend {

// How a registry of definitions is changed by AdoptListed. `retire`
// unregisters an id (the definition lives on for what refers to it) and
// `define` registers a definition it takes over; neither keeps the
// registry's definition order, which the caller sets from the result.
template <typename Def>
struct listed_registry_t {
	std::function<std::string(const Def& def)> key;
	std::function<const Def*(const std::string& key)> find;
	std::function<bool(const Def& held, const Def& listed)> same;
	std::function<void(const std::string& key)> retire;
	std::function<void(Def* def)> define;
};

// A host lists one of its registries as it holds it now; this side may hold
// more, or other forms under the same ids, from the events it replayed
// before (a definition's first form stays registered). The registry ends
// with exactly the listed definitions: an id held that is not listed is
// retired, a listed one whose held form differs is retired and defined anew,
// an equal one stays as it is (what refers to it keeps it). Returns the
// listed keys in their order; a key listed twice is a std::runtime_error,
// before anything changed.
template <typename Def>
std::vector<std::string> AdoptListed(std::vector<std::unique_ptr<Def>> listed, const std::vector<std::string>& held,
	const listed_registry_t<Def>& registry) {
	std::vector<std::string> order;
	order.reserve(listed.size());
	std::unordered_set<std::string> keys;
	keys.reserve(listed.size());
	for (const auto& def : listed) {
		order.push_back(registry.key(*def));
		if (!keys.insert(order.back()).second) {
			throw std::runtime_error("definition listed twice: " + order.back());
		}
	}
	for (const auto& key : held) {
		if (!keys.count(key)) {
			registry.retire(key);
		}
	}
	for (size_t i = 0; i < listed.size(); i++) {
		const Def* found = registry.find(order[i]);
		if (found && registry.same(*found, *listed[i])) {
			continue;
		}
		if (found) {
			registry.retire(order[i]);
		}
		registry.define(listed[i].release());
	}
	return order;
}

}  // namespace backend
}  // namespace game
