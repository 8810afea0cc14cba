// The binary value encoding: exact bytes per type, round trips, objects in
// both forms, every decoding error with its report, truncated input, nesting
// bounds, and the base64 helpers.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/bind/marshalls.h"
#include "core/io/base64.h"
#include "core/io/variant_binary.h"
#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "tests/core/text_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Raw packet bytes. Comparing two of these checks length and content together, which the
// exact-byte tests below depend on.
typedef std::vector<uint8_t> Bytes;

// Little-endian byte string builder for expected encodings.
struct B {
	Bytes b;
	// Takes the low byte first by shifting, so the expected bytes do not depend on the host's own
	// byte order. For example, 0x00010002 becomes 02 00 01 00. Returning the builder lets calls be
	// chained in wire order.
	B &u32(uint32_t v) {
		for (int i = 0; i < 4; i++) {
			b.push_back((v >> (i * 8)) & 0xFF);
		}
		return *this;
	}
	B &u64(uint64_t v) {
		for (int i = 0; i < 8; i++) {
			b.push_back((v >> (i * 8)) & 0xFF);
		}
		return *this;
	}
	B &f32(float f) {
		// Copies the bit pattern instead of converting the number: 0.5f is 0x3F000000, so it is
		// written as 00 00 00 3F.
		uint32_t u;
		memcpy(&u, &f, 4);
		return u32(u);
	}
	B &f64(double d) {
		uint64_t u;
		memcpy(&u, &d, 8);
		return u64(u);
	}
	B &raw(std::initializer_list<uint8_t> p_bytes) {
		// Adds the bytes with no length and no padding. The caller must write the padding itself,
		// or leave it out on purpose to build a truncated packet.
		b.insert(b.end(), p_bytes);
		return *this;
	}
	// A padded string as the encoding writes it.
	B &str(const std::string &s) {
		// The length counts only the bytes of the text, not the padding that follows.
		u32((uint32_t)s.size());
		b.insert(b.end(), s.begin(), s.end());
		// Padding is measured on the whole buffer, not on the string, so it is only right when the
		// buffer was a multiple of four long before this call. Then "a" takes 4 length bytes, 1
		// text byte and 3 zeros, and an empty string gets no padding.
		while (b.size() % 4) {
			b.push_back(0);
		}
		return *this;
	}
	// Lets a finished chain be passed straight to decode() or stored in a case table. EXPECT_EQ
	// compares through templates that do not apply this conversion, so the tests write an explicit
	// Bytes cast there.
	operator Bytes() const { return b; }
};

// Encodes in two passes: a null buffer only measures, then the same call writes into a buffer of
// that size. Both passes must agree on the length. The checks are EXPECT, not ASSERT, because
// ASSERT cannot be used in a function that returns a value.
Bytes encode(const Variant &p_value, bool p_full_objects = false) {
	int len = 0;
	EXPECT_EQ(encode_variant(p_value, nullptr, len, p_full_objects), OK);
	Bytes out((size_t)len);
	// Starts at a length no encoding can have, so a call that never sets it fails the comparison
	// below.
	int written = -1;
	EXPECT_EQ(encode_variant(p_value, out.data(), written, p_full_objects), OK);
	EXPECT_EQ(written, len);
	return out;
}

// Decodes from a heap block of exactly the given size, so that a read past
// the end shows under the address sanitizer.
Error decode(const Bytes &p_bytes, Variant &r_value, int *r_used = nullptr, bool p_allow_objects = false) {
	// malloc(0) may return null, so an empty packet still gets a one-byte block. The decoder is
	// told the true size of 0.
	uint8_t *block = (uint8_t *)malloc(p_bytes.empty() ? 1 : p_bytes.size());
	// An empty vector may have a null data pointer, which memcpy must not be given even for zero
	// bytes.
	if (!p_bytes.empty()) {
		memcpy(block, p_bytes.data(), p_bytes.size());
	}
	Error err = decode_variant(r_value, block, (int)p_bytes.size(), r_used, p_allow_objects);
	// The block is gone before the caller looks at r_value, so a decoded value that still pointed
	// into the packet would show as a use after free.
	free(block);
	return err;
}

template <class T>
PoolVector<T> pool(std::initializer_list<T> p_items) {
	PoolVector<T> p;
	for (const T &t : p_items) {
		p.push_back(t);
	}
	return p;
}

// A storable object with a few properties, one of them not stored.
class StorableTestObject : public Reference {
	ZVCLASS(StorableTestObject, Reference);

public:
	// These counters run for the whole process and are never reset, so a test must take a snapshot
	// and compare differences, not absolute numbers.
	static inline int constructed = 0;
	static inline int destroyed = 0;

	int value = 0;
	String label;
	Variant child;
	int transient = 0;

	void set_value(int p_v) { value = p_v; }
	int get_value() const { return value; }
	void set_label(const String &p_l) { label = p_l; }
	String get_label() const { return label; }
	void set_child(const Variant &p_c) { child = p_c; }
	Variant get_child() const { return child; }
	void set_transient(int p_t) { transient = p_t; }
	int get_transient() const { return transient; }

protected:
	// The properties refer to their setters and getters by the names bound here, so both lists
	// must change together. "child" is declared NIL with the NIL_IS_VARIANT usage so that it can
	// hold a value of any type, including another object. "transient" gets the editor usage alone,
	// which is what keeps it out of the encoding.
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("set_value", "v"), &StorableTestObject::set_value);
		ClassDB::bind_method(ZV_METHOD("get_value"), &StorableTestObject::get_value);
		ClassDB::bind_method(ZV_METHOD("set_label", "l"), &StorableTestObject::set_label);
		ClassDB::bind_method(ZV_METHOD("get_label"), &StorableTestObject::get_label);
		ClassDB::bind_method(ZV_METHOD("set_child", "c"), &StorableTestObject::set_child);
		ClassDB::bind_method(ZV_METHOD("get_child"), &StorableTestObject::get_child);
		ClassDB::bind_method(ZV_METHOD("set_transient", "t"), &StorableTestObject::set_transient);
		ClassDB::bind_method(ZV_METHOD("get_transient"), &StorableTestObject::get_transient);
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::STRING, "label"), "set_label", "get_label");
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::NIL, "child", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT), "set_child", "get_child");
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::INT, "transient", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR), "set_transient", "get_transient");
	}

