// The parser's mends seen where they matter: in running scripts. Each
// source is parsed, compiled and called; the tree shapes themselves are
// covered in zvscript_parser_test.cpp.
#include "tests/modules/zvscript/zvscript_run.h"

namespace {

class ZVScriptParserRunTest : public ZVScriptTest {
protected:
	// The few engine constants these scripts name.
	static void SetUpTestSuite() {
		ZVScriptTest::SetUpTestSuite();
		ZVScriptLanguage *lang = ZVScriptLanguage::get_singleton();
		const struct {
			const char *name;
			Variant::Type type;
		} types[] = { { "TYPE_INT", Variant::INT }, { "TYPE_REAL", Variant::REAL }, { "TYPE_ARRAY", Variant::ARRAY } };
		for (const auto &t : types) {
			if (!lang->get_global_map().has(t.name)) {
				lang->add_global(t.name, int64_t(t.type));
			}
		}
	}
};

std::string str(const Variant &p_v) {
	return std::string(p_v.stringify().utf8().get_data());
}

} // namespace

// A local declared without a value starts over on every pass, even though
// the loop reuses its stack slot.
TEST_F(ZVScriptParserRunTest, LocalsWithoutValueStartFresh) {
	ZVScriptRun run(R"(
func hits():
	var out = []
	for i in 2:
		var hit
		if i == 0:
			hit = true
		out.append(hit)
	return out

func counter():
	var n: int
	n += 1
	var s: String
	s += "x"
	return [n, s]
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(str(run.call("hits")), "[True, Null]");
	EXPECT_EQ(str(run.call("counter")), "[1, x]");
}

// Literals build a new container on every evaluation; only a constant is shared.
TEST_F(ZVScriptParserRunTest, ContainerLiteralsAreFreshEachTime) {
	ZVScriptRun run(R"(
const SHARED = [0]

func grow():
	var out = []
	for i in 3:
		var a = [1, 2]
		a.append(i)
		var d = {"k": 1}
		d[i] = i
		out.append(a.size() + d.size())
	return out

func share():
	var a = SHARED
	a.append(1)
	return SHARED.size()
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(str(run.call("grow")), "[5, 5, 5]");
	EXPECT_EQ(str(run.call("share")), "2");
}

// Bounds past 2^24 (tick counts, say) keep range() and its exact integers.
TEST_F(ZVScriptParserRunTest, LargeRangeBoundsStayExact) {
	ZVScriptRun run(R"(
func big():
	var out = []
	for t in range(16777216, 16777219):
		out.append(t)
	for t in range(2000000000, 2000000002):
		out.append(t)
	return out

func small():
	var out = []
	for t in range(1, 7, 2):
		out.append(t)
	for t in range(3):
		out.append(t)
	return out
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(str(run.call("big")), "[16777216, 16777217, 16777218, 2000000000, 2000000001]");
	EXPECT_EQ(str(run.call("small")), "[1, 3, 5, 0, 1, 2]");
}

TEST_F(ZVScriptParserRunTest, MatchPatternsRun) {
	ZVScriptRun run(R"(
func m(x):
	match x:
		1, 2:
			return "one or two"
		[1, var y]:
			return "pair ending " + str(y)
		[1, ..]:
			return "starts with one"
		{"k": var v, ..}:
			return "k is " + str(v)
		"s":
			return "string"
		_:
			return "other"
)");
	ASSERT_COMPILES(run);
	const struct {
		Variant value;
		const char *expected;
	} cases[] = {
		{ 1, "one or two" },
		{ 2, "one or two" },
		{ 1.0, "other" }, // a pattern matches its own type only
		{ Array(), "other" },
		{ "s", "string" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.expected);
		EXPECT_EQ(str(run.call("m", { c.value })), c.expected);
	}
	Array one;
	one.push_back(1);
	EXPECT_EQ(str(run.call("m", { one })), "starts with one");
	Array pair = one.duplicate();
	pair.push_back(5);
	EXPECT_EQ(str(run.call("m", { pair })), "pair ending 5");
	pair.push_back(6);
	EXPECT_EQ(str(run.call("m", { pair })), "starts with one");
	Dictionary d;
	d["k"] = 3;
	d["j"] = 4;
	EXPECT_EQ(str(run.call("m", { d })), "k is 3");
}

TEST_F(ZVScriptParserRunTest, FoldedAndTernaryExpressionsRun) {
	ZVScriptRun run(R"(
const C = Vector2(1, 2).x + 2 * 3
enum { A, B = 5, D }

func f(a):
	return [C, D, 1 if a else 2 if a == null else 3, -2 * 3, not a == 1]
)");
	ASSERT_COMPILES(run);
	EXPECT_EQ(str(run.call("f", { 1 })), "[7, 6, 1, -6, False]");
	EXPECT_EQ(str(run.call("f", { Variant() })), "[7, 6, 2, -6, True]");
}

// The deepest trees the parser lets through still compile and run: the
// passes after it recurse over them. One level more is refused.
TEST_F(ZVScriptParserRunTest, DeepestAcceptedTreesCompile) {
	std::string tail;
	for (int i = 0; i < 1000; i++) {
		tail += " + x";
	}
	const std::string src = "func f(x):\n\treturn x" + tail + "\n";
	ZVScriptRun run(src.c_str());
	ASSERT_COMPILES(run);
	EXPECT_EQ(str(run.call("f", { 1 })), "1001");

	// Two levels of a thousand additions: a left spine about 2,000 deep.
	const std::string deeper = "func f(x):\n\treturn ((x" + tail + ")" + tail + ")\n";
	ZVScriptParser parser;
	EXPECT_EQ(parser.parse(String::utf8(deeper.c_str())), ERR_PARSE_ERROR);
	EXPECT_EQ(std::string(parser.get_error().utf8().get_data()).rfind("Nesting too deep", 0), 0u);
}

// Lowered match conditions grow with their patterns; wide patterns stay
// shallow, and over-deep nesting is refused rather than left to the compiler.
TEST_F(ZVScriptParserRunTest, WideAndDeepPatterns) {
	std::string wide = "[";
	std::string alternatives;
	for (int i = 0; i < 2000; i++) {
		wide += (i ? ", " : "") + std::to_string(i);
		alternatives += (i ? ", " : "") + std::to_string(i + 5000);
	}
	wide += "]";
	const std::string src = "func m(x):\n\tmatch x:\n\t\t" + wide + ":\n\t\t\treturn \"wide\"\n\t\t" + alternatives + ":\n\t\t\treturn \"alt\"\n\treturn \"none\"\n";
	ZVScriptRun run(src.c_str());
	ASSERT_COMPILES(run);
	Array values;
	for (int i = 0; i < 2000; i++) {
		values.push_back(i);
	}
	EXPECT_EQ(str(run.call("m", { values })), "wide");
	EXPECT_EQ(str(run.call("m", { 6999 })), "alt");
	EXPECT_EQ(str(run.call("m", { 7000 })), "none");

	std::string deep;
	for (int i = 0; i < 600; i++) {
		deep += "[";
	}
	deep += "1";
	for (int i = 0; i < 600; i++) {
		deep += "]";
	}
	ZVScriptParser parser;
	EXPECT_EQ(parser.parse(String::utf8(("func m(x):\n\tmatch x:\n\t\t" + deep + ":\n\t\t\tpass\n").c_str())), ERR_PARSE_ERROR);
	EXPECT_EQ(std::string(parser.get_error().utf8().get_data()).rfind("Nesting too deep", 0), 0u);
}

// Everyday forms that must parse, compile and give their value; each
// snippet is the body of f().
TEST_F(ZVScriptParserRunTest, EverydayFormsRun) {
	const struct {
		const char *body;
		const char *expected;
	} cases[] = {
		{ "\tvar s = \"%s:%d\" % [\"a\", 1]\n\treturn s", "a:1" },
		{ "\tvar a = [1, 2, 3]\n\tvar t = 0\n\tfor i in a:\n\t\tif i == 2:\n\t\t\tcontinue\n\t\tt += i\n\treturn t", "4" },
		{ "\tvar d = {1: \"a\", \"b\": 2}\n\tvar keys = []\n\tfor k in d:\n\t\tkeys.append(k)\n\treturn keys", "[1, b]" },
		{ "\tvar v = Vector2(1, 2)\n\tv.x += 3\n\tv *= 2\n\treturn v", "(8, 4)" },
		{ "\tvar arr = [Vector2(), Vector2()]\n\tarr[1].y = 5\n\treturn arr[1]", "(0, 5)" },
		{ "\tvar i = 0\n\twhile(true):\n\t\ti += 1\n\t\tif (i > 3 and i % 2 == 0):\n\t\t\tbreak\n\treturn i", "4" },
		{ "\tvar x = 5\n\tvar s\n\tif x < 3:\n\t\ts = \"low\"\n\telif x < 7:\n\t\ts = \"mid\"\n\telse:\n\t\ts = \"high\"\n\treturn s", "mid" },
		{ "\treturn [1, 2] + [3]", "[1, 2, 3]" },
		{ "\treturn 3 in [1, 2, 3] and not 4 in [1]", "True" },
		{ "\treturn \"abc\".length() + \"x\".to_upper().length()", "4" },
		{ "\treturn -Vector2(1, 2).x", "-1" },
		{ "\tvar t = 0\n\tfor i in range(10, 0, -3):\n\t\tt = t * 100 + i\n\treturn t", "10070401" },
		{ "\tvar a = 1; var b = 2;\n\treturn a + \\\n\t\tb", "3" },
		{ "\tvar total = (1 +\n\t\t2 +\n\t\t3)\n\treturn total", "6" },
		{ "\tvar arr = [\n\t\t1, # one\n\t\t2,\n\t]\n\treturn arr.size()", "2" },
		{ "\treturn typeof(1) == TYPE_INT and typeof([]) == TYPE_ARRAY", "True" },
		{ "\tmatch typeof(2.5):\n\t\tTYPE_INT:\n\t\t\treturn \"int\"\n\t\tTYPE_REAL:\n\t\t\treturn \"real\"\n\treturn \"?\"", "real" },
		{ "\tvar n: int = 7.9\n\tvar r: float = 2\n\treturn [n, r]", "[7, 2]" },
		{ "\tvar x := 10\n\tx /= 4\n\treturn x", "2" },
		{ "\treturn 0x10 + 0b11 + 1e2", "119" },
		{ "\treturn 5 & 3 | 8 ^ 1 << 2", "13" },
		{ "\treturn str(1.0 if false else 2)", "2" },
		{ "\tvar o = Reference.new()\n\treturn o is Reference and not (o is Node)", "True" },
		{ "\treturn K + E.B + A", "9" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.body);
		const std::string src = std::string("const K = 3\nenum E { A0, B = 5 }\nenum { A = 1 }\nfunc f():\n") + c.body + "\n";
		ZVScriptRun run(src.c_str());
		ASSERT_COMPILES(run);
		EXPECT_EQ(str(run.call("f")), c.expected);
	}
}
