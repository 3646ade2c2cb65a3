// The second stage of expression building: a flat list of operands and
// operators becomes a tree, split at the loosest operator.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "osk/parser/JS.h"
#include "osk/program/Expression.h"
#include "osk/program/Operator.h"

namespace osk::parser {

namespace {

constexpr size_t NONE = static_cast<size_t>(-1);

bool Before(const si_t::pos_t& a, const si_t::pos_t& b) {
	return a.line < b.line || (a.line == b.line && a.col < b.col);
}

}  // namespace

// expression-tree := [ tree ] operator [ tree ] | operand
JS::built_t<program::Operand> JS::BuildExpressionTree(size_t begin, size_t end) {
	flat_nodes_t& nodes = m_flat;
	const auto take = [&nodes](size_t at) {
		const auto* operand = static_cast<const program::Operand*>(std::exchange(nodes[at].node, nullptr));
		return built_t<program::Operand>{ std::unique_ptr<const program::Operand>(operand), nodes[at].height };
	};
	if (end - begin == 1) {
		const program::Element* only = nodes[begin].node;
		if (only->type == program::Element::ET_OPERATOR) {
			Fail("Unexpected: " + only->ToString(), only->si);
		}
		return take(begin);
	}

	std::vector<size_t>& ops = m_tree_ops;
	ops.clear();
	for (size_t i = begin; i < end; i++) {
		if (nodes[i].node->type == program::Element::ET_OPERATOR) {
			ops.push_back(i);
		}
	}
	if (ops.empty()) {
		Fail("Could not parse expression (forgot ; or operator?)", nodes[begin].node->si);
	}
	const auto info = [&](size_t x) -> const operator_info_t& {
		return OPERATOR_INFO[static_cast<const program::Operator*>(nodes[ops[x]].node)->op];
	};

	// Splitting each range at its rightmost loosest operator, recursively,
	// gives the tree in which every operator's parent binds more loosely or
	// equally and stands to its right when equal. That tree is built here in
	// one pass with a stack, instead of one scan of the list per operator.
	std::vector<size_t>& left = m_tree_left;
	std::vector<size_t>& right = m_tree_right;
	left.assign(ops.size(), NONE);
	right.assign(ops.size(), NONE);
	size_t root = NONE;
	{
		std::vector<size_t>& stack = m_tree_stack;
		stack.clear();
		for (size_t x = 0; x < ops.size(); x++) {
			size_t last = NONE;
			while (!stack.empty() && info(stack.back()).priority >= info(x).priority) {
				last = stack.back();
				stack.pop_back();
			}
			left[x] = last;
			if (!stack.empty()) {
				right[stack.back()] = x;
			}
			stack.push_back(x);
		}
		root = stack.front();
	}

	// An operand-only stretch of the list: empty, one operand, or an error.
	const auto segment = [&](size_t from, size_t to) {
		tree_part_t part;
		if (from == to) {
			return part;
		}
		if (to - from > 1) {
			Fail("Could not parse expression (forgot ; or operator?)", nodes[from].node->si);
		}
		part.from = nodes[from].node->si.from;
		part.to = nodes[from].node->si.to;
		auto operand = take(from);
		part.node = std::move(operand.node);
		part.height = operand.height;
		return part;
	};

	// Built as the recursion would build it: a lone operator fails first,
	// then the right side is built, then the left side, then the link test;
	// so the same error is reported for a faulty list.
	// One side of a split is the built operand, or nothing for an empty
	// side, with the outermost positions of the list nodes it came from.
	std::vector<tree_frame_t>& frames = m_tree_frames;
	std::vector<tree_part_t>& parts = m_tree_parts;
	frames.assign(1, { root, begin, end, 0 });
	parts.clear();
	// Nothing built stays behind when a side fails.
	struct PartsOwner {
		std::vector<tree_part_t>& parts;
		~PartsOwner() { parts.clear(); }
	} const parts_owner{ parts };
	while (!frames.empty()) {
		tree_frame_t& frame = frames.back();
		const size_t x = frame.x;
		const size_t at = ops[x];
		const size_t lo = frame.lo;
		const size_t hi = frame.hi;
		if (frame.stage == 0) {
			if (lo == at && hi == at + 1) {
				Fail("Unexpected: " + nodes[at].node->ToString(), nodes[at].node->si);
			}
			frame.stage = 1;
			if (right[x] != NONE) {
				frames.push_back({ right[x], at + 1, hi, 0 });
			} else {
				parts.push_back(segment(at + 1, hi));
			}
			continue;
		}
		if (frame.stage == 1) {
			frame.stage = 2;
			if (left[x] != NONE) {
				frames.push_back({ left[x], lo, at, 0 });
			} else {
				parts.push_back(segment(lo, at));
			}
			continue;
		}
		frames.pop_back();

		tree_part_t a = std::move(parts.back());
		parts.pop_back();
		tree_part_t b = std::move(parts.back());
		parts.pop_back();
		const auto* op = static_cast<const program::Operator*>(nodes[at].node);
		const std::string text = op->ToString();
		const bool has_a = a.node != nullptr;
		const bool has_b = b.node != nullptr;
		switch (info(x).link) {
			case OL_LEFT:
				if (!has_a) Fail("Left operand missing for operator: " + text, op->si);
				if (has_b) Fail("Right operand unexpected for operator: " + text, op->si);
				break;
			case OL_RIGHT:
				if (!has_b) Fail("Right operand missing for operator: " + text, op->si);
				if (has_a) Fail("Left operand unexpected for operator: " + text, op->si);
				break;
			case OL_EITHER:
				if (!has_a && !has_b) Fail("Neither left nor right operand is found, for operator: " + text, op->si);
				if (has_a && has_b) {
					Fail("Either left or right operand is expected, both found, for operator: " + text, op->si);
				}
				break;
			case OL_BOTH:
				if (!has_a) Fail("Left operand missing for operator: " + text, op->si);
				if (!has_b) Fail("Right operand missing for operator: " + text, op->si);
				break;
			case OL_ANY:
				if (!has_a && !has_b) Fail("Neither left nor right operand is found, for operator: " + text, op->si);
				break;
			default:
				throw std::runtime_error(
					"unexpected operator link type: " + std::to_string(static_cast<int>(info(x).link)));
		}

		si_t si;
		si.file = op->si.file;
		si.from = has_a && Before(a.from, op->si.from) ? a.from : op->si.from;
		si.to = has_b && Before(op->si.to, b.to) ? b.to : op->si.to;
		tree_part_t result;
		result.height = CheckHeight(std::max<size_t>({ a.height, b.height, 1 }) + 1, op->si);
		result.from = has_b && Before(b.from, si.from) ? b.from : si.from;
		result.to = has_a && Before(si.to, a.to) ? a.to : si.to;
		nodes[at].node = nullptr;
		result.node = std::make_unique<const program::Expression>(si, a.node.release(), op, b.node.release());
		parts.push_back(std::move(result));
	}
	return { std::move(parts.back().node), parts.back().height };
}

}  // namespace osk::parser
