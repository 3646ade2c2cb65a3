#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace game {
namespace backend {

// A definition that a script let go of while something still used it lives
// on as a form no registry holds, and a second definition may take its
// name. What travels to a peer names a form by reference: 0 for the form its
// registry holds under the name, k for the k-th retired form that the same
// section lists ahead of what uses them. So every side ends with the very
// forms the writer's users had, not the forms their names give.
//
// The writer's side: numbers the retired forms in the order of first use.
// Forms are told apart by address, which is sound while the writer holds
// them all.
template <typename Form>
class RetiredForms {
public:
	// `registered` tells whether the form is the one its registry holds.
	int64_t Ref(const Form* form, bool registered) {
		if (registered || !form) {
			return 0;
		}
		const auto it = m_refs.emplace(form, static_cast<int64_t>(m_forms.size() + 1));
		if (it.second) {
			m_forms.push_back(form);
		}
		return it.first->second;
	}
	const std::vector<const Form*>& Forms() const { return m_forms; }

private:
	std::unordered_map<const Form*, int64_t> m_refs;
	std::vector<const Form*> m_forms;
};

// The reader's side: the form a reference names, given the registered form
// of the name (null when there is none), the section's retired forms and
// their names. A reference past the list, or to a form of another name, is
// a std::runtime_error, as is a name without the registered form it needs.
template <typename Form, typename Key>
Form* ResolveForm(int64_t ref, const std::string& name, Form* registered, const std::vector<Form*>& retired,
	const Key& key, const char* what) {
	if (ref == 0) {
		if (!registered) {
			throw std::runtime_error(std::string(what) + " not found: " + name);
		}
		return registered;
	}
	if (ref < 0 || static_cast<uint64_t>(ref) > retired.size()) {
		throw std::runtime_error(std::string("invalid ") + what + " reference: " + std::to_string(ref));
	}
	Form* form = retired[static_cast<size_t>(ref - 1)];
	if (key(*form) != name) {
		throw std::runtime_error(std::string(what) + " reference " + std::to_string(ref) + " is not " + name);
	}
	return form;
}

}  // namespace backend
}  // namespace game