public:
	StorableTestObject() { constructed++; }
	~StorableTestObject() override { destroyed++; }
};

// Its stored text grows every time it is read: the measuring pass and the
// writing pass see different values.
class GrowingTestObject : public Reference {
	ZVCLASS(GrowingTestObject, Reference);

	// Mutable because the getter is const but still has to count its calls.
	mutable int reads = 0;

public:
	// The first read returns 16 characters, the second 32, the third 48. No two reads have the
	// same length.
	String get_text() const { return String("x").repeat(++reads * 16); }
	// Ignores the text, since the length depends only on the number of reads. It exists so that
	// the property has a setter to name.
	void set_text(const String &) {}

protected:
	static void _bind_methods() {
		ClassDB::bind_method(ZV_METHOD("set_text", "t"), &GrowingTestObject::set_text);
		ClassDB::bind_method(ZV_METHOD("get_text"), &GrowingTestObject::get_text);
		ClassDB::add_property(get_class_static_name(), PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
	}
};

// Fixture that makes the test classes known to ClassDB, which the full-object tests need in order
// to create instances from a class name in a packet.
class VariantBinaryTest : public testing::Test {
protected:
	// Google Test runs this before every test, so in one process the same classes are registered
	// repeatedly and register_class has to accept that.
	void SetUp() override {
		ClassDB::register_class<StorableTestObject>();
		ClassDB::register_class<GrowingTestObject>();
		ClassDB::register_class<EncodedObjectAsID>();
	}
};

} // namespace

TEST_F(VariantBinaryTest, ByteHelpersAreLittleEndian) {
	uint8_t buf[8];
	// The encode helpers return the number of bytes written, which is 2, 4 and 8 for the three
	// integer widths.
	EXPECT_EQ(encode_uint16(0x0102, buf), 2u);
	EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{ 0x02, 0x01 }));
	EXPECT_EQ(encode_uint32(0x01020304, buf), 4u);
	EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{ 0x04, 0x03, 0x02, 0x01 }));
	EXPECT_EQ(decode_uint32(buf), 0x01020304u);
	EXPECT_EQ(encode_uint64(0x0102030405060708ull, buf), 8u);
	EXPECT_EQ(buf[0], 0x08);
	EXPECT_EQ(decode_uint64(buf), 0x0102030405060708ull);
	encode_float(0.5f, buf);
	EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{ 0, 0, 0, 0x3F }));
	EXPECT_EQ(decode_float(buf), 0.5f);
	encode_double(-2.0, buf);
	EXPECT_EQ(decode_double(buf), -2.0);

	uint8_t cbuf[8];
	// The count of 4 includes the terminating zero. With a null buffer the helper only measures,
	// and must give the same count.
	EXPECT_EQ(encode_cstring("abc", cbuf), 4);
	EXPECT_EQ(encode_cstring("abc", nullptr), 4);
	String s;
	// A limit of 4 just reaches the terminator, so decoding succeeds and also counts it.
	EXPECT_EQ(decode_cstring(cbuf, 4, s), 4);
	EXPECT_EQ(s, "abc");
	EXPECT_EQ(decode_cstring(cbuf, 3, s), -1); // No terminator within the limit.
}

