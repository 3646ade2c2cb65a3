// The argument lists of running calls.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "osk/Val.h"

namespace osk::runner {

// A call's argument list, taken from those of the calls running on this
// thread, innermost last: a call reuses the list of its depth instead of
// allocating one. A deque, so a deeper call never moves a list that a running
// one reads.
template <typename T>
class ArgumentListOf {
public:
	ArgumentListOf()
		: values(Take()) {}
	~ArgumentListOf() { Lists().used--; }
	ArgumentListOf(const ArgumentListOf&) = delete;
	ArgumentListOf& operator=(const ArgumentListOf&) = delete;

	std::vector<T>& values;

private:
	struct lists_t {
		std::deque<std::vector<T>> lists;
		size_t used = 0;
	};
	static lists_t& Lists() {
		thread_local lists_t lists;
		return lists;
	}
	static std::vector<T>& Take() {
		auto& lists = Lists();
		if (lists.used == lists.lists.size()) {
			lists.lists.emplace_back();
		}
		auto& values = lists.lists[lists.used++];
		values.clear();
		return values;
	}
};

// For native functions, which take value objects.
typedef ArgumentListOf<Value*> ArgumentList;
// For script functions.
typedef ArgumentListOf<Val> ValueList;

}  // namespace osk::runner
