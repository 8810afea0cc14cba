#include "core/os/keyboard.h"

#include "core/error/error_macros.h"

// One table row. The text points to a string literal, so pointers handed out by the lookups stay
// valid for the whole run and must not be freed.
struct _KeyCodeText {
	// Stored without modifier bits, since lookups compare the whole value.
	int code;
	const char *text;
};

// Names as they appear in key settings and in the legacy key form of the
// text notation. Lookups by name ignore case; the first entry of a code is
// the one written back.
static const _KeyCodeText _keycodes[] = {
	{ KEY_ESCAPE, "Escape" },
	{ KEY_TAB, "Tab" },
	{ KEY_BACKTAB, "BackTab" },
	{ KEY_BACKSPACE, "BackSpace" },
	{ KEY_ENTER, "Enter" },
	{ KEY_KP_ENTER, "Kp Enter" },
	{ KEY_INSERT, "Insert" },
	{ KEY_DELETE, "Delete" },
	{ KEY_PAUSE, "Pause" },
	{ KEY_PRINT, "Print" },
	{ KEY_SYSREQ, "SysReq" },
	{ KEY_CLEAR, "Clear" },
	{ KEY_HOME, "Home" },
	{ KEY_END, "End" },
	{ KEY_LEFT, "Left" },
	{ KEY_UP, "Up" },
	{ KEY_RIGHT, "Right" },
	{ KEY_DOWN, "Down" },
	{ KEY_PAGEUP, "PageUp" },
	{ KEY_PAGEDOWN, "PageDown" },
	{ KEY_SHIFT, "Shift" },
	{ KEY_CONTROL, "Control" },
	{ KEY_META, "Meta" },
	{ KEY_ALT, "Alt" },
	{ KEY_CAPSLOCK, "CapsLock" },
	{ KEY_NUMLOCK, "NumLock" },
	{ KEY_SCROLLLOCK, "ScrollLock" },
	{ KEY_F1, "F1" },
	{ KEY_F2, "F2" },
	{ KEY_F3, "F3" },
	{ KEY_F4, "F4" },
	{ KEY_F5, "F5" },
	{ KEY_F6, "F6" },
	{ KEY_F7, "F7" },
	{ KEY_F8, "F8" },
	{ KEY_F9, "F9" },
	{ KEY_F10, "F10" },
	{ KEY_F11, "F11" },
	{ KEY_F12, "F12" },
	{ KEY_F13, "F13" },
	{ KEY_F14, "F14" },
	{ KEY_F15, "F15" },
	{ KEY_F16, "F16" },
	{ KEY_KP_MULTIPLY, "Kp Multiply" },
	{ KEY_KP_DIVIDE, "Kp Divide" },
	{ KEY_KP_SUBTRACT, "Kp Subtract" },
	{ KEY_KP_PERIOD, "Kp Period" },
	{ KEY_KP_ADD, "Kp Add" },
	{ KEY_KP_0, "Kp 0" },
	{ KEY_KP_1, "Kp 1" },
	{ KEY_KP_2, "Kp 2" },
	{ KEY_KP_3, "Kp 3" },
	{ KEY_KP_4, "Kp 4" },
	{ KEY_KP_5, "Kp 5" },
	{ KEY_KP_6, "Kp 6" },
	{ KEY_KP_7, "Kp 7" },
	{ KEY_KP_8, "Kp 8" },
	{ KEY_KP_9, "Kp 9" },
	{ KEY_SUPER_L, "Super L" },
	{ KEY_SUPER_R, "Super R" },
	{ KEY_MENU, "Menu" },
	{ KEY_HYPER_L, "Hyper L" },
	{ KEY_HYPER_R, "Hyper R" },
	{ KEY_HELP, "Help" },
	{ KEY_DIRECTION_L, "Direction L" },
	{ KEY_DIRECTION_R, "Direction R" },
	{ KEY_BACK, "Back" },
	{ KEY_FORWARD, "Forward" },
	{ KEY_STOP, "Stop" },
	{ KEY_REFRESH, "Refresh" },
	{ KEY_VOLUMEDOWN, "VolumeDown" },
	{ KEY_VOLUMEMUTE, "VolumeMute" },
	{ KEY_VOLUMEUP, "VolumeUp" },
	{ KEY_MEDIAPLAY, "MediaPlay" },
	{ KEY_MEDIASTOP, "MediaStop" },
	{ KEY_MEDIAPREVIOUS, "MediaPrevious" },
	{ KEY_MEDIANEXT, "MediaNext" },
	{ KEY_MEDIARECORD, "MediaRecord" },
	{ KEY_HOMEPAGE, "HomePage" },
	{ KEY_FAVORITES, "Favorites" },
	{ KEY_SEARCH, "Search" },
	{ KEY_UNKNOWN, "Unknown" },
	{ KEY_SPACE, "Space" },
	{ KEY_EXCLAM, "Exclam" },
	{ KEY_QUOTEDBL, "QuoteDbl" },
	{ KEY_NUMBERSIGN, "NumberSign" },
	{ KEY_DOLLAR, "Dollar" },
	{ KEY_PERCENT, "Percent" },
	{ KEY_AMPERSAND, "Ampersand" },
	{ KEY_APOSTROPHE, "Apostrophe" },
	{ KEY_PARENLEFT, "ParenLeft" },
	{ KEY_PARENRIGHT, "ParenRight" },
	{ KEY_ASTERISK, "Asterisk" },
	{ KEY_PLUS, "Plus" },
	{ KEY_COMMA, "Comma" },
	{ KEY_MINUS, "Minus" },
	{ KEY_PERIOD, "Period" },
	{ KEY_SLASH, "Slash" },
	{ KEY_0, "0" },
	{ KEY_1, "1" },
	{ KEY_2, "2" },
	{ KEY_3, "3" },
	{ KEY_4, "4" },
	{ KEY_5, "5" },
	{ KEY_6, "6" },
	{ KEY_7, "7" },
	{ KEY_8, "8" },
	{ KEY_9, "9" },
	{ KEY_COLON, "Colon" },
	{ KEY_SEMICOLON, "Semicolon" },
	{ KEY_LESS, "Less" },
	{ KEY_EQUAL, "Equal" },
	{ KEY_GREATER, "Greater" },
	{ KEY_QUESTION, "Question" },
	{ KEY_AT, "At" },
	{ KEY_A, "A" },
	{ KEY_B, "B" },
	{ KEY_C, "C" },
	{ KEY_D, "D" },
	{ KEY_E, "E" },
	{ KEY_F, "F" },
	{ KEY_G, "G" },
	{ KEY_H, "H" },
	{ KEY_I, "I" },
	{ KEY_J, "J" },
	{ KEY_K, "K" },
	{ KEY_L, "L" },
	{ KEY_M, "M" },
	{ KEY_N, "N" },
	{ KEY_O, "O" },
	{ KEY_P, "P" },
	{ KEY_Q, "Q" },
	{ KEY_R, "R" },
	{ KEY_S, "S" },
	{ KEY_T, "T" },
	{ KEY_U, "U" },
	{ KEY_V, "V" },
	{ KEY_W, "W" },
	{ KEY_X, "X" },
	{ KEY_Y, "Y" },
	{ KEY_Z, "Z" },
	{ KEY_BRACKETLEFT, "BracketLeft" },
	{ KEY_BACKSLASH, "BackSlash" },
	{ KEY_BRACKETRIGHT, "BracketRight" },
	{ KEY_ASCIICIRCUM, "AsciiCircum" },
	{ KEY_UNDERSCORE, "UnderScore" },
	{ KEY_QUOTELEFT, "QuoteLeft" },
	{ KEY_BRACELEFT, "BraceLeft" },
	{ KEY_BAR, "Bar" },
	{ KEY_BRACERIGHT, "BraceRight" },
	{ KEY_ASCIITILDE, "AsciiTilde" },
	{ KEY_NOBREAKSPACE, "NoBreakSpace" },
	{ KEY_YEN, "Yen" },
	{ KEY_SECTION, "Section" },
	{ KEY_DIAERESIS, "Diaeresis" },
	{ KEY_DEGREE, "Degree" },
	{ KEY_SSHARP, "SSharp" },
	{ KEY_DIVISION, "Division" },
	{ KEY_YDIAERESIS, "YDiaeresis" },
};