TEST_F(VariantBinaryTest, EachTypeEncodesToExactBytes) {
	struct Case {
		const char *name;
		Variant value;
		Bytes bytes;
	};
	Dictionary dict;
	dict[1] = "a";
	Array arr;
	arr.push_back(1);
	arr.push_back(Variant());

	// The low byte of the header is the type, and bit 16 is a flag: on int and float it means a
	// 64-bit payload, on an object it means an id. So 2^31, which does not fit in 32 signed bits,
	// gets 0x00010002 and 8 bytes, while -2^31 fits in 4. 0.5 is exact as a 32-bit float and 0.1
	// is not. Strings inside a PoolStringArray count a terminating zero, so "abc" has length 4 and
	// an empty string length 1.
	const Case cases[] = {
		{ "nil", Variant(), B().u32(0) },
		{ "bool", true, B().u32(1).u32(1) },
		{ "int 1", 1, B().u32(2).u32(1) },
		{ "int -1", -1, B().u32(2).u32(0xFFFFFFFF) },
		{ "int 2^31", (int64_t)1 << 31, B().u32(0x00010002).u64((uint64_t)1 << 31) },
		{ "int -2^31 stays 32-bit", (int64_t)INT32_MIN, B().u32(2).u32(0x80000000) },
		{ "float 0.5", 0.5, B().u32(3).f32(0.5f) },
		{ "float 0.1", 0.1, B().u32(0x00010003).f64(0.1) },
		{ "empty string", String(), B().u32(4).u32(0) },
		{ "1-byte string", "a", B().u32(4).str("a") },
		{ "utf-8 string", String::utf8("\xC3\xA9"), B().u32(4).u32(2).raw({ 0xC3, 0xA9, 0, 0 }) },
		{ "Vector2", Vector2(1, 2), B().u32(5).f32(1).f32(2) },
		{ "Rect2", Rect2(1, 2, 3, 4), B().u32(6).f32(1).f32(2).f32(3).f32(4) },
		{ "Vector3", Vector3(1, 2, 3), B().u32(7).f32(1).f32(2).f32(3) },
		{ "Transform2D", Transform2D(1, 2, 3, 4, 5, 6), B().u32(8).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6) },
		{ "Plane", Plane(1, 2, 3, 4), B().u32(9).f32(1).f32(2).f32(3).f32(4) },
		{ "Quat", Quat(1, 2, 3, 4), B().u32(10).f32(1).f32(2).f32(3).f32(4) },
		{ "AABB", ::AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), B().u32(11).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6) },
		{ "Basis", Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), B().u32(12).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).f32(8).f32(9) },
		{ "Transform", Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)), B().u32(13).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).f32(8).f32(9).f32(10).f32(11).f32(12) },
		{ "Color", Color(0.25, 0.5, 0.75, 1), B().u32(14).f32(0.25).f32(0.5).f32(0.75).f32(1) },
		// Name count with bit 31, sub-name count, flags (absolute), names, sub-names.
		{ "NodePath", NodePath("/a/bc:d"), B().u32(15).u32(0x80000002).u32(1).u32(1).str("a").str("bc").str("d") },
		{ "relative NodePath", NodePath("x"), B().u32(15).u32(0x80000001).u32(0).u32(0).str("x") },
		{ "RID", ::RID(), B().u32(16) },
		{ "null object", Variant((const Object *)nullptr), B().u32(0x00010011).u64(0) },
		{ "Dictionary", dict, B().u32(18).u32(1).u32(2).u32(1).u32(4).str("a") },
		{ "Array", arr, B().u32(19).u32(2).u32(2).u32(1).u32(0) },
		{ "PoolByteArray", pool<uint8_t>({ 1, 2, 3 }), B().u32(20).u32(3).raw({ 1, 2, 3, 0 }) },
		{ "PoolIntArray", pool<int>({ 1, -1 }), B().u32(21).u32(2).u32(1).u32(0xFFFFFFFF) },
		{ "PoolRealArray", pool<real_t>({ 0.5f }), B().u32(22).u32(1).f32(0.5f) },
		{ "PoolStringArray with an empty string", pool<String>({ String() }), B().u32(23).u32(1).u32(1).raw({ 0, 0, 0, 0 }) },
		{ "PoolStringArray", pool<String>({ "abc", "d" }), B().u32(23).u32(2).u32(4).raw({ 'a', 'b', 'c', 0 }).u32(2).raw({ 'd', 0, 0, 0 }) },
		{ "PoolVector2Array", pool<Vector2>({ Vector2(1, 2) }), B().u32(24).u32(1).f32(1).f32(2) },
		{ "PoolVector3Array", pool<Vector3>({ Vector3(1, 2, 3) }), B().u32(25).u32(1).f32(1).f32(2).f32(3) },
		{ "PoolColorArray", pool<Color>({ Color(1, 0, 0, 1) }), B().u32(26).u32(1).f32(1).f32(0).f32(0).f32(1) },
	};
	// Goes from value to bytes, back to a value, and to bytes again. Comparing the second encoding
	// with the first checks the decoded content without needing an equality test for each type.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(encode(c.value), c.bytes);

		Variant back;
		int used = -1;
		// Stops the whole test on failure, because the checks after it would look at a value that
		// was never decoded.
		ASSERT_EQ(decode(c.bytes, back, &used), OK);
		// The used count includes padding: the three-byte PoolByteArray takes 4 + 4 + 3 + 1 = 12
		// bytes.
		EXPECT_EQ(used, (int)c.bytes.size());
		EXPECT_EQ(back.get_type(), c.value.get_type());
		EXPECT_EQ(encode(back), c.bytes);
	}
}

TEST_F(VariantBinaryTest, DecodedNumbersKeepTheirValues) {
	Variant v;
	ASSERT_EQ(decode(B().u32(3).f32(0.5f), v), OK);
	EXPECT_EQ(v.get_type(), Variant::REAL);
	// Exact comparison is valid here because 0.5 loses nothing in 32 bits. The 0.1 below is exact
	// because it travels as a full double.
	EXPECT_EQ((double)v, 0.5);
	ASSERT_EQ(decode(B().u32(0x00010003).f64(0.1), v), OK);
	EXPECT_EQ((double)v, 0.1);
	// Only the top bit is set, which is the smallest signed 64-bit value. Reading the payload as
	// unsigned and then limiting it would lose the sign.
	ASSERT_EQ(decode(B().u32(0x00010002).u64(0x8000000000000000ull), v), OK);
	EXPECT_EQ((int64_t)v, INT64_MIN);
	// Any non-zero word is true; bits other than the type and the flag are ignored.
	ASSERT_EQ(decode(B().u32(0x12340001).u32(7), v), OK);
	// In 0x12340001 the low byte is 1, for bool, and bit 16 is clear because 0x1234 is even. The
	// other high bits must have no effect.
	EXPECT_EQ(v, Variant(true));
	// NaN travels as a double and stays NaN.
	Bytes nan = encode(std::nan(""));
	// 4 header bytes plus 8 payload bytes. The check below uses isnan because a NaN does not
	// compare equal even to itself.
	EXPECT_EQ(nan.size(), 12u);
	ASSERT_EQ(decode(nan, v), OK);
	EXPECT_TRUE(std::isnan((double)v));
}

TEST_F(VariantBinaryTest, NodePathDecodingReadsTheOlderPropertyLayout) {
	// Flag bit 1: one more sub-name than the count says.
	Variant v;
	ASSERT_EQ(decode(B().u32(15).u32(0x80000001).u32(0).u32(2).str("a").str("p"), v), OK);
	// The packet gives one name, a sub-name count of 0 and flags of 2. The extra sub-name "p" is
	// read only because of bit 1, and bit 0 is clear, so the path is relative.
	NodePath np = v;
	EXPECT_EQ(String(np), "a:p");
	EXPECT_FALSE(np.is_absolute());
}

