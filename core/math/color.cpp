/*
 * Converts colours between float channels and the other forms they take: packed integers, HSV,
 * linear or sRGB values, hex text and table names. Everything is worked out on demand from the
 * four floats, so hue or a packed value is never cached and no call has to precede another.
 * Integer and hex output both pass through _quantize, which is where overbright channels are lost;
 * the arithmetic methods do not clamp. Hex text is read by one parser shared by html and
 * html_is_valid, while names are reduced to a key, searched for in a constant table and unpacked
 * by hex.
 */
#include "core/math/color.h"

#include "core/string/string.h"

// Rounds a channel to an integer in [0, p_max]; out-of-range and NaN
// channels clamp instead of overflowing the cast.
static uint32_t _quantize(float p_value, float p_max) {
	float v = Math::round(p_value * p_max);
	// Written as a negation because every comparison with NaN is false: a NaN lands here, whereas
	// a plain v <= 0 test would let it reach the cast.
	if (!(v > 0)) {
		return 0;
	}
	if (v > p_max) {
		return (uint32_t)p_max;
	}
	return (uint32_t)v;
}

uint32_t Color::to_rgba32() const {
	// Red takes the top byte, the layout that hex() unpacks: opaque red (1, 0, 0, 1) gives
	// 0xFF0000FF.
	return (_quantize(r, 255) << 24) | (_quantize(g, 255) << 16) | (_quantize(b, 255) << 8) | _quantize(a, 255);
}

uint32_t Color::to_argb32() const {
	return (_quantize(a, 255) << 24) | (_quantize(r, 255) << 16) | (_quantize(g, 255) << 8) | _quantize(b, 255);
}

uint32_t Color::to_abgr32() const {
	return (_quantize(a, 255) << 24) | (_quantize(b, 255) << 16) | (_quantize(g, 255) << 8) | _quantize(r, 255);
}

uint64_t Color::to_rgba64() const {
	// Each value is widened before its shift, since shifting a 32-bit integer by 32 or 48 is
	// undefined.
	return ((uint64_t)_quantize(r, 65535) << 48) | ((uint64_t)_quantize(g, 65535) << 32) | ((uint64_t)_quantize(b, 65535) << 16) | (uint64_t)_quantize(a, 65535);
}

uint64_t Color::to_argb64() const {
	return ((uint64_t)_quantize(a, 65535) << 48) | ((uint64_t)_quantize(r, 65535) << 32) | ((uint64_t)_quantize(g, 65535) << 16) | (uint64_t)_quantize(b, 65535);
}

uint64_t Color::to_abgr64() const {
	return ((uint64_t)_quantize(a, 65535) << 48) | ((uint64_t)_quantize(b, 65535) << 32) | ((uint64_t)_quantize(g, 65535) << 16) | (uint64_t)_quantize(r, 65535);
}

int32_t Color::get_r8() const {
	return (int32_t)_quantize(r, 255);
}

int32_t Color::get_g8() const {
	return (int32_t)_quantize(g, 255);
}

int32_t Color::get_b8() const {
	return (int32_t)_quantize(b, 255);
}

int32_t Color::get_a8() const {
	return (int32_t)_quantize(a, 255);
}

// Finds which channel is largest, then places the hue within that third of the circle by the
// difference of the other two. Magenta (1, 0, 1) takes the red branch: (0 - 1) / 1 = -1, divided
// by 6 is about -0.167, and adding 1 gives 0.833.
float Color::get_h() const {
	float min = MIN(MIN(r, g), b);
	float max = MAX(MAX(r, g), b);
	float delta = max - min;
	if (delta == 0) {
		return 0;
	}
	float h;
	if (r == max) {
		h = (g - b) / delta; // Between yellow and magenta.
	} else if (g == max) {
		h = 2 + (b - r) / delta; // Between cyan and yellow.
	} else {
		h = 4 + (r - g) / delta; // Between magenta and cyan.
	}
	h /= 6.0f;
	if (h < 0) {
		h += 1.0f;
	}
	return h;
}

