#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "types/Serializable.h"

namespace types {

// The one message record of the multiplayer protocol: a type and a few
// payload fields, of which each type uses some. On the wire it is a buffer
// whose first item is an Int with the type; the items that follow depend on
// the type. Types 20 to 255 carry the type alone.
class Packet : public Serializable {
	TORVIN_CLASS(Serializable, "Packet")

public:
	enum packet_type_t : uint8_t {
		PT_NONE = 0,
		PT_REQUEST_AUTH = 1,
		PT_AUTH = 2,
		PT_PING = 3,
		PT_PONG = 4,
		PT_PLAYERS = 5,
		PT_GLOBAL_SETTINGS = 6,
		PT_UPDATE_SLOT = 7,
		PT_SLOT_UPDATE = 8,
		PT_UPDATE_FLAGS = 9,
		PT_FLAGS_UPDATE = 10,
		PT_KICK = 11,
		PT_MESSAGE = 12,
		PT_GAME_STATE = 13,
		PT_DOWNLOAD_REQUEST = 14,
		PT_DOWNLOAD_RESPONSE = 15,
		PT_DOWNLOAD_NEXT_CHUNK_REQUEST = 16,
		PT_DOWNLOAD_NEXT_CHUNK_RESPONSE = 17,
		PT_GAME_EVENTS = 18,
		PT_GAME_EVENT_RESPONSE = 19,
	};

	explicit Packet(uint8_t packet_type);

	Buffer Serialize() const override;
	// Reads the type and then exactly the items of that type; fields the type
	// does not use keep their values, and items after the last are ignored.
	// A type item outside 0 to 255 is refused with std::runtime_error.
	void Unserialize(Buffer& buffer) override;

	packet_type_t type;
	int64_t num1 = 0;
	int64_t num2 = 0;
	bool boolean = false;
	int64_t num = 0;
	std::string str;
	std::string str2;
	// PT_AUTH only: the account id and the player's name.
	std::vector<std::string> vec;
};

}  // namespace types
