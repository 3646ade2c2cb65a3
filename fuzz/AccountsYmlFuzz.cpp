// accounts.yml is written by this program but may be edited by hand: whatever
// it holds must end in an account, no account, or an error naming the file,
// never in a crash. An account that reads must write a file that reads back
// to the same account, or the next start would lose it. YAML holds Unicode
// text only: bytes that are no UTF-8 come back as replacement characters, so
// the round trip is checked for valid texts.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/backend/Account.h"
#include "Check.h"

namespace {

using game::backend::Account;

using fuzz::Check;

bool IsUTF8(const std::string& text) {
	size_t i = 0;
	while (i < text.size()) {
		const auto c = static_cast<unsigned char>(text[i]);
		size_t length = 0;
		uint32_t code = 0;
		if (c < 0x80) {
			i++;
			continue;
		}
		if (c >= 0xc2 && c <= 0xdf) {
			length = 2;
			code = c & 0x1f;
		}
		else if (c >= 0xe0 && c <= 0xef) {
			length = 3;
			code = c & 0x0f;
		}
		else if (c >= 0xf0 && c <= 0xf4) {
			length = 4;
			code = c & 0x07;
		}
		else {
			return false;
		}
		if (i + length > text.size()) {
			return false;
		}
		for (size_t k = 1; k < length; k++) {
			const auto next = static_cast<unsigned char>(text[i + k]);
			if ((next & 0xc0) != 0x80) {
				return false;
			}
			code = (code << 6) | (next & 0x3f);
		}
		if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
			(code >= 0xd800 && code <= 0xdfff)) {
			return false;
		}
		i += length;
	}
	return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);
	std::optional<Account::file_values_t> values;
	try {
		values = Account::ReadAccountsFile(text, "fuzz/accounts.yml");
	} catch (const std::runtime_error&) {
		return 0;
	}
	if (!values || !IsUTF8(values->tvid) || !IsUTF8(values->player_name) || !IsUTF8(values->game_name) ||
		!IsUTF8(values->remote_address)) {
		return 0;
	}
	const auto again = Account::ReadAccountsFile(Account::WriteAccountsFile(*values), "fuzz/accounts.yml");
	Check(again.has_value());
	Check(again->tvid == values->tvid && again->player_name == values->player_name &&
		  again->game_name == values->game_name && again->remote_address == values->remote_address &&
		  !again->needs_update);
	return 0;
}