float Color::get_s() const {
	float min = MIN(MIN(r, g), b);
	float max = MAX(MAX(r, g), b);
	float delta = max - min;
	// Black has a maximum of 0, so the test avoids dividing 0 by 0.
	return max != 0 ? delta / max : 0;
}

float Color::get_v() const {
	return MAX(MAX(r, g), b);
}

void Color::set_hsv(float p_h, float p_s, float p_v, float p_alpha) {
	a = p_alpha;
	// The hue is not kept for a grey, so get_h returns 0 afterwards whatever p_h was.
	if (p_s == 0) {
		// Grey: hue does not matter.
		r = g = b = p_v;
		return;
	}
	// Hue wraps, so -0.25 is the same as 0.75.
	float h = Math::fposmod(p_h * 6.0f, 6.0f);
	int i = (int)Math::floor(h);
	if (i > 5) {
		i = 5; // fposmod can round up to exactly 6 for tiny negative hues.
	}
	// i is the sixth of the circle and f the position inside it. p is the lowest channel, q falls
	// and t rises as f grows. Hue 0.5 with full saturation and value gives i = 3, f = 0, p = 0, q
	// = 1, hence cyan (0, 1, 1). When i was held at 5 for h = 6, f is 1 and q equals p, which is
	// the same red as hue 0.
	float f = h - i;
	float p = p_v * (1 - p_s);
	float q = p_v * (1 - p_s * f);
	float t = p_v * (1 - p_s * (1 - f));
	switch (i) {
	case 0:
		r = p_v;
		g = t;
		b = p;
		break;
	case 1:
		r = q;
		g = p_v;
		b = p;
		break;
	case 2:
		r = p;
		g = p_v;
		b = t;
		break;
	case 3:
		r = p;
		g = q;
		b = p_v;
		break;
	case 4:
		r = t;
		g = p;
		b = p_v;
		break;
	default:
		r = p_v;
		g = p;
		b = q;
		break;
	}
}

Color Color::from_hsv(float p_h, float p_s, float p_v, float p_alpha) {
	Color c;
	c.set_hsv(p_h, p_s, p_v, p_alpha);
	return c;
}

void Color::invert() {
	r = 1.0f - r;
	g = 1.0f - g;
	b = 1.0f - b;
}

Color Color::inverted() const {
	Color c = *this;
	c.invert();
	return c;
}

void Color::contrast() {
	// 0.2 becomes 0.7 and 0.75 becomes 0.25. Both 0 and 1 become 0.5, so a second call does not
	// restore a channel of 1.
	r = Math::fmod(r + 0.5f, 1.0f);
	g = Math::fmod(g + 0.5f, 1.0f);
	b = Math::fmod(b + 0.5f, 1.0f);
}

Color Color::contrasted() const {
	Color c = *this;
	c.contrast();
	return c;
}

// Mixes the raw channels without weighting them by alpha. The weight is not clamped, so values
// outside 0 to 1 extrapolate.
Color Color::linear_interpolate(const Color &p_to, float p_weight) const {
	Color res = *this;
	res.r += p_weight * (p_to.r - r);
	res.g += p_weight * (p_to.g - g);
	res.b += p_weight * (p_to.b - b);
	res.a += p_weight * (p_to.a - a);
	return res;
}

Color Color::blend(const Color &p_over) const {
	Color res;
	float sa = 1.0f - p_over.a;
	res.a = a * sa + p_over.a;
	// Both colours are fully transparent here, and the divisions below would be 0 / 0.
	if (res.a == 0) {
		return Color(0, 0, 0, 0);
	}
	// Channels are stored without alpha multiplied in, so each is weighted by its own alpha and
	// the sum divided by the resulting one. Blue at alpha 0.5 over opaque red gives alpha 1 and
	// (0.5, 0, 0.5).
	res.r = (r * a * sa + p_over.r * p_over.a) / res.a;
	res.g = (g * a * sa + p_over.g * p_over.a) / res.a;
	res.b = (b * a * sa + p_over.b * p_over.a) / res.a;
	return res;
}

Color Color::lightened(float p_amount) const {
	Color res = *this;
	res.r = res.r + (1.0f - res.r) * p_amount;
	res.g = res.g + (1.0f - res.g) * p_amount;
	res.b = res.b + (1.0f - res.b) * p_amount;
	return res;
}

