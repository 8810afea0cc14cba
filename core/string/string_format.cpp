// String::sprintf and String::format: text formatting with values. Both live
// beside Variant because their values are Variants.
#include "core/string/string.h"

#include "core/variant/variant.h"

// Widths and precisions come from scripts; past this they are refused
// rather than allowed to request gigabytes of padding.
static constexpr int64_t MAX_FORMAT_FIELD = 1 << 20;

// One "%" directive's state, reset at every "%".
struct FormatDirective {
	bool show_sign = false;
	bool left_justified = false;
	bool pad_with_zeros = false;
	bool in_decimals = false;
	int64_t min_chars = 0;
	int64_t precision = 6;
};

// Pads to the width with spaces, on the side the "-" flag picks.
static String pad_field(const String &p_text, const FormatDirective &p_dir) {
	return p_dir.left_justified ? p_text.rpad((int)p_dir.min_chars) : p_text.lpad((int)p_dir.min_chars);
}

// d, o, x, X: the magnitude's digits padded to the width (which counts the
// sign), then the sign in front of the zeros or directly before the digits.
static String format_integer(int64_t p_value, char32_t p_conv, const FormatDirective &p_dir) {
	int base = p_conv == 'd' ? 10 : (p_conv == 'o' ? 8 : 16);
	bool negative = p_value < 0;
	uint64_t magnitude = negative ? (uint64_t)0 - (uint64_t)p_value : (uint64_t)p_value;
	String digits = String::num_uint64(magnitude, base, p_conv == 'X');
	bool has_sign = negative || p_dir.show_sign;
	String sign = negative ? "-" : "+";
	int width = (int)(has_sign ? p_dir.min_chars - 1 : p_dir.min_chars);

	// Zeros never go after the digits: "-" overrides "0", as in C.
	if (p_dir.left_justified) {
		String str = has_sign ? sign + digits : digits;
		return str.rpad(has_sign ? width + 1 : width);
	}
	if (p_dir.pad_with_zeros) {
		String str = digits.lpad(width, "0");
		return has_sign ? sign + str : str;
	}
	String str = has_sign ? sign + digits : digits;
	return str.lpad(has_sign ? width + 1 : width);
}

static String format_real(double p_value, const FormatDirective &p_dir) {
	String str = String::num(p_value, (int)p_dir.precision).pad_decimals((int)p_dir.precision);
	if (p_dir.show_sign && (str.is_empty() || str[0] != '-')) {
		str = "+" + str;
	}
	return pad_field(str, p_dir);
}

String String::sprintf(const Array &p_values, bool *r_error) const {
	bool dummy_error;
	bool &error = r_error ? *r_error : dummy_error;
	error = true;

	String formatted;
	const char32_t *self = get_data();
	int value_index = 0;
	bool in_format = false;
	FormatDirective dir;

	for (; *self; self++) {
		const char32_t c = *self;
		if (!in_format) {
			if (c == '%') {
				in_format = true;
				dir = FormatDirective();
			} else {
				formatted += c;
			}
			continue;
		}
		switch (c) {
			case '%':
				formatted += '%';
				in_format = false;
				break;
			case 'd':
			case 'o':
			case 'x':
			case 'X': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				const Variant &v = p_values[value_index];
				if (!v.is_num()) {
					return "a number is required";
				}
				formatted += format_integer((int64_t)v, c, dir);
				value_index++;
				in_format = false;
			} break;
			case 'f': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				const Variant &v = p_values[value_index];
				if (!v.is_num()) {
					return "a number is required";
				}
				formatted += format_real((double)v, dir);
				value_index++;
				in_format = false;
			} break;
			case 's': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				formatted += pad_field(p_values[value_index].operator String(), dir);
				value_index++;
				in_format = false;
			} break;
			case 'c': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				const Variant &v = p_values[value_index];
				String str;
				if (v.is_num()) {
					int64_t code = v;
					if (code < 0) {
						return "unsigned byte integer is lower than maximum";
					}
					if (code > 255) {
						return "unsigned byte integer is greater than maximum";
					}
					str = String::chr((char32_t)code);
				} else if (v.get_type() == Variant::STRING && v.operator String().length() == 1) {
					str = v;
				} else {
					return "%c requires number or single-character string";
				}
				formatted += pad_field(str, dir);
				value_index++;
				in_format = false;
			} break;
			case '-':
				dir.left_justified = true;
				break;
			case '+':
				dir.show_sign = true;
				break;
			case '0':
			case '1':
			case '2':
			case '3':
			case '4':
			case '5':
			case '6':
			case '7':
			case '8':
			case '9': {
				int digit = (int)(c - '0');
				if (dir.in_decimals) {
					dir.precision = dir.precision * 10 + digit;
				} else if (c == '0' && dir.min_chars == 0) {
					dir.pad_with_zeros = true; // Only as the first width digit.
				} else {
					dir.min_chars = dir.min_chars * 10 + digit;
				}
				// A width from "*" may be negative; digits after it scale it too.
				if (dir.precision > MAX_FORMAT_FIELD || dir.min_chars > MAX_FORMAT_FIELD || dir.min_chars < -MAX_FORMAT_FIELD) {
					return "width or precision too large";
				}
			} break;
			case '.':
				if (dir.in_decimals) {
					return "too many decimal points in format";
				}
				dir.in_decimals = true;
				dir.precision = 0; // "%.f" means no decimals.
				break;
			case '*': {
				if (value_index >= p_values.size()) {
					return "not enough arguments for format string";
				}
				const Variant &v = p_values[value_index];
				if (!v.is_num()) {
					return "* wants number";
				}
				int64_t size = v;
				if (size > MAX_FORMAT_FIELD || (!dir.in_decimals && size < -MAX_FORMAT_FIELD)) {
					return "width or precision too large";
				}
				if (dir.in_decimals) {
					dir.precision = size < 0 ? 6 : size; // A negative precision counts as none given.
				} else {
					dir.min_chars = size;
				}
				value_index++;
			} break;
			default:
				return "unsupported format character";
		}
	}

	if (in_format) {
		return "incomplete format";
	}
	if (value_index != p_values.size()) {
		return "not all arguments converted during string formatting";
	}
	error = false;
	return formatted;
}

