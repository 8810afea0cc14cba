// The script interpreter: the eight programs the peer harness runs (same
// work, in-process, without start-up), and the interpreter's building
// blocks. Compile time of a long script is measured here too.
#ifndef GTEST_DONT_DEFINE_FAIL
#define GTEST_DONT_DEFINE_FAIL 1
#endif

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/os/memory.h"
#include "bench/bench_names.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_compiler.h"
#include "modules/zvscript/zvscript_parser.h"
#include "scene/register_scene_types.h"

#include <benchmark/benchmark.h>

namespace {

// Everything a script needs for one benchmark (the core classes stay up).
class ScriptScope {
	// The two flags record what this scope set up itself. The destructor takes down only that, so
	// a queue or scene registration that was already there survives.
	bool owns_queue = false;
	bool owns_scene = false;
	// Stays null when a language singleton already exists, and the destructor then leaves that one
	// alone.
	ZVScriptLanguage *language = nullptr;

public:
	// Brings the pieces up in dependency order: core first, then built-in methods, scene classes,
	// script classes, the message queue and last the language. Each benchmark declares its scope
	// before anything that holds a script.
	ScriptScope() {
		// Left up for the rest of the run: taking the core down after a
		// script benchmark reports objects its compiled scripts still keep.
		(void)bench_core_setup();
		Variant::register_variant_methods();
		// The presence of Node stands for the whole set of scene types, so they are not registered
		// a second time.
		if (!ClassDB::class_exists("Node")) {
			register_scene_types();
			owns_scene = true;
		}
		ClassDB::register_class<ZVScriptFunctionState>();
		ClassDB::register_class<ZVScriptNativeClass>();
		ClassDB::register_class<ZVScript>();
		if (!MessageQueue::get_singleton()) {
			(void)znew(MessageQueue);
			// No pointer is kept from the allocation. The destructor reaches the queue through
			// get_singleton() again.
			owns_queue = true;
		}
		if (!ZVScriptLanguage::get_singleton()) {
			language = znew(ZVScriptLanguage);
		}
	}
	// Undoes the constructor in reverse: language, queue, scene types. Locals declared after the
	// scope are destroyed before this runs, so a Compiled in the same function drops its
	// references while the language still exists.
	~ScriptScope() {
		if (language) {
			zdelete(language);
		}
		if (owns_queue) {
			zdelete(MessageQueue::get_singleton());
		}
		if (owns_scene) {
			unregister_scene_types();
		}
	}
};

// A compiled source instanced on a Reference.
struct Compiled {
	Ref<ZVScript> script;
	// Stays null if parsing or compiling failed. Callers must test it before using call(), which
	// dereferences it without a check. Being declared after the script, it is also released first.
	Ref<Reference> owner;

	// Parses, compiles and instances in one go, and reports failure only by leaving the owner
	// null. The parser is a local that lives through the compile step, since the compiler works
	// from it.
	explicit Compiled(const char *p_source) {
		ZVScriptParser parser;
		script = Ref<ZVScript>(znew(ZVScript));
		if (parser.parse(String::utf8(p_source)) != OK) {
			return;
		}
		ZVScriptCompiler compiler;
		if (compiler.compile(&parser, script.ptr()) != OK) {
			return;
		}
		// Set by hand because the parser and compiler are driven directly here. It comes before
		// the instance is created.
		script->valid = true;
		owner = Ref<Reference>(znew(Reference));
		// Attaches the script instance to the owner, which is why call() can go through the owner
		// and reach script functions.
		script->instance_create(owner.ptr());
	}

	// A NIL argument means no argument at all, so the argument count becomes 0. A script function
	// therefore cannot be handed an explicit null through this helper.
	Variant call(const char *p_method, const Variant &p_arg = Variant()) {
		const Variant *args[1] = { &p_arg };
		Variant::CallError err;
		return owner->call(p_method, args, p_arg.get_type() == Variant::NIL ? 0 : 1, err);
	}
};

// The peer programs, each returning its checksum line's numbers.
const char *const PROGRAMS = R"(
class Obj:
	var x = 0.0
	var y = 0.0
	var vx = 0.0
	var vy = 0.0

