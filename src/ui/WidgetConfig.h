#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace ui {

namespace dom {
class Widget;
}

// A native widget type, chosen by the code that registers it; 0 is none.
typedef uint32_t widget_type_t;

// One expected entry of a widget's data object.
struct widget_data_config_t {
	bool required = false;
	// The script value type code the entry must have.
	uint8_t type = 0;
	// For Object entries: the object class the entry must have.
	std::string class_name;
};

// A widget type as the native side describes it.
struct widget_config_t {
	std::string name;
	std::unordered_map<std::string, widget_data_config_t> data;
	std::function<void(dom::Widget*)> on_attach;
	std::function<void(dom::Widget*)> on_detach;
};

}  // namespace ui