// Derived from the array, so adding a row needs no other edit. The cast keeps comparisons with the
// int indexes signed.
static constexpr int KEYCODE_COUNT = (int)(sizeof(_keycodes) / sizeof(_keycodes[0]));

// Whether the key stands for a character. Any modifier bit makes the answer false, so callers
// interested in the key alone must mask modifiers off first.
bool keycode_has_unicode(uint32_t p_keycode) {
	// Special keys other than the keypad digits and operators have no
	// character; those type one.
	if (p_keycode & KEY_MODIFIER_MASK) {
		return false;
	}
	// Has to come before the range test below, which special codes would otherwise pass because
	// their marker bit makes them large numbers.
	if (p_keycode & SPKEY) {
		switch (p_keycode) {
			case KEY_KP_MULTIPLY:
			case KEY_KP_DIVIDE:
			case KEY_KP_SUBTRACT:
			case KEY_KP_PERIOD:
			case KEY_KP_ADD:
			case KEY_KP_0:
			case KEY_KP_1:
			case KEY_KP_2:
			case KEY_KP_3:
			case KEY_KP_4:
			case KEY_KP_5:
			case KEY_KP_6:
			case KEY_KP_7:
			case KEY_KP_8:
			case KEY_KP_9:
				return true;
			default:
				return false;
		}
	}
	// Values below the space character are control codes: 0x20 gives true, 0x1F and 0 give false.
	return p_keycode >= 0x20;
}