TEST_F(VariantBinaryTest, NestedValuesRoundTrip) {
	Dictionary inner;
	// The empty string in the middle, the Vector2 key and the empty key further down cover entries
	// that are easy to drop or misalign when nested.
	inner["key"] = pool<String>({ "x", "", "yz" });
	inner[Vector2(1, 2)] = pool<uint8_t>({ 9 });
	Array arr;
	arr.push_back(inner);
	arr.push_back(NodePath("../n:p"));
	arr.push_back((int64_t)1 << 40);
	arr.push_back(Color(1, 0, 0, 1));
	Dictionary outer;
	outer["list"] = arr;
	outer[String()] = Array();

	Bytes bytes = encode(outer);
	// Payloads of odd length are padded inside the containers too, such as the one-byte array
	// under the Vector2 key, so the total stays a multiple of four.
	EXPECT_EQ(bytes.size() % 4, 0u);
	Variant back;
	int used = 0;
	ASSERT_EQ(decode(bytes, back, &used), OK);
	EXPECT_EQ(used, (int)bytes.size());
	// Equal bytes also require that the dictionaries keep the order of their entries through
	// decoding.
	EXPECT_EQ(encode(back), bytes);
	Dictionary d = back;
	Array list = d["list"];
	EXPECT_EQ((int64_t)list[2], (int64_t)1 << 40);
	EXPECT_EQ(String(NodePath(list[1])), "../n:p");

	// A repeated key overwrites the earlier entry.
	ASSERT_EQ(decode(B().u32(18).u32(2).u32(2).u32(1).u32(2).u32(10).u32(2).u32(1).u32(2).u32(20), back), OK);
	// The packet holds two entries with the key 1, first with the value 10 and then 20, so one
	// entry with 20 must remain.
	d = back;
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ((int)d[1], 20);
}

TEST_F(VariantBinaryTest, ObjectsAsIds) {
	Ref<StorableTestObject> obj;
	obj.instance();
	Bytes bytes = encode(Variant(obj));
	EXPECT_EQ(bytes, (Bytes)B().u32(0x00010011).u64(obj->get_instance_id()));

	Variant back;
	// Objects are not allowed in this call, yet it succeeds: the id form only yields an
	// EncodedObjectAsID and creates no instance of the encoded class.
	ASSERT_EQ(decode(bytes, back), OK);
	Ref<EncodedObjectAsID> as_id = back;
	ASSERT_TRUE(as_id.is_valid());
	EXPECT_EQ(as_id->get_object_id(), obj->get_instance_id());
	// The id can also be read as a property by name, where it appears as a signed 64-bit integer.
	EXPECT_EQ(as_id->get("object_id"), Variant((int64_t)obj->get_instance_id()));

	// A freed plain object goes as id 0 and comes back null.
	Object *plain = znew(Object);
	// Must be made while the object is still alive. After the deletion the variant holds a
	// reference to something that no longer exists, and the encoder has to notice this instead of
	// reading the object.
	Variant held(plain);
	zdelete(plain);
	bytes = encode(held);
	EXPECT_EQ(bytes, (Bytes)B().u32(0x00010011).u64(0));
	ASSERT_EQ(decode(bytes, back), OK);
	// The value is still of type OBJECT and not Nil, so a null object and an absent value stay
	// distinct.
	EXPECT_EQ(back.get_type(), Variant::OBJECT);
	EXPECT_EQ(back.get_validated_object(), nullptr);
}

TEST_F(VariantBinaryTest, FullObjectsRoundTripWithStoredPropertiesOnly) {
	Ref<StorableTestObject> child;
	child.instance();
	child->value = 7;
	Ref<StorableTestObject> obj;
	obj.instance();
	obj->value = 42;
	obj->label = "hello";
	obj->child = child;
	// Must differ from the default of 0, or the later check that it was not stored would prove
	// nothing.
	obj->transient = 99;

	Bytes bytes = encode(Variant(obj), true);
	// The header carries no id flag; the class name follows.
	EXPECT_EQ(decode_uint32(bytes.data()), 17u);
	Variant back;
	int used = 0;
	ASSERT_EQ(decode(bytes, back, &used, true), OK);
	EXPECT_EQ(used, (int)bytes.size());

	Ref<StorableTestObject> copy = back;
	ASSERT_TRUE(copy.is_valid());
	// Full form builds a new instance, unlike the id form, which only refers to the old one.
	EXPECT_NE(copy.ptr(), obj.ptr());
	EXPECT_EQ(copy->value, 42);
	EXPECT_EQ(copy->label, "hello");
	EXPECT_EQ(copy->transient, 0); // Not a stored property.
	Ref<StorableTestObject> child_copy = copy->child;
	ASSERT_TRUE(child_copy.is_valid());
	// The child was written in full form inside its parent, so the full-objects setting has to
	// reach nested values in both directions.
	EXPECT_EQ(child_copy->value, 7);
	EXPECT_EQ(encode(back, true), bytes);

	// A null object in full form is an empty class name.
	EXPECT_EQ(encode(Variant((const Object *)nullptr), true), (Bytes)B().u32(17).u32(0));
	ASSERT_EQ(decode(B().u32(17).u32(0), back, nullptr, true), OK);
	// An empty class name is a valid null object, not an unknown class, so decoding returns OK.
	EXPECT_EQ(back.get_validated_object(), nullptr);
}