	func _init(px, py, pvx, pvy):
		x = px
		y = py
		vx = pvx
		vy = pvy

	func update(dt):
		x += vx * dt
		y += vy * dt
		if x < 0.0 or x > 100.0:
			vx = -vx
		if y < 0.0 or y > 100.0:
			vy = -vy

func fib(n):
	if n < 2:
		return n
	return fib(n - 1) + fib(n - 2)

func run_fib():
	return [fib(30)]

func run_loop():
	var s = 0
	for i in range(10000000):
		s += (i * i) % 7
	return [s]

func run_array():
	var a = []
	for i in range(1000000):
		a.append(i * 2)
	var s = 0
	for v in a:
		s += v
	return [a.size(), s]

func run_dict():
	var n = 200000
	var keys = []
	for i in range(n):
		keys.append("k" + str(i))
	var d = {}
	for i in range(n):
		d[keys[i]] = i
	var s = 0
	for i in range(n):
		s += d[keys[i]]
	var hits = 0
	for i in range(0, n, 2):
		if ("k" + str(i + n)) in d:
			hits += 1
		if keys[i] in d:
			hits += 1
	return [d.size(), s, hits]

func run_strings():
	var lines = []
	var line = ""
	for i in range(200000):
		line += str(i) + ","
		if i % 100 == 99:
			lines.append(line)
			line = ""
	var total = 0
	for l in lines:
		total += len(l)
	return [lines.size(), total]

func run_objects():
	var objs = []
	for i in range(1000):
		var px = float((i * 37) % 100) + 0.5
		var py = float((i * 91) % 100) + 0.5
		var pvx = ((i * 13) % 21 - 10) * 0.75
		var pvy = ((i * 17) % 21 - 10) * 0.75
		objs.append(Obj.new(px, py, pvx, pvy))
	for step in range(1000):
		for o in objs:
			o.update(0.25)
	var sx = 0.0
	var sy = 0.0
	for o in objs:
		sx += o.x
		sy += o.y
	return ["%.6f" % sx, "%.6f" % sy]

func run_mandel():
	var w = 320
	var h = 320
	var maxit = 200
	var total = 0
	var inside = 0
	for py in range(h):
		var ci = 2.0 * py / h - 1.0
		for px in range(w):
			var cr = 2.5 * px / w - 2.0
			var zr = 0.0
			var zi = 0.0
			var it = 0
			while it < maxit:
				var zr2 = zr * zr
				var zi2 = zi * zi
				if zr2 + zi2 > 4.0:
					break
				zi = 2.0 * zr * zi + ci
				zr = zr2 - zi2 + cr
				it += 1
			total += it
			if it == maxit:
				inside += 1
	return [total, inside]
)";

// Compiles all the programs, then times one function by name. The expected text is the stringified
// array the function returns, so a change in how arrays or numbers print also shows up as a wrong
// checksum.
void run_program(benchmark::State &p_state, const char *p_function, const char *p_expected) {
	ScriptScope scope;
	Compiled c(PROGRAMS);
	if (c.owner.is_null()) {
		p_state.SkipWithError("the programs did not compile");
		return;
	}
	String got;
	for (auto _ : p_state) {
		// Turning the result into text is inside the timing, but the arrays hold three elements at
		// most, which is tiny next to the program's work.
		got = c.call(p_function).stringify();
	}
	// Checked once after the loop, so only the last iteration's result is compared and the
	// comparison costs no measured time.
	if (got != p_expected) {
		p_state.SkipWithError(("wrong checksum: " + got).utf8().get_data());
	}
}

void BM_Peer_Fib(benchmark::State &p_state) {
	run_program(p_state, "run_fib", "[832040]");
}
BENCHMARK(BM_Peer_Fib)->Unit(benchmark::kMillisecond);

void BM_Peer_Loop(benchmark::State &p_state) {
	// The squares modulo 7 repeat as 0, 1, 4, 2, 2, 4, 1, which add up to 14. Ten million is
	// 1428571 full cycles plus 3, so the sum is 19999994 + 0 + 1 + 4 = 19999999.
	run_program(p_state, "run_loop", "[19999999]");
}
BENCHMARK(BM_Peer_Loop)->Unit(benchmark::kMillisecond);