// Prefixes are written in a fixed order whatever way the mask was put together: KEY_A with the
// control and shift masks gives "Shift+Control+A".
String keycode_get_string(uint32_t p_code) {
	String codestr;
	if (p_code & KEY_MASK_SHIFT) {
		codestr += "Shift+";
	}
	if (p_code & KEY_MASK_ALT) {
		codestr += "Alt+";
	}
	if (p_code & KEY_MASK_CTRL) {
		codestr += "Control+";
	}
	if (p_code & KEY_MASK_META) {
		codestr += "Meta+";
	}

	// The name lookup needs an exact match, so with modifier bits left in, the key would not be
	// found.
	p_code &= KEY_CODE_MASK;
	const char *name = find_keycode_name((int)p_code);
	// An empty name means the table has no row for the code. A nonzero code is then appended as
	// the character it encodes, so 0xC9 is written as É. With a zero code nothing follows the
	// prefixes, and a lone shift mask yields "Shift+".
	if (name[0]) {
		codestr += name;
	} else if (p_code) {
		codestr += (char32_t)p_code;
	}
	return codestr;
}

// Takes a single key name, so "a" finds KEY_A but "Shift+A" finds nothing, as prefixes are not
// split off. Returns 0 when no row matches.
int find_keycode(const String &p_code) {
	for (int i = 0; i < KEYCODE_COUNT; i++) {
		if (p_code.nocasecmp_to(_keycodes[i].text) == 0) {
			return _keycodes[i].code;
		}
	}
	return 0;
}

// Never returns null: an unlisted code gives an empty string, which keycode_get_string relies on
// when it reads the first character.
const char *find_keycode_name(int p_keycode) {
	for (int i = 0; i < KEYCODE_COUNT; i++) {
		if (_keycodes[i].code == p_keycode) {
			return _keycodes[i].text;
		}
	}
	return "";
}

// Upper bound for the two indexed getters below; valid indexes run from 0 to this count minus one.
int keycode_get_count() {
	return KEYCODE_COUNT;
}

// Indexes follow row order, not code values, so inserting a row shifts the later ones; keep the
// code rather than the index. Out of range gives 0, the same value find_keycode uses for no match.
int keycode_get_value_by_index(int p_index) {
	FAIL_INDEX_V(p_index, KEYCODE_COUNT, 0);
	return _keycodes[p_index].code;
}

// Pairs with keycode_get_value_by_index: the same index reads the same row. Out of range gives an
// empty string, not null.
const char *keycode_get_name_by_index(int p_index) {
	FAIL_INDEX_V(p_index, KEYCODE_COUNT, "");
	return _keycodes[p_index].text;
}