TEST_F(VariantBinaryTest, FullObjectsAreRefusedBeforeAnyClassIsCreated) {
	Ref<StorableTestObject> obj;
	obj.instance();
	Bytes bytes = encode(Variant(obj), true);

	// Taken after obj is made and encoded, so any later increase must come from decoding.
	const int before = StorableTestObject::constructed;
	ErrorCapture errors;
	// A preset value shows whether a refused packet still writes to the output.
	Variant back = 5;
	EXPECT_EQ(decode(bytes, back), ERR_UNAUTHORIZED);
	EXPECT_EQ(StorableTestObject::constructed, before);
	EXPECT_EQ(back, Variant(5)); // Unchanged.
	// The report quotes the failed condition word for word, so rewording that check in the decoder
	// means changing this text too.
	EXPECT_TRUE(std::find(errors.errors.begin(), errors.errors.end(), "Condition \"!p_allow_objects\" is true. Returned: ERR_UNAUTHORIZED") != errors.errors.end());

	// Inside a container as well.
	Array wrapped;
	wrapped.push_back(obj);
	// The array itself is permitted, so this shows that the permission is passed down to each
	// element and that the refusal comes back up unchanged.
	EXPECT_EQ(decode(encode(wrapped, true), back), ERR_UNAUTHORIZED);
	EXPECT_EQ(StorableTestObject::constructed, before);
}

TEST_F(VariantBinaryTest, FullObjectFailuresLeakNothing) {
	Ref<StorableTestObject> obj;
	obj.instance();
	obj->label = "a label long enough";
	Bytes bytes = encode(Variant(obj), true);

	ErrorCapture errors;
	Variant back;
	EXPECT_EQ(decode(B().u32(17).str("NoSuchClass").u32(0), back, nullptr, true), ERR_UNAVAILABLE);
	EXPECT_TRUE(std::find(errors.errors.begin(), errors.errors.end(), "Condition \"!obj\" is true. Returned: ERR_UNAVAILABLE") != errors.errors.end());

	// Cut inside the properties: the half-made object is freed again.
	const int destroyed = StorableTestObject::destroyed;
	const int constructed = StorableTestObject::constructed;
	Bytes cut(bytes.begin(), bytes.end() - 8);
	// Only failure is required, not a particular error, because which check fails depends on where
	// the cut falls.
	EXPECT_NE(decode(cut, back, nullptr, true), OK);
	EXPECT_EQ(StorableTestObject::constructed - constructed, StorableTestObject::destroyed - destroyed);

	// The class name alone, without the property count.
	Bytes name_only = B().u32(17).str("StorableTestObject");
	// The class exists, so this gets past the class lookup that failed for "NoSuchClass" and fails
	// on the missing count instead.
	EXPECT_EQ(decode(name_only, back, nullptr, true), ERR_INVALID_DATA);
	EXPECT_EQ(StorableTestObject::constructed - constructed, StorableTestObject::destroyed - destroyed);
}

TEST_F(VariantBinaryTest, ObjectThatChangesBetweenPassesCannotOverrunTheBuffer) {
	Ref<GrowingTestObject> obj;
	obj.instance();
	int len = 0;
	// This pass already reads the text. Each further read is 16 characters longer, so the writing
	// pass needs more room than the length measured here.
	ASSERT_EQ(encode_variant(Variant(obj), nullptr, len, true), OK);
	// Four guard bytes of 0xAB follow the measured length. The encoder is told a capacity of len
	// only, so it must not change them.
	Bytes buf((size_t)len + 4, 0xAB);
	int written = 0;
	// The bounded call has to compare each write with the capacity instead of relying on the
	// measured length, and reports the mismatch as ERR_BUG.
	EXPECT_EQ(encode_variant_bounded(Variant(obj), buf.data(), len, written, true), ERR_BUG);
	EXPECT_EQ(buf[(size_t)len], 0xAB); // Nothing past the capacity.
}

