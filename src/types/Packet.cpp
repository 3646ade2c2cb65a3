/*
 * Turns a packet into a sequence of Buffer items and back. The type goes first and selects which
 * fields follow, so the two switches must list the same items in the same order for each type. A
 * type without a case travels as its number alone.
 */
#include "types/Packet.h"

#include <stdexcept>

namespace types {

Packet::Packet(uint8_t packet_type)
	: type(static_cast<packet_type_t>(packet_type)) {}

Buffer Packet::Serialize() const {
	Buffer buf;
	buf.WriteInt(type);
	switch (type) {
		case PT_AUTH: {
			// A list left short travels as empty texts, which the host refuses,
			// rather than reading past the list's end.
			static const std::string empty;
			buf.WriteString(vec.size() > 0 ? vec[0] : empty);
			buf.WriteString(vec.size() > 1 ? vec[1] : empty);
			break;
		}
		case PT_PLAYERS:
		case PT_SLOT_UPDATE:
			buf.WriteInt(num);
			buf.WriteString(str);
			break;
		case PT_GLOBAL_SETTINGS:
		case PT_UPDATE_SLOT:
		case PT_KICK:
		case PT_MESSAGE:
		case PT_GAME_EVENTS:
			buf.WriteString(str);
			break;
		case PT_UPDATE_FLAGS:
			buf.WriteInt(num2);
			break;
		case PT_FLAGS_UPDATE:
		case PT_DOWNLOAD_NEXT_CHUNK_REQUEST:
			buf.WriteInt(num1);
			buf.WriteInt(num2);
			break;
		case PT_GAME_STATE:
			// The game state is one byte on the wire too.
			buf.WriteInt(static_cast<uint8_t>(num1));
			break;
		case PT_DOWNLOAD_RESPONSE:
			buf.WriteInt(num);
			break;
		case PT_DOWNLOAD_NEXT_CHUNK_RESPONSE:
			buf.WriteInt(num1);
			buf.WriteInt(num2);
			buf.WriteString(str);
			break;
		case PT_GAME_EVENT_RESPONSE:
			buf.WriteString(str);
			buf.WriteBool(boolean);
			buf.WriteString(str2);
			break;
		default:
			break;
	}
	return buf;
}

// Fields that the type does not use keep their earlier values. If a later item fails to read, the
// type and any fields already assigned stay changed, and the items before it stay consumed.
void Packet::Unserialize(Buffer& buf) {
	const int64_t read_type = buf.ReadInt();
	// Checked on the full 64-bit value before narrowing; a refused number leaves type as it was,
	// though its item has been read.
	if (read_type < 0 || read_type > 255) {
		throw std::runtime_error("invalid packet type ( " + std::to_string(read_type) + " )");
	}
	type = static_cast<packet_type_t>(read_type);
	switch (type) {
		case PT_AUTH: {
			// Both texts are read before vec is touched, so a failed read leaves the old list
			// whole.
			std::string first = buf.ReadString();
			std::string second = buf.ReadString();
			vec.clear();
			vec.push_back(std::move(first));
			vec.push_back(std::move(second));
			break;
		}
		case PT_PLAYERS:
		case PT_SLOT_UPDATE:
			num = buf.ReadInt();
			str = buf.ReadString();
			break;
		case PT_GLOBAL_SETTINGS:
		case PT_UPDATE_SLOT:
		case PT_KICK:
		case PT_MESSAGE:
		case PT_GAME_EVENTS:
			str = buf.ReadString();
			break;
		case PT_UPDATE_FLAGS:
			num2 = buf.ReadInt();
			break;
		case PT_FLAGS_UPDATE:
		case PT_DOWNLOAD_NEXT_CHUNK_REQUEST:
			num1 = buf.ReadInt();
			num2 = buf.ReadInt();
			break;
		case PT_GAME_STATE:
			// The game state is one byte.
			num1 = static_cast<uint8_t>(buf.ReadInt());
			break;
		case PT_DOWNLOAD_RESPONSE:
			num = buf.ReadInt();
			break;
		case PT_DOWNLOAD_NEXT_CHUNK_RESPONSE:
			num1 = buf.ReadInt();
			num2 = buf.ReadInt();
			str = buf.ReadString();
			break;
		case PT_GAME_EVENT_RESPONSE:
			str = buf.ReadString();
			boolean = buf.ReadBool();
			str2 = buf.ReadString();
			break;
		// An unlisted number from 0 to 255 is accepted without error, and items after it stay
		// unread in the buffer.
		default:
			break;
	}
}

}  // namespace types