Color Color::darkened(float p_amount) const {
	Color res = *this;
	res.r = res.r * (1.0f - p_amount);
	res.g = res.g * (1.0f - p_amount);
	res.b = res.b * (1.0f - p_amount);
	return res;
}

static float _srgb_to_linear(float p_c) {
	// The straight segment near black also takes negative channels, which would give NaN if raised
	// to a fractional power.
	return p_c < 0.04045f ? p_c * (1.0f / 12.92f) : Math::pow((p_c + 0.055f) * (1.0f / (1.0f + 0.055f)), 2.4f);
}

static float _linear_to_srgb(float p_c) {
	return p_c < 0.0031308f ? 12.92f * p_c : (1.0f + 0.055f) * Math::pow(p_c, 1.0f / 2.4f) - 0.055f;
}

Color Color::to_linear() const {
	return Color(_srgb_to_linear(r), _srgb_to_linear(g), _srgb_to_linear(b), a);
}

Color Color::to_srgb() const {
	return Color(_linear_to_srgb(r), _linear_to_srgb(g), _linear_to_srgb(b), a);
}

bool Color::is_equal_approx(const Color &p_color) const {
	return Math::is_equal_approx(r, p_color.r) && Math::is_equal_approx(g, p_color.g) && Math::is_equal_approx(b, p_color.b) && Math::is_equal_approx(a, p_color.a);
}

// Peels fields off the low end, so alpha comes first and red last.
Color Color::hex(uint32_t p_hex) {
	float a = (p_hex & 0xFF) / 255.0f;
	p_hex >>= 8;
	float b = (p_hex & 0xFF) / 255.0f;
	p_hex >>= 8;
	float g = (p_hex & 0xFF) / 255.0f;
	p_hex >>= 8;
	float r = (p_hex & 0xFF) / 255.0f;
	return Color(r, g, b, a);
}

Color Color::hex64(uint64_t p_hex) {
	float a = (p_hex & 0xFFFF) / 65535.0f;
	p_hex >>= 16;
	float b = (p_hex & 0xFFFF) / 65535.0f;
	p_hex >>= 16;
	float g = (p_hex & 0xFFFF) / 65535.0f;
	p_hex >>= 16;
	float r = (p_hex & 0xFFFF) / 65535.0f;
	return Color(r, g, b, a);
}

static int _hex_digit_value(char32_t p_c) {
	if (p_c >= '0' && p_c <= '9') {
		return p_c - '0';
	}
	if (p_c >= 'a' && p_c <= 'f') {
		return p_c - 'a' + 10;
	}
	if (p_c >= 'A' && p_c <= 'F') {
		return p_c - 'A' + 10;
	}
	return -1;
}

// Decodes HTML hex text into r_color; false when it is not one of the four
// forms. The short forms repeat each digit ("f80" is "ff8800").
static bool _parse_html(const String &p_text, Color &r_color) {
	const char32_t *text = p_text.get_data();
	int len = p_text.length();
	if (len > 0 && text[0] == '#') {
		text++;
		len--;
	}
	int channels;
	int digits_per_channel;
	switch (len) {
	case 3:
	case 4:
		channels = len;
		digits_per_channel = 1;
		break;
	case 6:
	case 8:
		channels = len / 2;
		digits_per_channel = 2;
		break;
	default:
		return false;
	}
	// Alpha starts at 255, so the forms without an alpha digit come out opaque.
	int values[4] = {0, 0, 0, 255};
	for (int i = 0; i < channels; i++) {
		int value = 0;
		for (int j = 0; j < digits_per_channel; j++) {
			int digit = _hex_digit_value(text[i * digits_per_channel + j]);
			if (digit < 0) {
				return false;
			}
			value = value * 16 + digit;
		}
		// Multiplying by 17 repeats a hex digit: 8 becomes 136, which is 0x88.
		values[i] = digits_per_channel == 1 ? value * 17 : value;
	}
	// Written only once every digit has passed, so a failed parse leaves r_color untouched.
	r_color = Color(values[0] / 255.0f, values[1] / 255.0f, values[2] / 255.0f, values[3] / 255.0f);
	return true;
}