TEST_F(VariantBinaryTest, DecodingErrorsReportTheFailedCheck) {
	struct Case {
		const char *name;
		Bytes bytes;
		Error error;
		const char *report;
	};
	// The text of the multiplication overflow check for 4-byte elements, shared by the int and
	// real arrays. It must match the check's expanded expression character for character.
	const char *overflow4 = "Condition \"((int32_t)count) < 0 || ((int32_t)4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4)\" is true. Returned: ERR_INVALID_DATA";
	// The overflow cases use counts whose byte size leaves 32-bit range: 0x10000000 Vector2
	// elements of 8 bytes and 0x08000000 colors of 16 bytes both give 2^31, one more than
	// 0x7fffffff. For "string past the end", the length 5 needs 3 bytes of padding, so 8 bytes are
	// wanted and 4 are there. A count such as 0xFFFFFFFF is negative when read as signed.
	const Case cases[] = {
		{ "no header", B().raw({ 2, 0, 0 }), ERR_INVALID_DATA, "Condition \"len < 4\" is true. Returned: ERR_INVALID_DATA" },
		{ "type 27", B().u32(27), ERR_INVALID_DATA, "Condition \"(type & 0xFF) >= Variant::VARIANT_MAX\" is true. Returned: ERR_INVALID_DATA" },
		{ "bool", B().u32(1), ERR_INVALID_DATA, "Condition \"len < 4\" is true. Returned: ERR_INVALID_DATA" },
		{ "int64", B().u32(0x00010002).u32(1), ERR_INVALID_DATA, "Condition \"len < 8\" is true. Returned: ERR_INVALID_DATA" },
		{ "double", B().u32(0x00010003).u32(1), ERR_INVALID_DATA, "Condition \"len < 8\" is true. Returned: ERR_INVALID_DATA" },
		{ "Vector2", B().u32(5).f32(1), ERR_INVALID_DATA, "Condition \"len < 4 * 2\" is true. Returned: ERR_INVALID_DATA" },
		{ "Rect2", B().u32(6).f32(1), ERR_INVALID_DATA, "Condition \"len < 4 * 4\" is true. Returned: ERR_INVALID_DATA" },
		{ "Vector3", B().u32(7).f32(1), ERR_INVALID_DATA, "Condition \"len < 4 * 3\" is true. Returned: ERR_INVALID_DATA" },
		{ "Transform2D", B().u32(8).f32(1), ERR_INVALID_DATA, "Condition \"len < 4 * 6\" is true. Returned: ERR_INVALID_DATA" },
		{ "Basis", B().u32(12).f32(1), ERR_INVALID_DATA, "Condition \"len < 4 * 9\" is true. Returned: ERR_INVALID_DATA" },
		{ "Transform", B().u32(13).f32(1), ERR_INVALID_DATA, "Condition \"len < 4 * 12\" is true. Returned: ERR_INVALID_DATA" },
		{ "negative string length", B().u32(4).u32(0xFFFFFFFF), ERR_FILE_EOF, "Condition \"((int32_t)pad) < 0 || ((int32_t)strlen) < 0 || ((int32_t)strlen) > 0x7fffffff - ((int32_t)pad)\" is true. Returned: ERR_FILE_EOF" },
		{ "string past the end", B().u32(4).u32(5).raw({ 'a', 'b', 'c', 'd' }), ERR_FILE_EOF, "Condition \"strlen < 0 || strlen + pad > len\" is true. Returned: ERR_FILE_EOF" },
		{ "string padding missing", B().u32(4).u32(1).raw({ 'a' }), ERR_FILE_EOF, "Condition \"strlen < 0 || strlen + pad > len\" is true. Returned: ERR_FILE_EOF" },
		{ "bad utf-8", B().u32(4).u32(1).raw({ 0xFF, 0, 0, 0 }), ERR_INVALID_DATA, "Condition \"str.parse_utf8((const char *)buf, strlen)\" is true. Returned: ERR_INVALID_DATA" },
		{ "NodePath without bit 31", B().u32(15).u32(1).u32(0).u32(0).str("a"), ERR_INVALID_DATA, "Method failed. Returning: ERR_INVALID_DATA" },
		{ "short NodePath", B().u32(15).u32(0x80000000).u32(0), ERR_INVALID_DATA, "Condition \"len < 12\" is true. Returned: ERR_INVALID_DATA" },
		{ "object id", B().u32(0x00010011).u32(1), ERR_INVALID_DATA, "Condition \"len < 8\" is true. Returned: ERR_INVALID_DATA" },
		{ "full object", B().u32(17).str("Object").u32(0), ERR_UNAUTHORIZED, "Condition \"!p_allow_objects\" is true. Returned: ERR_UNAUTHORIZED" },
		{ "dictionary entry", B().u32(18).u32(1).u32(2).u32(1).u32(27), ERR_INVALID_DATA, "Condition \"err != OK\" is true. Returned: err" },
		{ "dictionary count", B().u32(18), ERR_INVALID_DATA, "Condition \"len < 4\" is true. Returned: ERR_INVALID_DATA" },
		{ "array count", B().u32(19).raw({ 1 }), ERR_INVALID_DATA, "Condition \"len < 4\" is true. Returned: ERR_INVALID_DATA" },
		{ "byte count", B().u32(20).u32(5).raw({ 1, 2, 3, 4 }), ERR_INVALID_DATA, "Condition \"count < 0 || count > len\" is true. Returned: ERR_INVALID_DATA" },
		{ "negative byte count", B().u32(20).u32(0xFFFFFFFF), ERR_INVALID_DATA, "Condition \"count < 0 || count > len\" is true. Returned: ERR_INVALID_DATA" },
		{ "int count overflow", B().u32(21).u32(0x40000000), ERR_INVALID_DATA, overflow4 },
		{ "int data", B().u32(21).u32(2).u32(1), ERR_INVALID_DATA, "Condition \"count < 0 || count * 4 > len\" is true. Returned: ERR_INVALID_DATA" },
		{ "real count overflow", B().u32(22).u32(0x80000000), ERR_INVALID_DATA, overflow4 },
		{ "string array element", B().u32(23).u32(1).u32(9).raw({ 'a', 0, 0, 0 }), ERR_FILE_EOF, "Condition \"strlen < 0 || strlen + pad > len\" is true. Returned: ERR_FILE_EOF" },
		{ "Vector2 array overflow", B().u32(24).u32(0x10000000), ERR_INVALID_DATA, "Condition \"((int32_t)count) < 0 || ((int32_t)4 * 2) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 2)\" is true. Returned: ERR_INVALID_DATA" },
		{ "Vector2 array data", B().u32(24).u32(1).f32(1), ERR_INVALID_DATA, "Condition \"count < 0 || count * 4 * 2 > len\" is true. Returned: ERR_INVALID_DATA" },
		{ "Vector3 array data", B().u32(25).u32(1).f32(1).f32(2), ERR_INVALID_DATA, "Condition \"count < 0 || count * 4 * 3 > len\" is true. Returned: ERR_INVALID_DATA" },
		{ "Color array overflow", B().u32(26).u32(0x08000000), ERR_INVALID_DATA, "Condition \"((int32_t)count) < 0 || ((int32_t)4 * 4) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)4 * 4)\" is true. Returned: ERR_INVALID_DATA" },
		{ "Color array data", B().u32(26).u32(1).f32(1).f32(2).f32(3), ERR_INVALID_DATA, "Condition \"count < 0 || count * 4 * 4 > len\" is true. Returned: ERR_INVALID_DATA" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Made anew for each case, so a report from an earlier row cannot satisfy a later one.
		ErrorCapture errors;
		Variant value = "untouched";
		EXPECT_EQ(decode(c.bytes, value), c.error);
		EXPECT_EQ(value, Variant("untouched"));
		// Looks for the expected report among all that were captured, since a failure inside a
		// container can add one of its own, as the dictionary entry case does.
		EXPECT_TRUE(std::find(errors.errors.begin(), errors.errors.end(), std::string(c.report)) != errors.errors.end())
				<< (errors.errors.empty() ? std::string("no report") : errors.errors.front());
	}
}

TEST_F(VariantBinaryTest, CountsTheDataCannotHoldFailBeforeAllocating) {
	// Each claims 2^31 - 1 elements in a 20-byte packet.
	const Bytes packets[] = {
		B().u32(19).u32(0x7FFFFFFF).u32(0).u32(0).u32(0),
		B().u32(18).u32(0x7FFFFFFF).u32(0).u32(0).u32(0),
		B().u32(23).u32(0x7FFFFFFF).u32(0).u32(0).u32(0),
		B().u32(15).u32(0xFFFFFFFF).u32(0x7FFFFFFF).u32(0).u32(0),
	};
	// A counter, not a switch, so it must be lowered again at the end or later tests would run
	// with reports suppressed. The checks in between are EXPECT, which do not leave the function
	// early.
	_err_error_exists_suppress++;
	for (const Bytes &p : packets) {
		const uint64_t live = Memory::get_live_blocks();
		const uint64_t usage = Memory::get_mem_usage();
		// The peak is a high-water mark that never falls, so it also catches a large block that
		// was allocated and freed again. The limit is the old peak or current use plus 64 KiB,
		// whichever is higher. Reserving 2^31 - 1 elements of even one byte would pass it by far.
		const uint64_t peak = Memory::get_mem_max_usage();
		Variant v;
		EXPECT_EQ(decode(p, v), ERR_INVALID_DATA);
		// Checked while v is still alive, so neither the failed decode nor its output may keep a
		// block.
		EXPECT_EQ(Memory::get_live_blocks(), live);
		// The peak may only have moved by what a report costs, never by the count.
		EXPECT_LT(Memory::get_mem_max_usage(), MAX(peak, usage + 64 * 1024) + 1);
	}
	_err_error_exists_suppress--;
}

TEST_F(VariantBinaryTest, TruncatedPacketsAreRejectedCleanly) {
	Ref<StorableTestObject> obj;
	obj.instance();
	obj->label = "label";
	Dictionary d;
	d["k"] = pool<int>({ 1, 2 });
	Array a;
	a.push_back(d);
	a.push_back("text");
	const Variant values[] = {
		true, (int64_t)1 << 40, 0.1, String("four"), Vector2(1, 2), Rect2(1, 2, 3, 4), Transform(), Color(),
		NodePath("/a/b:c"), d, a, pool<uint8_t>({ 1, 2, 3, 4, 5 }), pool<int>({ 1 }), pool<real_t>({ 1 }),
		pool<String>({ "ab", "" }), pool<Vector2>({ Vector2() }), pool<Vector3>({ Vector3() }), pool<Color>({ Color() }),
		Variant(obj),
	};
	_err_error_exists_suppress++;
	for (const Variant &value : values) {
		// Both object forms are tried. For values that contain no object the two encodings are the
		// same.
		for (bool full : { false, true }) {
			SCOPED_TRACE(std::string(Variant::get_type_name(value.get_type()).utf8().get_data()) + (full ? " full" : ""));
			Bytes bytes = encode(value, full);
			// Tries every proper prefix, including the empty one. The 64-bit integer takes 12
			// bytes, so it is cut to each length from 0 to 11.
			for (size_t cut = 0; cut < bytes.size(); cut++) {
				Bytes prefix(bytes.begin(), bytes.begin() + cut);
				Variant out = "sentinel";
				int used = -1;
				// Objects are allowed so that the full form gets past the permission check and
				// truncation is what fails.
				Error err = decode(prefix, out, &used, true);
				// The five-byte array takes 4 + 4 + 5 + 3 = 16 bytes. Cuts at 13, 14 and 15 lose
				// only padding and still decode, and the used count must then stay within the
				// shortened packet.
				if (err == OK) {
					// Only a byte array's trailing padding may be missing.
					EXPECT_EQ(value.get_type(), Variant::POOL_BYTE_ARRAY) << "cut " << cut;
					EXPECT_LE(used, (int)cut);
				} else {
					EXPECT_EQ(out, Variant("sentinel")) << "cut " << cut;
				}
			}
		}
	}
	_err_error_exists_suppress--;
}

TEST_F(VariantBinaryTest, NestingDeeperThanTheBoundIsRefused) {
	// Arrays of one array, 4000 deep: far past the bound, well inside the packet.
	B nested;
	// Each level costs 8 bytes, a type and a count of 1, so the packet is about 32 KB. Without a
	// bound, decoding would recurse once per level.
	for (int i = 0; i < 4000; i++) {
		nested.u32(19).u32(1);
	}
	nested.u32(0);
	_err_error_exists_suppress++;
	Variant v;
	EXPECT_EQ(decode(nested, v), ERR_INVALID_DATA);

	// At the bound it still decodes.
	B ok;
	// The failed check is depth greater than ENCODING_MAX_DEPTH, so a leaf sitting exactly at that
	// depth must still be accepted.
	for (int i = 0; i < ENCODING_MAX_DEPTH; i++) {
		ok.u32(19).u32(1);
	}
	ok.u32(0);
	EXPECT_EQ(decode(ok, v), OK);

	// An array that holds itself cannot be encoded, and does not crash.
	Array self;
	self.push_back(1);
	// The array is a shared handle, so its second element is the array itself. Encoding would
	// never reach an end, and the depth bound must stop it already in the measuring pass.
	self.push_back(self);
	int len = 0;
	EXPECT_EQ(encode_variant(self, nullptr, len), ERR_INVALID_DATA);
	self.clear(); // Break the cycle.
	_err_error_exists_suppress--;
}

TEST_F(VariantBinaryTest, OneBadPacketGivesOneReportWhateverItsDepth) {
	// Containers wrapped around a bad leaf, innermost last: 'a' an array of
	// one, 'd' a dictionary of one entry holding it as the value, 'o' a full
	// object whose one property holds it.
	auto wrap = [](const std::string &p_shape, int p_repeat, const Bytes &p_leaf) {
		B b;
		// Repeats the whole shape, outermost first: "ad" twice gives array, dictionary, array,
		// dictionary, and then the leaf.
		for (int r = 0; r < p_repeat; r++) {
			for (char c : p_shape) {
				if (c == 'a') {
					b.u32(19).u32(1);
				} else if (c == 'd') {
					// One entry whose key is the integer 1, as type 2 and value 1. Its value is
					// whatever is appended next.
					b.u32(18).u32(1).u32(2).u32(1);
				} else {
					// Class name, a property count of 1 and the property name "p". The property's
					// value is whatever is appended next, so decoding these needs objects to be
					// allowed.
					b.u32(17).str("Reference").u32(1).str("p");
				}
			}
		}
		Bytes out = b;
		out.insert(out.end(), p_leaf.begin(), p_leaf.end());
		return out;
	};
	const std::string type_check = "Condition \"(type & 0xFF) >= Variant::VARIANT_MAX\" is true. Returned: ERR_INVALID_DATA";
	const std::string entry = "Condition \"err != OK\" is true. Returned: err";
	const Bytes bad_type = B().u32(27);
	struct Case {
		const char *shape;
		int repeat;
		std::vector<std::string> reports;
	};
	// Arrays and objects pass a failed element up without a report of their own, while a
	// dictionary adds the entry report. That one must appear once, not once per dictionary: 1000
	// nested dictionaries still give two reports. The shapes reach 1000 levels, so a depth bound
	// below that would change which check fails here.
	const Case cases[] = {
		{ "a", 1000, { type_check } },
		{ "d", 1, { type_check, entry } },
		{ "d", 1000, { type_check, entry } },
		{ "ad", 400, { type_check, entry } },
		{ "da", 400, { type_check, entry } },
		{ "o", 500, { type_check } },
		{ "ado", 300, { type_check, entry } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.shape) + " x " + std::to_string(c.repeat));
		ErrorCapture errors;
		Variant v = "untouched";
		EXPECT_EQ(decode(wrap(c.shape, c.repeat, bad_type), v, nullptr, true), ERR_INVALID_DATA);
		EXPECT_EQ(v, Variant("untouched"));
		// Compares the whole list, so an extra report or a different order fails as well.
		EXPECT_EQ(errors.errors, c.reports);
	}

	// Past the depth bound the bound is the failed check.
	ErrorCapture errors;
	Variant v;
	// Repeating two containers ENCODING_MAX_DEPTH times nests twice as deep as the bound. The leaf
	// is a valid Nil, so depth is the only thing that can fail.
	EXPECT_EQ(decode(wrap("ad", ENCODING_MAX_DEPTH, B().u32(0)), v), ERR_INVALID_DATA);
	const std::vector<std::string> bound = { "Condition \"p_depth > ENCODING_MAX_DEPTH\" is true. Returned: ERR_INVALID_DATA", entry };
	EXPECT_EQ(errors.errors, bound);
}

