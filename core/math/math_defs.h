// Constants and small enums shared by the math value types.
// CMP_EPSILON is the one tolerance behind every approximate comparison of the
// engine (vectors, planes, script is_equal_approx): change it and ordering of
// vectors, plane tests and script results all move together.
#pragma once

#include "core/typedefs.h"

#include <limits>

#define CMP_EPSILON 0.00001
#define CMP_EPSILON2 (CMP_EPSILON * CMP_EPSILON)
// Tolerance of is_normalized(): squared lengths within it count as unit.
#define UNIT_EPSILON 0.001
#define CMP_NORMALIZE_TOLERANCE 0.000001
#define CMP_POINT_IN_PLANE_EPSILON 0.00001

#define Math_SQRT12 0.7071067811865475244008443621048490
#define Math_SQRT2 1.4142135623730950488016887242
#define Math_LN2 0.6931471805599453094172321215
#define Math_E 2.7182818284590452353602874714
#define Math_PI 3.1415926535897932384626433833
#define Math_TAU 6.2831853071795864769252867666
#define Math_INF std::numeric_limits<double>::infinity()
#define Math_NAN std::numeric_limits<double>::quiet_NaN()

enum ClockDirection {
	CLOCKWISE,
	COUNTERCLOCKWISE
};

// Sides of a rectangle, in the order grow_margin and the UI use them.
enum Margin {
	MARGIN_LEFT,
	MARGIN_TOP,
	MARGIN_RIGHT,
	MARGIN_BOTTOM
};

enum Orientation {
	HORIZONTAL,
	VERTICAL
};