void BM_Peer_Array(benchmark::State &p_state) {
	// Twice the sum of 0 to 999999 is 1000000 * 999999.
	run_program(p_state, "run_array", "[1000000, 999999000000]");
}
BENCHMARK(BM_Peer_Array)->Unit(benchmark::kMillisecond);

void BM_Peer_Dict(benchmark::State &p_state) {
	// The values 0 to 199999 add up to 19999900000. Of the 200000 membership tests half hit: the
	// keys numbered i + n start at 200000 and were never inserted.
	run_program(p_state, "run_dict", "[200000, 19999900000, 100000]");
}
BENCHMARK(BM_Peer_Dict)->Unit(benchmark::kMillisecond);

void BM_Peer_Strings(benchmark::State &p_state) {
	// One line per 100 numbers gives 2000 lines. The digits of 0 to 199999 come to 1088890 and the
	// commas add 200000, hence 1288890.
	run_program(p_state, "run_strings", "[2000, 1288890]");
}
BENCHMARK(BM_Peer_Strings)->Unit(benchmark::kMillisecond);

void BM_Peer_Objects(benchmark::State &p_state) {
	// Positions and steps are multiples of 1/16, which binary floating point holds exactly, so the
	// six printed decimals do not depend on rounding.
	run_program(p_state, "run_objects", "[49974.875000, 49708.250000]");
}
BENCHMARK(BM_Peer_Objects)->Unit(benchmark::kMillisecond);

void BM_Peer_Mandel(benchmark::State &p_state) {
	// The second number counts points that reached the limit of 200 steps. They account for 31326
	// * 200 = 6265200 of the total, and the points that escaped for the other 552608.
	run_program(p_state, "run_mandel", "[6817808, 31326]");
}
BENCHMARK(BM_Peer_Mandel)->Unit(benchmark::kMillisecond);

// The building blocks, each a loop of 1000 inside one script call, so the
// time per iteration is the operation plus its share of loop overhead.
const char *const BLOCKS = R"(
var member = 0
func empty():
	pass
func calls():
	for i in 1000:
		empty()
func members():
	for i in 1000:
		member = member + 1
func int_math():
	var s = 0
	var i = 0
	while i < 1000:
		s += i * 3
		i += 1
	return s
func float_math():
	var s = 0.0
	var x = 0.5
	for i in 1000:
		s += x * 1.5 - 0.25
	return s
func array_iterate(a):
	var s = 0
	for v in a:
		s += v
	return s
func builtin_method():
	var v = Vector2(3, 4)
	var s = 0.0
	for i in 1000:
		s += v.length()
	return s
func yielder():
	while true:
		yield()
func yields():
	var state = yielder()
	for i in 1000:
		state = state.resume()
)";

// Runs one function of BLOCKS per iteration. The results are not compared with anything, so a
// block that goes wrong at run time would show only as an odd time.
void run_block(benchmark::State &p_state, const char *p_function, bool p_array_arg = false) {
	ScriptScope scope;
	Compiled c(BLOCKS);
	// Left NIL unless an array is asked for, which makes call() pass no argument.
	Variant p_arg;
	if (p_array_arg) {
		Array a;
		// The length must stay at 1000 to match the item count reported below. The array is filled
		// before the timed loop.
		for (int i = 0; i < 1000; i++) {
			a.push_back(i);
		}
		p_arg = a;
	}
	if (c.owner.is_null()) {
		p_state.SkipWithError("the blocks did not compile");
		return;
	}
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(c.call(p_function, p_arg));
	}
	// Every block repeats its operation 1000 times, so the item rate is per operation while the
	// reported time is per call of 1000. Changing a loop count in BLOCKS means changing this
	// factor.
	p_state.SetItemsProcessed(p_state.iterations() * 1000);
}

void BM_VM_EmptyCall(benchmark::State &p_state) {
	run_block(p_state, "calls");
}
BENCHMARK(BM_VM_EmptyCall);

