// Bracket matching, element positions and the errors and limits shared by the
// expression and statement builders.
#include <string>

#include "osk/Exception.h"
#include "osk/parser/Block.h"
#include "osk/parser/JS.h"
#include "platform/Stack.h"

namespace osk::parser {

JS::Nesting::Nesting(JS* parser, const SourceElement* at)
	: m_parser(parser) {
	if (++m_parser->m_nesting > MAX_NESTING) {
		// The destructor does not run for a constructor that throws.
		m_parser->m_nesting--;
		m_parser->Fail("Too deeply nested (more than " + std::to_string(MAX_NESTING) + " levels)", at->si);
	}
	// A script included from deep in a run's calls parses on what is left
	// of the stack.
	if (platform::StackLeft() < (size_t(64) << 10) * platform::STACK_SCALE) {
		m_parser->m_nesting--;
		m_parser->Fail("Too deeply nested for the stack left", at->si);
	}
}

JS::StatementStart::StatementStart(JS* parser, const iterator_t& at)
	: m_parser(parser)
	, m_previous(parser->m_statement_begin) {
	m_parser->m_statement_begin = at;
}

void JS::FindBlockEnds(const source_elements_t& elements) {
	// One pass with a stack gives every bracket the answer that a scan from
	// it would give: a scan from an opening bracket meets the same brackets
	// as the pass does while that bracket is open, so it ends at the same
	// match or fails at the same misfit. A misfit ends every bracket that is
	// open at it, and the scans that start later never see those brackets.
	m_block_ends.assign(elements.size(), block_end_t{ std::string::npos, false });
	std::vector<size_t> open;
	for (size_t i = 0; i < elements.size(); i++) {
		if (elements[i]->type != SE_BLOCK) {
			continue;
		}
		const auto* block = static_cast<const Block*>(elements[i]);
		if (block->block_side == BS_OPEN) {
			open.push_back(i);
			continue;
		}
		if (!open.empty() && static_cast<const Block*>(elements[open.back()])->block_type == block->block_type) {
			m_block_ends[open.back()] = block_end_t{ i, true };
			open.pop_back();
			continue;
		}
		for (const size_t at : open) {
			m_block_ends[at] = block_end_t{ i, false };
		}
		open.clear();
	}
}

bool JS::FindBlockEnd(const iterator_t& begin, const iterator_t& end, iterator_t& close) const {
	const auto* block = static_cast<const Block*>(*begin);
	if (block->block_side != BS_OPEN) {
		Fail(std::string("Unexpected block close: ") + block->block_info.close, block->si);
	}
	const block_end_t& found = m_block_ends[begin - m_elements_begin];
	if (found.at == std::string::npos || found.at >= static_cast<size_t>(end - m_elements_begin)) {
		return false;
	}
	close = m_elements_begin + found.at;
	if (!found.matched) {
		const auto* misfit = static_cast<const Block*>(*close);
		Fail(std::string("Unexpected block close: ") + misfit->block_info.close, misfit->si);
	}
	return true;
}

// the bracket that closes the one at begin, within [begin, end)
JS::iterator_t JS::GetBlockEnd(const iterator_t& begin, const iterator_t& end) const {
	iterator_t close;
	if (!FindBlockEnd(begin, end, close)) {
		const auto* block = static_cast<const Block*>(*begin);
		Fail(std::string("Unclosed block: ") + block->block_info.close + " not found", block->si);
	}
	return close;
}

si_t JS::GetElementsSI(const iterator_t& begin, const iterator_t& end) {
	if (begin == end) {
		return si_t();
	}
	si_t si = (*begin)->si;
	si.to = (*(end - 1))->si.to;
	return si;
}

const Parser::SourceElement* JS::At(const iterator_t& it) const {
	return it == m_elements_end ? *(m_elements_end - 1) : *it;
}

void JS::Fail(const std::string& reason, const si_t& si) const {
	throw Exception(ErrorClass::EC_PARSE, reason, nullptr, si, GetExecutionPointer());
}

size_t JS::CheckHeight(size_t height, const si_t& si) const {
	if (height > MAX_TREE_HEIGHT) {
		Fail("Expression too deeply nested (more than " + std::to_string(MAX_TREE_HEIGHT) + " levels)", si);
	}
	return height;
}

}  // namespace osk::parser
