/*
 * Builds planes and finds where planes, rays and segments cross them. Each intersection test
 * treats a near-zero denominator as no crossing and writes its optional result only when it
 * returns true.
 */
#include "core/math/plane.h"

#include "core/string/string.h"

Plane::Plane(const Vector3 &p_point1, const Vector3 &p_point2, const Vector3 &p_point3, ClockDirection p_dir) {
	// Swapping the edges flips the normal: clockwise (0,0,0), (1,0,0), (0,1,0) gives (0,0,-1).
	if (p_dir == CLOCKWISE) {
		normal = (p_point1 - p_point3).cross(p_point1 - p_point2);
	} else {
		normal = (p_point1 - p_point2).cross(p_point1 - p_point3);
	}
	normal.normalize();
	d = normal.dot(p_point1);
}

void Plane::normalize() {
	real_t l = normal.length();
	if (l == 0) {
		*this = Plane(0, 0, 0, 0);
		return;
	}
	// Both parts shrink together so the plane stays put: normal (0,0,2) with d 6 becomes (0,0,1)
	// with d 3.
	normal /= l;
	d /= l;
}

Plane Plane::normalized() const {
	Plane p = *this;
	p.normalize();
	return p;
}

Vector3 Plane::get_any_perpendicular_normal() const {
	static const Vector3 p1 = Vector3(1, 0, 0);
	static const Vector3 p2 = Vector3(0, 1, 0);
	// Crossing with the axis least aligned with the normal keeps precision.
	Vector3 p = Math::abs(normal.dot(p1)) > 0.99f ? p2 : p1;
	// Leaves a perpendicular vector only if the normal has unit length.
	p -= normal * normal.dot(p);
	p.normalize();
	return p;
}

bool Plane::intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result) const {
	const Vector3 &normal0 = normal;
	const Vector3 &normal1 = p_plane1.normal;
	const Vector3 &normal2 = p_plane2.normal;
	// This triple product is also zero when the planes form a prism, with no two of them parallel.
	real_t denom = normal0.cross(normal1).dot(normal2);
	if (Math::is_zero_approx(denom)) {
		return false;
	}
	if (r_result) {
		*r_result = ((normal1.cross(normal2) * d) + (normal2.cross(normal0) * p_plane1.d) + (normal0.cross(normal1) * p_plane2.d)) / denom;
	}
	return true;
}

bool Plane::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) const {
	real_t den = normal.dot(p_dir);
	if (Math::is_zero_approx(den)) {
		return false;
	}
	real_t dist = (normal.dot(p_from) - d) / den;
	// dist is minus the ray parameter of the hit: positive means behind.
	if (dist > (real_t)CMP_EPSILON) {
		return false;
	}
	dist = -dist;
	if (r_intersection) {
		*r_intersection = p_from + p_dir * dist;
	}
	return true;
}

bool Plane::intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *r_intersection) const {
	// Pointing from end to begin makes dist run from 0 at p_begin to 1 at p_end: from z = 4 to z =
	// -4 against z = 0 it is 4 / 8.
	Vector3 segment = p_begin - p_end;
	real_t den = normal.dot(segment);
	if (Math::is_zero_approx(den)) {
		return false;
	}
	real_t dist = (normal.dot(p_begin) - d) / den;
	if (dist < (real_t)-CMP_EPSILON || dist > (real_t)(1.0 + CMP_EPSILON)) {
		return false;
	}
	dist = -dist;
	if (r_intersection) {
		*r_intersection = p_begin + segment * dist;
	}
	return true;
}

bool Plane::is_equal_approx(const Plane &p_plane) const {
	return normal.is_equal_approx(p_plane.normal) && Math::is_equal_approx(d, p_plane.d);
}

bool Plane::is_equal_approx_any_side(const Plane &p_plane) const {
	// Negating normal and d together keeps the same points but flips the facing.
	return (normal.is_equal_approx(p_plane.normal) && Math::is_equal_approx(d, p_plane.d)) ||
		   (normal.is_equal_approx(-p_plane.normal) && Math::is_equal_approx(d, -p_plane.d));
}

Plane::operator String() const {
	return String(normal) + ", " + rtos(d);
}