// format(): every placeholder is p_placeholder with its "_" replaced by a
// key (an index for Array values, a key's text for Dictionary values, the
// first of a two-element [key, value] pair inside an Array). With no "_" in
// the placeholder, Array values fill its occurrences in order. Substitution
// is one pass over this text: replacement values are never scanned again.
struct FormatPattern {
	String pattern;
	String value;
};

String String::format(const Variant &p_values, const String &p_placeholder) const {
	Vector<FormatPattern> patterns;
	bool keyed = p_placeholder.find("_") != -1;
	auto add = [&](const String &p_key, const String &p_value) {
		FormatPattern fp;
		fp.pattern = keyed ? p_placeholder.replace("_", p_key) : p_placeholder;
		fp.value = p_value;
		if (!fp.pattern.is_empty()) {
			patterns.push_back(fp);
		}
	};

	if (p_values.get_type() == Variant::ARRAY) {
		Array values = p_values;
		for (int i = 0; i < values.size(); i++) {
			const Variant &v = values[i];
			if (keyed && v.get_type() == Variant::ARRAY && v.operator Array().size() == 2) {
				Array pair = v;
				add(pair[0].operator String(), pair[1].operator String());
			} else {
				add(itos(i), v.operator String());
			}
		}
	} else if (p_values.get_type() == Variant::DICTIONARY) {
		const Dictionary d = p_values;
		for (const Variant *k = d.next(nullptr); k; k = d.next(k)) {
			const Variant &v = d[*k]; // Read while the walk stands on k.
			add(k->operator String(), v.operator String());
		}
	} else {
		PRINT_ERR("Invalid type: use Array or Dictionary.");
		return *this;
	}
	if (patterns.empty()) {
		return *this;
	}

	String result;
	const char32_t *src = get_data();
	int len = length();
	int next_sequential = 0; // For placeholders without "_".
	for (int pos = 0; pos < len;) {
		int best = -1;
		int best_len = 0;
		if (keyed) {
			// The longest pattern wins, so "{10}" is not read as "{1}" + "0}".
			for (int p = 0; p < patterns.size(); p++) {
				const String &pat = patterns[p].pattern;
				int pl = pat.length();
				if (pl > best_len && pl <= len - pos && memcmp(src + pos, pat.ptr(), pl * sizeof(char32_t)) == 0) {
					best = p;
					best_len = pl;
				}
			}
		} else if (next_sequential < patterns.size()) {
			const String &pat = patterns[next_sequential].pattern;
			int pl = pat.length();
			if (pl <= len - pos && memcmp(src + pos, pat.ptr(), pl * sizeof(char32_t)) == 0) {
				best = next_sequential++;
				best_len = pl;
			}
		}
		if (best >= 0) {
			result += patterns[best].value;
			pos += best_len;
		} else {
			result += src[pos];
			pos++;
		}
	}
	return result;
}
