// The argument lists of running calls.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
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

// Room for a number of values: up to N on the native stack, more in the list
// of this depth.
template <size_t N>
class ValueRoom {
public:
	explicit ValueRoom(size_t count) {
		if (count > N) {
			m_list.emplace();
			m_list->values.resize(count);
			m_values = m_list->values.data();
		}
	}
	ValueRoom(const ValueRoom&) = delete;
	ValueRoom& operator=(const ValueRoom&) = delete;

	Val* Values() { return m_values; }

private:
	Val m_inline[N];
	std::optional<ValueList> m_list;
	Val* m_values = m_inline;
};

}  // namespace osk::runner
