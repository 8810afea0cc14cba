// Color: r, g, b, a as floats, nominally in [0, 1] but free to exceed it
// (overbright colours). Packed integer forms clamp each channel and round it
// to 8 or 16 bits. HTML text is hex "rgb", "rgba", "rrggbb" or "rrggbbaa",
// with or without a leading "#"; to_html writes the long forms.
#pragma once

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/typedefs.h"

class String;

struct Color {
	union {
		struct {
			float r;
			float g;
			float b;
			float a;
		};
		float components[4];
	};

	Color() {
		r = 0;
		g = 0;
		b = 0;
		a = 1.0;
	}
	Color(float p_r, float p_g, float p_b, float p_a = 1.0) {
		r = p_r;
		g = p_g;
		b = p_b;
		a = p_a;
	}
	// The same colour with another alpha.
	Color(const Color &p_c, float p_a) {
		r = p_c.r;
		g = p_c.g;
		b = p_c.b;
		a = p_a;
	}
	Color(const Color &p_c) = default;
	Color &operator=(const Color &p_c) = default;

	_FORCE_INLINE_ float &operator[](int p_idx) {
		CRASH_BAD_INDEX(p_idx, 4);
		return components[p_idx];
	}
	_FORCE_INLINE_ const float &operator[](int p_idx) const {
		CRASH_BAD_INDEX(p_idx, 4);
		return components[p_idx];
	}

	uint32_t to_rgba32() const;
	uint32_t to_argb32() const;
	uint32_t to_abgr32() const;
	uint64_t to_rgba64() const;
	uint64_t to_argb64() const;
	uint64_t to_abgr64() const;

	// Hue in [0, 1), saturation and value in [0, 1] for in-range colours.
	float get_h() const;
	float get_s() const;
	float get_v() const;
	void set_hsv(float p_h, float p_s, float p_v, float p_alpha = 1.0);
	static Color from_hsv(float p_h, float p_s, float p_v, float p_alpha = 1.0);

	// Channels as 0-255 integers (rounded, clamped) and back.
	int32_t get_r8() const;
	int32_t get_g8() const;
	int32_t get_b8() const;
	int32_t get_a8() const;
	void set_r8(int32_t p_r8) { r = p_r8 / 255.0f; }
	void set_g8(int32_t p_g8) { g = p_g8 / 255.0f; }
	void set_b8(int32_t p_b8) { b = p_b8 / 255.0f; }
	void set_a8(int32_t p_a8) { a = p_a8 / 255.0f; }
	static Color color8(float p_r8, float p_g8, float p_b8, float p_a8 = 255.0f) { return Color(p_r8 / 255.0f, p_g8 / 255.0f, p_b8 / 255.0f, p_a8 / 255.0f); }

	float gray() const { return (r + g + b) / 3.0f; }
	// 1 - channel for r, g and b; alpha kept.
	void invert();
	Color inverted() const;
	// Each of r, g and b moved half way round the [0, 1) circle; alpha kept.
	void contrast();
	Color contrasted() const;

	Color linear_interpolate(const Color &p_to, float p_weight) const;
	// This colour with p_over composited on top ("over" alpha blending).
	Color blend(const Color &p_over) const;
	// Towards white / black by the amount; alpha kept.
	Color lightened(float p_amount) const;
	Color darkened(float p_amount) const;

	Color to_linear() const;
	Color to_srgb() const;

	bool is_equal_approx(const Color &p_color) const;

	// From 0xRRGGBBAA, each byte over 255.
	static Color hex(uint32_t p_hex);
	// From 0xRRRRGGGGBBBBAAAA, each 16-bit field over 65535.
	static Color hex64(uint64_t p_hex);

	// Parses HTML hex text; invalid text reports and gives opaque black.
	static Color html(const String &p_rgba);
	static bool html_is_valid(const String &p_color);
	// Looks a colour up by name, ignoring case, spaces, "_", "-", "." and
	// "'"; an unknown name reports and gives opaque black.
	static Color named(const String &p_name);
	// Index in the named-colour table, or -1.
	static int find_named_color(const String &p_name);
	static int get_named_color_count();
	static String get_named_color_name(int p_idx);
	static Color get_named_color(int p_idx);

	// "rrggbb" or "rrggbbaa", lower case, no "#".
	String to_html(bool p_alpha = true) const;

	bool operator==(const Color &p_color) const { return r == p_color.r && g == p_color.g && b == p_color.b && a == p_color.a; }
	bool operator!=(const Color &p_color) const { return !(*this == p_color); }
	// Exact lexicographic order over r, g, b, a, for sorted containers.
	bool operator<(const Color &p_color) const;

	Color operator+(const Color &p_color) const { return Color(r + p_color.r, g + p_color.g, b + p_color.b, a + p_color.a); }
	void operator+=(const Color &p_color) { *this = *this + p_color; }
	Color operator-(const Color &p_color) const { return Color(r - p_color.r, g - p_color.g, b - p_color.b, a - p_color.a); }
	void operator-=(const Color &p_color) { *this = *this - p_color; }
	Color operator*(const Color &p_color) const { return Color(r * p_color.r, g * p_color.g, b * p_color.b, a * p_color.a); }
	Color operator*(float p_rvalue) const { return Color(r * p_rvalue, g * p_rvalue, b * p_rvalue, a * p_rvalue); }
	void operator*=(const Color &p_color) { *this = *this * p_color; }
	void operator*=(float p_rvalue) { *this = *this * p_rvalue; }
	Color operator/(const Color &p_color) const { return Color(r / p_color.r, g / p_color.g, b / p_color.b, a / p_color.a); }
	Color operator/(float p_rvalue) const { return Color(r / p_rvalue, g / p_rvalue, b / p_rvalue, a / p_rvalue); }
	void operator/=(const Color &p_color) { *this = *this / p_color; }
	void operator/=(float p_rvalue) { *this = *this / p_rvalue; }
	// Every channel, alpha included, mirrored: 1 - value.
	Color operator-() const { return Color(1.0f - r, 1.0f - g, 1.0f - b, 1.0f - a); }

	// "r,g,b,a", each channel as a real.
	operator String() const;
};

// Stored inline in the 16-byte Variant payload.
static_assert(sizeof(Color) == 16, "Color must fit the Variant payload");

_FORCE_INLINE_ Color operator*(float p_scalar, const Color &p_color) {
	return p_color * p_scalar;
}
