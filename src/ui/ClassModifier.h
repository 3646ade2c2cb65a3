#pragma once

#include <cstdint>
#include <set>

namespace ui {

// The state level a style value belongs to. A higher level wins over a lower
// one; 0 is the class's own level.
typedef uint8_t class_modifier_t;

constexpr class_modifier_t CM_NONE = 0;
constexpr class_modifier_t CM_FOCUS = 1;  // "_focus"
constexpr class_modifier_t CM_HOVER = 2;  // "_hover"
constexpr class_modifier_t CM_SELECTED = 3;  // "_selected"
constexpr class_modifier_t CM_HIGHLIGHT = 4;  // "_highlight"
constexpr class_modifier_t CM_ACTIVE = 5;  // "_active"

// The states an element is in, lowest level first.
typedef std::set<class_modifier_t> class_modifiers_t;

}  // namespace ui
