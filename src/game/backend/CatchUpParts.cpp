/*
 * Cuts a byte string into bounded parts and joins them again. Add checks each part before
 * appending it, and the last one allows a single Take. Refuse drops everything, and then only
 * Reset admits new parts.
 */
#include "game/backend/CatchUpParts.h"

#include <stdexcept>

#include "game/backend/connection/Client.h"

namespace game {
namespace backend {

const uint64_t CatchUpParts::MAX_SIZE = connection::Client::MAX_SNAPSHOT_SIZE;

std::vector<std::string> CatchUpParts::Split(const std::string& bytes) {
	std::vector<std::string> parts;
	parts.reserve(bytes.empty() ? 1 : (bytes.size() + PART_SIZE - 1) / PART_SIZE);
	size_t at = 0;
	// Runs once even for no bytes, so the receiver still gets a part that completes the catch-up.
	do {
		parts.push_back(bytes.substr(at, PART_SIZE));
		at += PART_SIZE;
	} while (at < bytes.size());
	return parts;
}

void CatchUpParts::Refuse(const std::string& reason) {
	// A refused catch-up holds nothing: what a hostile host made us take
	// goes back at once.
	std::string().swap(m_bytes);
	m_rest = -1;
	m_ended = true;
	m_complete = false;
	throw std::runtime_error(reason);
}

bool CatchUpParts::Add(const int64_t rest, const std::string& part) {
	if (m_ended) {
		Refuse("catch-up part after the last one");
	}
	// The first part may tell any count from 0 up; after one telling 3, only 2 fits.
	if (rest < 0 || (m_rest >= 0 && rest != m_rest - 1)) {
		Refuse("catch-up part out of order ( " + std::to_string(rest) + " parts to follow, " +
			(m_rest < 0 ? std::string("first part") : std::to_string(m_rest - 1) + " expected") + " )");
	}
	if (part.size() > PART_SIZE) {
		Refuse("catch-up part too large ( " + std::to_string(part.size()) + " > " + std::to_string(PART_SIZE) +
			" bytes )");
	}
	// The joined size never passes MAX_SIZE, so this subtraction cannot wrap below zero.
	if (part.size() > MAX_SIZE - m_bytes.size()) {
		Refuse("catch-up too large ( at most " + std::to_string(MAX_SIZE) + " bytes )");
	}
	m_bytes += part;
	m_rest = rest;
	if (rest > 0) {
		return false;
	}
	m_ended = true;
	m_complete = true;
	return true;
}

std::string CatchUpParts::Take() {
	if (!m_complete) {
		return std::string();
	}
	// m_ended stays set, so Add still refuses parts after the bytes are handed over.
	m_complete = false;
	std::string bytes;
	bytes.swap(m_bytes);
	return bytes;
}

void CatchUpParts::Reset() {
	std::string().swap(m_bytes);
	m_rest = -1;
	m_ended = false;
	m_complete = false;
}

}  // namespace backend
}  // namespace game