TEST_F(VariantBinaryTest, Base64OfBytesTextAndValues) {
	struct Case {
		const char *plain;
		const char *encoded;
	};
	// One, two and three bytes in the last group give two, one and no '=' signs, so these lengths
	// cover each ending twice, plus the empty string.
	const Case cases[] = { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" } };
	Ref<Marshalls> m;
	m.instance();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.plain);
		EXPECT_EQ(m->utf8_to_base64(c.plain), String(c.encoded));
		EXPECT_EQ(m->base64_to_utf8(c.encoded), String(c.plain));
	}
	// A zero byte and 0xFF would not survive handling as text: the zero would end a C string and
	// 0xFF is never valid UTF-8.
	PoolVector<uint8_t> raw = pool<uint8_t>({ 0, 0xFF, 0x10 });
	PoolVector<uint8_t> raw_back = m->base64_to_raw(m->raw_to_base64(raw));
	ASSERT_EQ(raw_back.size(), 3);
	EXPECT_EQ(raw_back[1], 0xFF);
	EXPECT_EQ(m->base64_to_utf8("Zm9v\nYmFy"), "foobar"); // White space is skipped.

	Dictionary d;
	d["a"] = Vector3(1, 2, 3);
	String text = m->variant_to_base64(d);
	// Compares encodings instead of the dictionaries, so the check does not depend on how
	// dictionaries compare.
	EXPECT_EQ(encode(m->base64_to_variant(text)), encode(d));

	_err_error_exists_suppress++;
	Vector<uint8_t> out;
	// The three inputs fail for different reasons: a character outside the alphabet, a single
	// character that carries only 6 bits and so no whole byte, and data after padding.
	EXPECT_EQ(base64_decode("Zm9v!", out), ERR_INVALID_DATA);
	EXPECT_EQ(base64_decode("Z", out), ERR_INVALID_DATA);
	EXPECT_EQ(base64_decode("Zg=a", out), ERR_INVALID_DATA);
	// The text decodes to 00 00 00 FF, which is the little-endian header 0xFF000000. Its low byte,
	// the type, is 0.
	EXPECT_EQ(m->base64_to_variant("AAAA/w=="), Variant()); // High header bits are ignored: still Nil.
	EXPECT_EQ(m->base64_to_variant("////"), Variant()); // Type 255: refused, Nil.
	_err_error_exists_suppress--;
}