Color Color::html(const String &p_rgba) {
	Color c;
	if (!_parse_html(p_rgba, c)) {
		FAIL_V_MSG(Color(), "Invalid color code: " + p_rgba + ".");
	}
	return c;
}

// Runs the same parser as html, so the two agree on what is valid, but reports nothing.
bool Color::html_is_valid(const String &p_color) {
	Color c;
	return _parse_html(p_color, c);
}

// One table row. The name must be lower-case letters only, at most 63 of them, or find_named_color
// cannot match it; rgba is packed as 0xRRGGBBAA for hex().
struct NamedColor {
	const char *name;
	uint32_t rgba;
};

// Row order defines the indices handed out by find_named_color and accepted by the getters, so
// reordering rows changes what a stored index means.
static const NamedColor named_colors[] = {
#include "core/math/color_names.inc"
};

static const int NAMED_COLOR_COUNT = sizeof(named_colors) / sizeof(named_colors[0]);

int Color::find_named_color(const String &p_name) {
	// Reduce "Light Sea-Green" and friends to the table's "lightseagreen".
	char key[64];
	int len = 0;
	const char32_t *name = p_name.get_data();
	for (int i = 0; i < p_name.length(); i++) {
		char32_t c = name[i];
		if (c == ' ' || c == '-' || c == '_' || c == '.' || c == '\'') {
			continue;
		}
		if (c >= 'A' && c <= 'Z') {
			c = c - 'A' + 'a';
		}
		// Runs after separators are dropped and capitals lowered, so a digit or accented letter
		// ends the search. The last byte of key is held back for the terminator.
		if (c < 'a' || c > 'z' || len == (int)sizeof(key) - 1) {
			return -1; // No table name holds anything else or runs that long.
		}
		key[len++] = (char)c;
	}
	key[len] = 0;
	for (int i = 0; i < NAMED_COLOR_COUNT; i++) {
		if (strcmp(named_colors[i].name, key) == 0) {
			return i;
		}
	}
	return -1;
}

Color Color::named(const String &p_name) {
	int idx = find_named_color(p_name);
	// Must come before the table is indexed, as -1 would read ahead of its first row.
	FAIL_COND_V_MSG(idx == -1, Color(), "Invalid color name: " + p_name + ".");
	return hex(named_colors[idx].rgba);
}

int Color::get_named_color_count() {
	return NAMED_COLOR_COUNT;
}

String Color::get_named_color_name(int p_idx) {
	FAIL_INDEX_V(p_idx, NAMED_COLOR_COUNT, String());
	return String(named_colors[p_idx].name);
}

Color Color::get_named_color(int p_idx) {
	FAIL_INDEX_V(p_idx, NAMED_COLOR_COUNT, Color());
	return hex(named_colors[p_idx].rgba);
}

static void _append_hex_byte(String &r_text, uint32_t p_byte) {
	static const char digits[] = "0123456789abcdef";
	r_text += (char32_t)digits[(p_byte >> 4) & 0xF];
	r_text += (char32_t)digits[p_byte & 0xF];
}

// Channels are clamped and rounded to 8 bits, so reading the text back with html can differ
// slightly: 0.5 is written as "80", which reads as 128 / 255.
String Color::to_html(bool p_alpha) const {
	String txt;
	_append_hex_byte(txt, _quantize(r, 255));
	_append_hex_byte(txt, _quantize(g, 255));
	_append_hex_byte(txt, _quantize(b, 255));
	if (p_alpha) {
		_append_hex_byte(txt, _quantize(a, 255));
	}
	return txt;
}

// The first channel that differs decides. Comparisons are exact, matching operator==, because a
// tolerance would not give a consistent order; a NaN channel has no place in that order either.
bool Color::operator<(const Color &p_color) const {
	if (r != p_color.r) {
		return r < p_color.r;
	}
	if (g != p_color.g) {
		return g < p_color.g;
	}
	if (b != p_color.b) {
		return b < p_color.b;
	}
	return a < p_color.a;
}

Color::operator String() const {
	return rtos(r) + "," + rtos(g) + "," + rtos(b) + "," + rtos(a);
}