void BM_VM_MemberReadWrite(benchmark::State &p_state) {
	// One read and one write of the member per pass. The instance is kept between iterations, so
	// the member goes on growing by 1000 per call.
	run_block(p_state, "members");
}
BENCHMARK(BM_VM_MemberReadWrite);

void BM_VM_IntArithmetic(benchmark::State &p_state) {
	// This block uses a while loop, so the comparison and the increment of i are script operations
	// too. Its time does not compare directly with the blocks that use a for loop.
	run_block(p_state, "int_math");
}
BENCHMARK(BM_VM_IntArithmetic);

void BM_VM_FloatArithmetic(benchmark::State &p_state) {
	// Each pass does a multiply, a subtract and an add, and adds 0.5 * 1.5 - 0.25 = 0.5.
	run_block(p_state, "float_math");
}
BENCHMARK(BM_VM_FloatArithmetic);

void BM_VM_ArrayIteration(benchmark::State &p_state) {
	// The only block that takes a parameter, hence the true.
	run_block(p_state, "array_iterate", true);
}
BENCHMARK(BM_VM_ArrayIteration);

void BM_VM_BuiltinMethodCall(benchmark::State &p_state) {
	run_block(p_state, "builtin_method");
}
BENCHMARK(BM_VM_BuiltinMethodCall);

void BM_VM_YieldResume(benchmark::State &p_state) {
	// Each resume runs the endless loop to its next yield and returns a new state, which replaces
	// the old one. The first call to yielder() adds one more suspension to the 1000 resumes.
	run_block(p_state, "yields");
}
BENCHMARK(BM_VM_YieldResume);

// A 5,000-line script: parsing it, and compiling the parsed tree.
String long_source() {
	String source = "var total = 0\n";
	int lines = 1;
	// Starts at 1 for the member line and adds 10 per function, so it stops after 500 functions
	// with 5001 lines. The number in each name keeps the functions distinct.
	for (int f = 0; lines < 5000; f++) {
		source += "func f" + itos(f) + "(a, b = 2):\n";
		source += "\tvar s = a + b\n";
		source += "\tfor i in range(10):\n";
		source += "\t\tif i % 2 == 0 and s > 3:\n";
		source += "\t\t\ts += i * 2\n";
		source += "\t\telse:\n";
		source += "\t\t\ts -= 1\n";
		source += "\tvar arr = [s, a, b, \"text\"]\n";
		source += "\ttotal += arr[0]\n";
		source += "\treturn str(s) + \"!\"\n";
		// Must equal the number of newlines appended above, or the script misses its intended
		// length.
		lines += 10;
	}
	return source;
}

void BM_Parse5000Lines(benchmark::State &p_state) {
	ScriptScope scope;
	const String source = long_source();
	for (auto _ : p_state) {
		// Built anew for every pass, so creating and destroying the parser and its tree are part
		// of the time.
		ZVScriptParser parser;
		if (parser.parse(source) != OK) {
			p_state.SkipWithError("parse failed");
			return;
		}
		benchmark::DoNotOptimize(parser.get_parse_tree());
	}
}
BENCHMARK(BM_Parse5000Lines)->Unit(benchmark::kMillisecond);

void BM_Compile5000Lines(benchmark::State &p_state) {
	ScriptScope scope;
	ZVScriptParser parser;
	// Parsed once outside the loop. The parser must stay alive and its tree reusable, because
	// every iteration compiles from it again.
	if (parser.parse(long_source()) != OK) {
		p_state.SkipWithError("parse failed");
		return;
	}
	for (auto _ : p_state) {
		// Each pass compiles into an empty script and drops it at the end, so the release is timed
		// as well. The script is never instanced or run.
		Ref<ZVScript> script = Ref<ZVScript>(znew(ZVScript));
		ZVScriptCompiler compiler;
		if (compiler.compile(&parser, script.ptr()) != OK) {
			p_state.SkipWithError("compile failed");
			return;
		}
		benchmark::DoNotOptimize(script.ptr());
	}
}
BENCHMARK(BM_Compile5000Lines)->Unit(benchmark::kMillisecond);

} // namespace
